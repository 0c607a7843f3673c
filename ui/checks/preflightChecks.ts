// Every check of the preflight view, made together; the view starts them in
// `all`'s order (the permission gate first, then the cards' order) and
// stops them when it goes.

import type { Check } from '../model/controller';
import type { AppStore } from '../model/store';
import { createCameraCheck, type CameraCheck } from './cameraController';
import { createMicCheck, type MicCheck } from './micController';
import { networkCheck } from './networkController';
import { noiseCheck } from './noiseController';
import { permissionGate } from './permissionGate';
import { createSpeakerCheck, type SpeakerCheck } from './speakerController';

export interface PreflightChecks {
  /** The checks whose cards show more than the record. */
  readonly camera: CameraCheck;
  readonly mic: MicCheck;
  readonly speaker: SpeakerCheck;
  readonly all: readonly Check[];
}

export function createPreflightChecks(store: AppStore): PreflightChecks {
  const camera = createCameraCheck();
  const mic = createMicCheck(store);
  const speaker = createSpeakerCheck(store);
  return { camera, mic, speaker, all: [permissionGate, camera, mic, noiseCheck, speaker, networkCheck] };
}
