// The speaker check, the one the page cannot judge: it plays a test tone
// and the user's answer becomes the result. Every run starts over as
// untested; without any sound output it fails at once, since nobody can
// hear a tone and the verdict must not wait for an answer to say "ready".

import type { Check } from '../model/controller';
import type { AppState, AppStore } from '../model/store';
import { Shown } from './shown';
import {
  SPEAKER_HEARD,
  SPEAKER_NOT_HEARD,
  SPEAKER_NO_OUTPUT,
  SPEAKER_UNTESTED,
  playTestTone,
} from './speaker';
import { soundOutputReachable } from './soundOutput';

/** Where the card's question stands in this run. */
export interface SpeakerPrompt {
  /** The tone has been played at least once. */
  readonly played: boolean;
  /** The user's answer; null until given. */
  readonly heard: 'yes' | 'no' | null;
}

export interface SpeakerCheck extends Check {
  readonly prompt: Shown<SpeakerPrompt>;
  /** The card's play button. */
  play(): Promise<void>;
  /** The card's "Yes" (true) or "No". */
  answer(heard: boolean): void;
}

export const speakerRestartKeys = (s: AppState) => [s.tokens.speaker];

const UNASKED: SpeakerPrompt = { played: false, heard: null };

export function createSpeakerCheck(store: AppStore): SpeakerCheck {
  const prompt = new Shown(UNASKED);
  return {
    restartKeys: speakerRestartKeys,
    async run(mark, api) {
      prompt.set(UNASKED);
      api.getState().setResult(SPEAKER_UNTESTED);
      if (!(await soundOutputReachable()) && !mark.cancelled) api.getState().setResult(SPEAKER_NO_OUTPUT);
    },
    prompt,
    async play() {
      if (!(await soundOutputReachable())) {
        store.getState().setResult(SPEAKER_NO_OUTPUT);
        return;
      }
      // Ask before the tone is made: if no sound comes out, the answer says so.
      prompt.set({ ...prompt.current, played: true });
      void playTestTone();
    },
    answer(heard) {
      prompt.set({ ...prompt.current, heard: heard ? 'yes' : 'no' });
      store.getState().setResult(heard ? SPEAKER_HEARD : SPEAKER_NOT_HEARD);
    },
  };
}
