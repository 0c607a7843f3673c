// Whether the page can reach a sound output at all, asked by the speaker
// check before it offers the test tone.

import { type AudioHold, delay, holdSharedAudio, mediaErrorName } from './media';

/** How long a resume may stay unanswered: a page not yet allowed to play sound still has a sound system. */
const OUTPUT_PROBE_MS = 1000;

/**
 * Whether the page can reach a sound output at all: not when it has no
 * audio context, nor when the context refuses to start (the engine rejects
 * the resume when it cannot open any audio device, as without a running
 * sound server). A resume that stays pending or is refused for want of a
 * user gesture counts as reachable.
 */
export async function soundOutputReachable(): Promise<boolean> {
  let hold: AudioHold;
  try {
    hold = holdSharedAudio();
  } catch {
    return false;
  }
  try {
    return await outputAnswers(hold.context);
  } finally {
    // Nothing plays after the probe: a running context would keep the sound
    // server's stream and its threads busy.
    hold.release();
  }
}

async function outputAnswers(context: AudioContext): Promise<boolean> {
  if (context.state === 'running') return true;
  try {
    await Promise.race([context.resume(), delay(OUTPUT_PROBE_MS)]);
  } catch (error) {
    // Refused for want of a user gesture: the sound system is there.
    return mediaErrorName(error) === 'NotAllowedError';
  }
  return context.state !== 'closed';
}
