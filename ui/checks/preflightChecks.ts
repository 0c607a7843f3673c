// Every check of the preflight view, made together; the view starts them in
// `all`'s order (the permission gate first, then the cards' order) and
// stops them when it goes.

import type { Check } from '../model/controller';
import type { AppStore } from '../model/store';
import { heldUntilAsked } from './heldUntilAsked';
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
  // The speaker check only asks whether a sound output answers (it plays
  // the tone on the user's press) and the network check opens no device:
  // those two run whenever the window comes up.
  const all = [
    heldUntilAsked(permissionGate, null),
    heldUntilAsked(camera, 'camera'),
    heldUntilAsked(mic, 'mic'),
    heldUntilAsked(noiseCheck, 'noise'),
    speaker,
    networkCheck,
  ];
  return { camera, mic, speaker, all };
}
