// The microphone test the user starts with "Say something": three seconds of
// listening with a live meter, a verdict on whether speech was heard, and
// the recording played back. It belongs to the user's press, not to a run
// token: a re-check meanwhile does not stop it, and it always publishes its
// verdict at the end. Only a pause or the card's removal stop it silently.

import type { Check } from '../model/controller';
import { recordFor, type CheckResult } from '../model/checks';
import type { App, AppState, AppStore } from '../model/store';
import { claimListening, type ListeningClaim } from './listening';
import { Shown } from './shown';
import {
  type AudioHold,
  deviceMissing,
  getUserMedia,
  holdRunningAudio,
  rawMicConstraints,
  stopTracks,
} from './media';
import {
  MIC_ANALYSER_SIZE,
  TEST_MS,
  TEST_SECONDS,
  heardSpeech,
  inputLevel,
  summariseLevels,
} from './micLevels';
import { MicChannels } from './micChannels';
import { SignalStart, windowMs } from './signalStart';

const record = recordFor('mic');

export const micRecords = {
  checking: () => record('checking', 'Checking…'),
  blocked: () => record('needs-permission', "Mic's blocked. Switch it on so we can hear you."),
  waiting: () => record('untested', 'Tap “Say something” to test your mic.'),
  listening: () => record('untested', 'Listening… say a few words.'),
  heard: () => record('pass', 'Heard you, loud and clear.'),
  barely: () => record('warn', 'We barely caught that. Is the mic muted, or try another input?'),
  missing: () => record('warn', 'No mic in sight.'),
  broken: () => record('warn', "Couldn't wake the mic."),
};

/** What the microphone card lends the test. */
export interface MicTestView {
  setTesting(testing: boolean): void;
  setCountdown(seconds: number): void;
  /** Frequency bins of the current frame, for the meter (updated in place, not through the store). */
  drawMeter(bins: Uint8Array): void;
}

/** One test's resources, released together. */
interface Listening {
  stopped: boolean;
  /** Held from just before the microphone opens until the test lets it go. */
  listening?: ListeningClaim;
  stream?: MediaStream;
  /** The audio context, running while the test listens (the playback does not use it). */
  audio?: AudioHold;
  source?: MediaStreamAudioSourceNode;
  frame?: number;
  countdown?: ReturnType<typeof setInterval>;
  end?: ReturnType<typeof setTimeout>;
}

/** The recording being played back to the user. */
interface Playback {
  /** Settles when the playback ended, failed or was stopped. */
  readonly done: Promise<void>;
  stop(): void;
}

/**
 * Longest the noise check waits for a playback to end: the recording lasts
 * the test's length; past that plus a margin the playback is cut off.
 */
export const PLAYBACK_CAP_MS = TEST_MS + 2000;

export class MicTest {
  private current: Listening | undefined;
  private playback: Playback | undefined;

  constructor(
    private readonly store: AppStore,
    private readonly view: MicTestView,
  ) {}

  /** A test is listening or finishing. */
  get testing(): boolean {
    return this.current !== undefined;
  }

  /** The card's "Say something"; does nothing while a test runs. */
  start(): void {
    if (this.current) return;
    // A new recording must not pick up the last one still playing.
    this.playback?.stop();
    const test: Listening = { stopped: false };
    this.current = test;
    this.view.setTesting(true);
    this.state().setMicTesting(true);
    this.view.setCountdown(TEST_SECONDS);
    this.state().setResult(micRecords.listening());
    void this.listen(test, this.state().settings.defaultDevices.mic);
  }

  /** Stops a test without a verdict: the page was hidden or the card removed. */
  abort(): void {
    this.playback?.stop();
    const test = this.current;
    if (!test) return;
    this.release(test);
    this.view.setTesting(false);
    this.state().setMicTesting(false);
  }

  private state(): App {
    return this.store.getState();
  }

  private async listen(test: Listening, micId: string | undefined): Promise<void> {
    let stream: MediaStream;
    let channels: MicChannels;
    let sampleRate: number;
    let recorder: MediaRecorder | undefined;
    const chunks: Blob[] = [];
    test.listening = claimListening();
    try {
      stream = await getUserMedia(rawMicConstraints(micId));
      if (test.stopped) {
        stopTracks(stream);
        return;
      }
      test.stream = stream;
      const audio = await holdRunningAudio();
      if (test.stopped) {
        audio.release();
        return;
      }
      test.audio = audio;
      const { context } = audio;
      sampleRate = context.sampleRate;
      const source = context.createMediaStreamSource(stream);
      test.source = source;
      // Only into the analysers: the live sound is never played.
      channels = new MicChannels(context, source, MIC_ANALYSER_SIZE);
      if (typeof MediaRecorder !== 'undefined') {
        recorder = new MediaRecorder(stream);
        recorder.ondataavailable = (event) => {
          if (event.data.size > 0) chunks.push(event.data);
        };
        recorder.start();
      }
    } catch (error) {
      const missing = await deviceMissing(error, 'audioinput');
      if (test.stopped) return;
      this.finish(test, missing ? micRecords.missing() : micRecords.broken());
      return;
    }

    const levels: number[] = [];
    const bins = new Uint8Array(channels.analyser.frequencyBinCount);
    // The quiet floor must come from the room, not from the silence the
    // analyser reads before the microphone's audio reaches it.
    const signal = new SignalStart(windowMs(MIC_ANALYSER_SIZE, sampleRate));
    const frame = () => {
      const samples = channels.loudest();
      channels.analyser.getByteFrequencyData(bins);
      this.view.drawMeter(bins);
      const level = inputLevel(samples);
      if (signal.admits(samples, performance.now())) levels.push(level);
      test.frame = requestAnimationFrame(frame);
    };
    test.frame = requestAnimationFrame(frame);

    let seconds = TEST_SECONDS;
    test.countdown = setInterval(() => {
      seconds = Math.max(0, seconds - 1);
      this.view.setCountdown(seconds);
    }, 1000);

    test.end = setTimeout(() => {
      if (test.frame !== undefined) cancelAnimationFrame(test.frame);
      clearInterval(test.countdown);
      test.frame = undefined;
      const verdict = heardSpeech(summariseLevels(levels)) ? micRecords.heard() : micRecords.barely();
      if (recorder && recorder.state === 'recording') {
        const mimeType = recorder.mimeType || 'audio/webm';
        recorder.onstop = () => {
          if (test.stopped) return;
          this.finish(test, verdict, playBack(chunks, mimeType));
        };
        recorder.stop();
      } else {
        this.finish(test, verdict);
      }
    }, TEST_MS);
  }

  /**
   * With the echo cancellation off, the microphone would hear the playback:
   * the test keeps `micTesting` set, and the noise check off the microphone,
   * until the playback is over.
   */
  private finish(test: Listening, result: CheckResult, playback?: Playback): void {
    this.release(test);
    this.view.setTesting(false);
    this.view.setCountdown(0);
    if (playback) {
      this.playback = playback;
      void playback.done.then(() => {
        if (this.playback !== playback) return;
        this.playback = undefined;
        // A test started meanwhile owns the flag now.
        if (!this.current) this.state().setMicTesting(false);
      });
    } else {
      this.state().setMicTesting(false);
    }
    this.state().setResult(result);
  }

  private release(test: Listening): void {
    test.stopped = true;
    if (test.frame !== undefined) cancelAnimationFrame(test.frame);
    clearInterval(test.countdown);
    clearTimeout(test.end);
    test.source?.disconnect();
    if (test.stream) stopTracks(test.stream);
    test.listening?.release();
    test.audio?.release();
    if (this.current === test) this.current = undefined;
  }
}

/** Plays the recording once on the default output; failures go unreported. */
function playBack(chunks: Blob[], mimeType: string): Playback | undefined {
  if (chunks.length === 0) return undefined;
  const url = URL.createObjectURL(new Blob(chunks, { type: mimeType }));
  const audio = new Audio(url);
  let stop = (): void => undefined;
  const done = new Promise<void>((resolve) => {
    let over = false;
    const end = (): void => {
      if (over) return;
      over = true;
      clearTimeout(cap);
      audio.onended = null;
      audio.onerror = null;
      URL.revokeObjectURL(url);
      resolve();
    };
    stop = () => {
      audio.pause();
      end();
    };
    const cap = setTimeout(stop, PLAYBACK_CAP_MS);
    audio.onended = end;
    audio.onerror = end;
    audio.play().catch(end);
  });
  return { done, stop: () => stop() };
}

export const micRestartKeys = (s: AppState) => [s.tokens.mic, s.micPerm, s.paused];

/** The controller only publishes the waiting states; it never cancels a listening test. */
export function runMicController(store: AppStore, test: MicTest): void {
  const { paused, micPerm, setResult } = store.getState();
  if (paused) {
    test.abort();
    return;
  }
  if (micPerm === undefined) setResult(micRecords.checking());
  else if (micPerm === 'denied') setResult(micRecords.blocked());
  else if (!test.testing) setResult(micRecords.waiting());
}

/** The microphone check as the preflight view starts it: one voice test, and what its card shows and lends it. */
export interface MicCheck extends Check {
  readonly testing: Shown<boolean>;
  /** Seconds left of the test's listening. */
  readonly countdown: Shown<number>;
  /**
   * The card's meter, drawn every display frame straight from the bins,
   * past the store and the card's rendering. Returns the function that unbinds it.
   */
  bindMeter(draw: (bins: Uint8Array) => void): () => void;
  /** The card's "Say something". */
  startTest(): void;
}

export function createMicCheck(store: AppStore): MicCheck {
  const testing = new Shown(false);
  const countdown = new Shown(0);
  let meter: ((bins: Uint8Array) => void) | undefined;
  const test = new MicTest(store, {
    setTesting: (value) => testing.set(value),
    setCountdown: (seconds) => countdown.set(seconds),
    drawMeter: (bins) => meter?.(bins),
  });
  return {
    restartKeys: micRestartKeys,
    run: (_mark, api) => runMicController(api, test),
    // Leaving the main view or closing the page stops a test without a verdict.
    release: () => test.abort(),
    testing,
    countdown,
    bindMeter(draw) {
      meter = draw;
      return () => {
        if (meter === draw) meter = undefined;
      };
    },
    startTest: () => test.start(),
  };
}
