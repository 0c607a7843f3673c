import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

/* A recording stand-in for the audio context: every node remembers its
 * settings, connections and scheduled ramps, on a clock at t0 = 3 s. */
type Ramp = [value: number, time: number];
class FakeParam {
  value = 1;
  ramps: Ramp[] = [];
  exponentialRampToValueAtTime(value: number, time: number) {
    this.ramps.push([value, time]);
    return this;
  }
}
class FakeNode {
  outputs: unknown[] = [];
  connect<T>(target: T): T {
    this.outputs.push(target);
    return target;
  }
}
class FakeGain extends FakeNode {
  gain = new FakeParam();
}
class FakeOscillator extends FakeNode {
  type = 'square';
  frequency = new FakeParam();
  startedAt: number | undefined;
  stoppedAt: number | undefined;
  start(t: number) {
    this.startedAt = t;
  }
  stop(t: number) {
    this.stoppedAt = t;
  }
}
class FakeContext {
  currentTime = 3;
  destination = { name: 'destination' };
  gains: FakeGain[] = [];
  oscillators: FakeOscillator[] = [];
  createGain() {
    const g = new FakeGain();
    this.gains.push(g);
    return g;
  }
  createOscillator() {
    const o = new FakeOscillator();
    this.oscillators.push(o);
    return o;
  }
}

let ctx = new FakeContext();
let holds = 0;
vi.mock('./media', () => ({
  holdRunningAudio: async () => {
    holds++;
    return { context: ctx, release: () => holds-- };
  },
  delay: (ms: number) => new Promise((resolve) => setTimeout(resolve, ms)),
}));
const { playTestTone } = await import('./speaker');

/** Milliseconds after t0, so the table below reads like the envelope. */
const ms = (ramps: Ramp[]) => ramps.map(([v, t]) => [v, Math.round((t - 3) * 1000)]);

describe('playTestTone', () => {
  beforeEach(() => {
    ctx = new FakeContext();
    holds = 0;
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it('schedules two sine notes under one master envelope on the destination', async () => {
    void playTestTone();
    await vi.advanceTimersByTimeAsync(0);
    const [master, ...noteGains] = ctx.gains;
    expect(master!.outputs).toEqual([ctx.destination]);
    expect(master!.gain.value).toBe(0.0001);
    expect(ms(master!.gain.ramps)).toEqual([
      [0.18, 20],
      [0.0001, 900],
    ]);

    const notes = ctx.oscillators.map((osc, i) => ({
      type: osc.type,
      frequency: osc.frequency.value,
      startMs: Math.round((osc.startedAt! - 3) * 1000),
      stopMs: Math.round((osc.stoppedAt! - 3) * 1000),
      gainFrom: noteGains[i]!.gain.value,
      ramps: ms(noteGains[i]!.gain.ramps),
      wiredThroughItsGain: osc.outputs[0] === noteGains[i] && noteGains[i]!.outputs[0] === master,
    }));
    expect(notes).toEqual([
      {
        type: 'sine',
        frequency: 587.33,
        startMs: 0,
        stopMs: 700,
        gainFrom: 0.0001,
        ramps: [
          [0.6, 20],
          [0.0001, 600],
        ],
        wiredThroughItsGain: true,
      },
      {
        type: 'sine',
        frequency: 880,
        startMs: 120,
        stopMs: 820,
        gainFrom: 0.0001,
        ramps: [
          [0.6, 140],
          [0.0001, 720],
        ],
        wiredThroughItsGain: true,
      },
    ]);
  });

  it('builds fresh nodes for every call, completes after 950 ms of wall time and holds the output until the tone is over', async () => {
    let done = 0;
    void playTestTone().then(() => done++);
    void playTestTone().then(() => done++);
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.gains).toHaveLength(6);
    expect(ctx.oscillators).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(949);
    expect(done).toBe(0);
    expect(holds).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(holds).toBe(0);
  });
});
