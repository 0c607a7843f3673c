// The background noise check: about two and a half seconds of listening to
// the room, fifty loudness readings, their median in dBFS. It yields to the
// microphone test and steps aside ("skipped") rather than fail.

import type { Check, RunMark } from '../model/controller';
import type { AppState, AppStore } from '../model/store';
import {
  type AudioHold,
  delay,
  deviceMissing,
  getUserMedia,
  rawMicConstraints,
  holdRunningAudio,
  holdSharedAudio,
  stopTracks,
  takeProbedMic,
} from './media';
import { claimListening, type ListeningClaim } from './listening';
import { MicChannels } from './micChannels';
import { rms } from './micLevels';
import {
  NOISE_ANALYSER_SIZE,
  LISTENING_MS,
  SILENCE_LIMIT_MS,
  READING_INTERVAL_MS,
  levelDb,
  medianReading,
  noiseChecking,
  noiseFailed,
  noiseListening,
  noiseNoAccess,
  noiseNoMic,
  noiseNoSoundSystem,
  noiseRecord,
  noiseSilentMic,
} from './noiseLevel';
import { SignalStart, windowMs } from './signalStart';

export const noiseRestartKeys = (s: AppState) => [
  s.tokens.noise,
  s.micPerm,
  s.paused,
  s.micTesting,
  s.settings.defaultDevices.mic,
];

/**
 * While the access probe has not answered yet: the check listens right
 * after it, so the audio context resumes meanwhile (tens of milliseconds)
 * instead of after the answer. The listening run takes its own hold in the
 * same task as this one is released, so the context is not suspended between.
 */
function holdAudioUntilCancelled(mark: RunMark): void {
  try {
    mark.onCancel(holdSharedAudio().release);
  } catch {
    // No Web Audio: the run that listens says so.
  }
}

export async function runNoiseCheck(mark: RunMark, store: AppStore): Promise<void> {
  const { paused, micTesting, micPerm, settings, setResult } = store.getState();
  // While the microphone test listens the record keeps what it holds; the
  // end of the test restarts this check.
  if (paused || micTesting) return;
  if (micPerm === undefined) {
    setResult(noiseChecking());
    holdAudioUntilCancelled(mark);
    return;
  }
  if (micPerm === 'denied') {
    setResult(noiseNoAccess());
    return;
  }

  setResult(noiseListening());
  let hold: AudioHold | undefined;
  let stream: MediaStream | undefined;
  let source: MediaStreamAudioSourceNode | undefined;
  let listening: ListeningClaim | undefined;
  const release = () => {
    source?.disconnect();
    if (stream) stopTracks(stream);
    listening?.release();
    // The context runs only while a run listens.
    hold?.release();
  };
  // Never hold the microphone or the audio output for a stale run.
  mark.onCancel(release);
  let context: AudioContext;
  try {
    // A resume refused for want of a user gesture is answered by the first
    // gesture; any other refusal means the engine cannot open a sound device.
    hold = await holdRunningAudio();
    context = hold.context;
  } catch {
    // No audio context, or one the engine cannot start: no sound system to reach.
    release();
    if (!mark.cancelled) setResult(noiseNoSoundSystem());
    return;
  }
  if (mark.cancelled) {
    // Cancelled while the context was starting: its hold came after the cancel.
    release();
    return;
  }
  try {
    if (context.state !== 'running') {
      // Waits, still "checking", for a restart: normally the first gesture.
      release();
      setResult(noiseListening());
      return;
    }

    const selected = settings.defaultDevices.mic;
    listening = claimListening();
    const opened = takeProbedMic(selected) ?? (await getUserMedia(rawMicConstraints(selected)));
    if (mark.cancelled) {
      stopTracks(opened);
      return;
    }
    stream = opened;

    source = context.createMediaStreamSource(stream);
    const channels = new MicChannels(context, source, NOISE_ANALYSER_SIZE);

    const readings: number[] = [];
    // Reads from before the microphone's audio arrived are left out: their
    // zeros would pull the median down. The listening time stays the same.
    const signal = new SignalStart(windowMs(NOISE_ANALYSER_SIZE, context.sampleRate));
    // The listening ends by the clock: on a busy page each 50 ms timer fires
    // late, and counting fifty of them stretched 2.5 s into many seconds.
    // Late timers only mean fewer readings for the median. The last pause
    // takes no reading after it, so it lasts no longer than the time left.
    // A microphone whose audio has not begun by the end keeps being heard,
    // up to `SILENCE_LIMIT_MS`: a slow sound server is not a silent room.
    const started = performance.now();
    let lost = false;
    while (!mark.cancelled) {
      const samples = channels.loudest();
      const now = performance.now();
      // Gone mid-listen: what came before is no reading of the room, and
      // the silence after it no muted microphone.
      lost = signal.lost(samples, now);
      if (lost) break;
      if (signal.admits(samples, now)) readings.push(rms(samples));
      const left = LISTENING_MS - (performance.now() - started);
      await delay(left > 0 ? Math.min(READING_INTERVAL_MS, left) : READING_INTERVAL_MS);
      const elapsed = performance.now() - started;
      if (elapsed >= LISTENING_MS && (readings.length > 0 || elapsed >= SILENCE_LIMIT_MS)) break;
    }
    if (mark.cancelled) return;
    if (lost) {
      release();
      setResult(noiseFailed());
      return;
    }
    // Nothing but exact zeros: a muted or broken microphone, not a quiet room.
    setResult(readings.length > 0 ? noiseRecord(levelDb(medianReading(readings))) : noiseSilentMic());
    // Let go in the next task: stopping the capture holds the page's thread
    // some 50 ms, and the verdict goes to the native core only once this
    // task is over.
    setTimeout(release, 0);
  } catch (error) {
    release();
    const missing = await deviceMissing(error, 'audioinput');
    if (mark.cancelled) return;
    setResult(missing ? noiseNoMic() : noiseFailed());
  }
}

export const noiseCheck: Check = { restartKeys: noiseRestartKeys, run: runNoiseCheck };
