// Stand-ins for the platform's media capture in unit tests: streams whose
// tracks remember being stopped, and a navigator.mediaDevices with spies.

import { vi } from 'vitest';
import { sharedAudioContext } from '../checks/media';

export function mediaError(name: string): DOMException {
  return new DOMException(`fake ${name}`, name);
}

export class FakeTrack {
  readyState: MediaStreamTrackState = 'live';
  /** Every `applyConstraints` call, in order. */
  readonly applied: MediaTrackConstraints[] = [];
  /** The device behind the track, as the platform reports it. */
  deviceId = 'default';
  constructor(readonly kind: 'audio' | 'video') {}
  getSettings(): MediaTrackSettings {
    return { deviceId: this.deviceId };
  }
  applyConstraints(constraints: MediaTrackConstraints): Promise<void> {
    this.applied.push(constraints);
    return Promise.resolve();
  }
  stop(): void {
    this.readyState = 'ended';
  }
}

export interface FakeStream extends MediaStream {
  readonly fakeTracks: FakeTrack[];
}

export function fakeStream(kinds: ('audio' | 'video')[] = ['video']): FakeStream {
  const tracks = kinds.map((k) => new FakeTrack(k));
  const stream = {
    fakeTracks: tracks,
    getTracks: () => tracks,
    getAudioTracks: () => tracks.filter((t) => t.kind === 'audio'),
    getVideoTracks: () => tracks.filter((t) => t.kind === 'video'),
  };
  return stream as unknown as FakeStream;
}

export function isStopped(stream: MediaStream): boolean {
  return stream.getTracks().every((t) => t.readyState === 'ended');
}

export interface FakeMedia {
  getUserMedia: ReturnType<typeof vi.fn<(constraints?: MediaStreamConstraints) => Promise<MediaStream>>>;
  enumerateDevices: ReturnType<typeof vi.fn<() => Promise<MediaDeviceInfo[]>>>;
  uninstall(): void;
}

/** Installs fake media capture; by default every request gets a fresh stream of the asked kinds. */
export function installFakeMedia(): FakeMedia {
  const getUserMedia = vi.fn(async (constraints?: MediaStreamConstraints) => {
    const kinds: ('audio' | 'video')[] = [];
    if (constraints?.video) kinds.push('video');
    if (constraints?.audio) kinds.push('audio');
    return fakeStream(kinds);
  });
  const enumerateDevices = vi.fn(async (): Promise<MediaDeviceInfo[]> => []);
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia, enumerateDevices },
  });
  return {
    getUserMedia,
    enumerateDevices,
    uninstall() {
      Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: undefined });
    },
  };
}

export const FAKE_SAMPLE_RATE = 48_000;

/**
 * An analyser that hears `signal()` (asked once per read). With `soundFrom`
 * (a `performance.now()` time) it behaves like a real one at start-up: exact
 * silence before the first audio arrives, then a window only partly filled.
 */
export class FakeAnalyser {
  fftSize = 2048;
  /** The channel of the sound it hears: only the first one has any. */
  channel = 0;
  constructor(
    private readonly signal: () => number,
    private readonly soundFrom?: number,
  ) {}
  get frequencyBinCount(): number {
    return this.fftSize / 2;
  }
  getFloatTimeDomainData(buffer: Float32Array): void {
    if (this.channel > 0) {
      buffer.fill(0);
      return;
    }
    const value = this.signal();
    if (this.soundFrom === undefined) {
      buffer.fill(value);
      return;
    }
    // Sample i was taken (n - 1 - i) sample periods ago; older than the first audio reads 0.
    const periodMs = 1000 / FAKE_SAMPLE_RATE;
    const heardMs = performance.now() - this.soundFrom;
    const n = buffer.length;
    const silent = Math.min(n, Math.max(0, n - Math.floor(heardMs / periodMs) - 1));
    buffer.fill(0, 0, silent);
    buffer.fill(value, silent);
  }
  getByteFrequencyData(bins: Uint8Array): void {
    if (this.channel > 0) {
      bins.fill(0);
      return;
    }
    bins.fill(Math.min(255, Math.round(Math.abs(this.signal()) * 255)));
  }
}

/**
 * A Web Audio context stand-in. `amplitude` is what its analysers hear,
 * asked on every read (a test may change it over time).
 */
export class FakeAudioContext {
  state: AudioContextState = 'running';
  readonly sampleRate = FAKE_SAMPLE_RATE;
  /** Set: analysers hear nothing for this long after they are made, like a real audio path starting up. */
  soundAfterMs: number | undefined = undefined;
  /** The state a resume leads to; undefined keeps a resume pending forever. */
  resumesTo: AudioContextState | undefined = 'running';
  /** A quiet room's hiss (−100 dBFS) unless a test says otherwise; exact zeros are a muted microphone. */
  amplitude: () => number = () => 1e-5;
  readonly analysers: FakeAnalyser[] = [];
  readonly sources: { stream: MediaStream; connected: unknown[]; disconnected: boolean }[] = [];

  /** Set: a resume rejects with it, as an engine does that cannot open an audio device. */
  resumeError: DOMException | undefined = undefined;

  resume(): Promise<void> {
    if (this.resumeError) return Promise.reject(this.resumeError);
    const to = this.resumesTo;
    if (to === undefined) return new Promise(() => undefined);
    this.state = to;
    return Promise.resolve();
  }

  /** Past the point where a real output could stand still, unless a test says otherwise. */
  currentTime = 1;
  /** How many times the page made a context: each is this fake, opened afresh. */
  opened = 0;
  /** The state a newly made context starts in. */
  startsAs: AudioContextState = 'running';

  close(): Promise<void> {
    this.state = 'closed';
    return Promise.resolve();
  }

  createMediaStreamSource(stream: MediaStream) {
    const source = {
      stream,
      connected: [] as unknown[],
      disconnected: false,
      connect(node: unknown) {
        source.connected.push(node);
      },
      disconnect() {
        source.disconnected = true;
      },
    };
    this.sources.push(source);
    return source;
  }

  /** The fake's sound has one channel: the splitter's first output carries it, the others silence. */
  createChannelSplitter() {
    return {
      connect(analyser: FakeAnalyser, output = 0) {
        analyser.channel = output;
      },
    };
  }

  createAnalyser(): FakeAnalyser {
    const soundFrom = this.soundAfterMs === undefined ? undefined : performance.now() + this.soundAfterMs;
    const analyser = new FakeAnalyser(() => this.amplitude(), soundFrom);
    this.analysers.push(analyser);
    return analyser;
  }
}

/**
 * Makes the page's audio context a FakeAudioContext and hands it over: the
 * one sound system of the test, so every context the page makes after
 * closing one is this same fake, opened again in its `startsAs` state.
 * Called at a test file's top, before anything in the file opens the context.
 */
export function installFakeAudio(): FakeAudioContext {
  const fake = new FakeAudioContext();
  vi.stubGlobal(
    'AudioContext',
    class {
      constructor() {
        fake.state = fake.startsAs;
        fake.opened++;
        // biome-ignore lint/correctness/noConstructorReturn: every context the page makes is the one fake
        return fake;
      }
    },
  );
  return sharedAudioContext() as unknown as FakeAudioContext;
}
