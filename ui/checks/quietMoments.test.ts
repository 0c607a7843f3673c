import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Call } from '../bridge/nativeBridge';
import { startController } from '../model/controller';
import type { Distractions } from '../model/settings';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeAudio, installFakeMedia, mediaError, type FakeMedia } from '../test/fakeMedia';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { claimListening } from './listening';
import { createMicCheck } from './micController';
import { noiseRestartKeys, runNoiseCheck } from './noiseController';
import { resumePausedMedia, startQuietMoments } from './quietMoments';

const audio = installFakeAudio();

let native: FakeNative;
let store: AppStore;
let stop: () => void;

const ALL_ON: Distractions = { focusMode: true, pauseMedia: true, silenceApps: true };
const NOW = Date.parse('2026-03-02T09:58:00Z');
const call = (startsInMin: number, title = 'Design review'): Call => ({
  id: title,
  title,
  start: NOW + startsInMin * 60_000,
  end: NOW + (startsInMin + 30) * 60_000,
  link: 'https://meet.example/abc',
  calendar: 'personal',
});

async function startWith(distractions: Partial<Distractions>, settings: Record<string, unknown> = {}) {
  native = installFakeNative({ files: { 'settings.json': { settings: { distractions, ...settings } } } });
  store = createAppStore(native);
  await store.getState().init();
  stop = startQuietMoments(store);
}

const quietCalls = () => native.calls.map((c) => c.cmd).filter((cmd) => /media|notifications|apps/.test(cmd));

beforeEach(() => {
  vi.spyOn(Date, 'now').mockReturnValue(NOW);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  stop();
  native.uninstall();
  vi.restoreAllMocks();
});

describe('a check starting with the window up', () => {
  it.each([
    ['a preflight', (s: AppStore) => s.getState().runPreflight()],
    ['the window before a call', (s: AppStore) => s.getState().runPreflightWithoutDevices()],
    ['“Check everything”', (s: AppStore) => s.getState().checkEverything()],
  ])('%s pauses the players and holds the notifications', async (_, begin) => {
    await startWith(ALL_ON);
    begin(store);
    await settle();
    expect(quietCalls()).toEqual(['pause_media', 'hold_notifications']);
  });

  it('does nothing with the switches off', async () => {
    await startWith({ focusMode: false, pauseMedia: false, silenceApps: false });
    store.getState().runPreflight();
    const claim = claimListening();
    claim.release();
    await settle();
    expect(quietCalls()).toEqual([]);
  });

  it.each<[string, (s: AppStore) => void, number | null]>([
    ['the call the window came up for', (s) => s.getState().setSurfacedCall(call(2)), call(2).end],
    [
      'the next call within the lead time',
      (s) => s.getState().setUpcoming({ calls: [call(9, 'Later'), call(4)], calendars: [] }),
      call(4).end,
    ],
    [
      'no call within the lead time',
      (s) => s.getState().setUpcoming({ calls: [call(9)], calendars: [] }),
      null,
    ],
    ['a call the window came up for that is over', (s) => s.getState().setSurfacedCall(call(-40)), null],
  ])('holds notifications until the end of %s', async (_, calls, until) => {
    await startWith(ALL_ON, { autoSurfaceLeadMinutes: 5 });
    calls(store);
    store.getState().runPreflight();
    await settle();
    expect(native.callsOf('hold_notifications')).toEqual([{ until }]);
  });

  it('offers to resume the players it paused until the window is hidden', async () => {
    await startWith(ALL_ON);
    native.answer('pause_media', { paused: 2 });
    store.getState().runPreflight();
    await settle();
    expect(store.getState().resumeOffered).toBe(true);
    store.getState().setPaused(true);
    expect(store.getState().resumeOffered).toBe(false);
    expect(native.callsOf('resume_media')).toEqual([]);
  });

  it.each<[string, unknown, boolean]>([
    ['nothing was playing', { paused: 0 }, false],
    ['the answer is malformed', { paused: 'two' }, false],
  ])('offers nothing when %s', async (_, answer) => {
    await startWith(ALL_ON);
    native.answer('pause_media', answer);
    store.getState().runPreflight();
    await settle();
    expect(store.getState().resumeOffered).toBe(false);
  });

  it('offers nothing for an answer that came after a hide', async () => {
    await startWith(ALL_ON);
    let answer: (value: unknown) => void = () => undefined;
    native.answer('pause_media', () => new Promise((resolve) => (answer = resolve)));
    store.getState().runPreflight();
    store.getState().setPaused(true);
    answer({ paused: 1 });
    await settle();
    expect(store.getState().resumeOffered).toBe(false);
  });

  it('resumes on request and takes the offer away', async () => {
    await startWith(ALL_ON);
    native.answer('pause_media', { paused: 1 });
    store.getState().runPreflight();
    await settle();
    resumePausedMedia(store);
    await settle();
    expect(native.callsOf('resume_media')).toEqual([{}]);
    expect(store.getState().resumeOffered).toBe(false);
  });

  it('lets the notifications go when the switch is turned off while they are held', async () => {
    await startWith(ALL_ON);
    store.getState().runPreflight();
    await settle();
    expect(store.getState().focusHeld).toBe(true);
    store.getState().patchSettings({ distractions: { ...ALL_ON, focusMode: false } });
    await settle();
    expect(native.callsOf('release_notifications')).toEqual([{}]);
    expect(store.getState().focusHeld).toBe(false);
  });

  it('never fails a check when the native core refuses', async () => {
    await startWith(ALL_ON);
    for (const cmd of ['pause_media', 'hold_notifications']) native.reject(cmd, 'no bus');
    store.getState().runPreflight();
    await settle();
    expect(store.getState()).toMatchObject({ resumeOffered: false, focusHeld: false, overall: 'checking' });
  });
});

describe('other apps while the microphone listens', () => {
  it('are muted once for overlapping listeners and unmuted when the last one stops', async () => {
    await startWith(ALL_ON);
    const noise = claimListening();
    const test = claimListening();
    noise.release();
    expect(quietCalls()).toEqual(['quiet_other_apps']);
    test.release();
    test.release();
    await settle();
    expect(quietCalls()).toEqual(['quiet_other_apps', 'unquiet_other_apps']);
  });

  it.each<[string, () => void]>([
    ['the page goes away', () => window.dispatchEvent(new Event('pagehide'))],
    ['the page stops following', () => stop()],
  ])('are unmuted when %s while listening, even after a refused mute', async (_, leave) => {
    await startWith(ALL_ON);
    native.reject('quiet_other_apps', 'no sound server');
    const claim = claimListening();
    await settle();
    leave();
    await settle();
    expect(quietCalls()).toEqual(['quiet_other_apps', 'unquiet_other_apps']);
    claim.release();
    expect(quietCalls()).toHaveLength(2);
  });

  describe('around a check that fails to open the microphone', () => {
    let media: FakeMedia;
    beforeEach(() => {
      media = installFakeMedia();
      audio.state = 'running';
      audio.resumesTo = 'running';
    });
    afterEach(() => media.uninstall());

    it.each<[string, () => () => void]>([
      [
        'the noise check',
        () => {
          store.getState().setPerms(undefined, 'granted');
          return startController(store, noiseRestartKeys, runNoiseCheck).stop;
        },
      ],
      [
        'the microphone test',
        () => {
          const mic = createMicCheck(store);
          mic.startTest();
          return () => mic.release?.();
        },
      ],
    ])('are unmuted after %s', async (_, listen) => {
      await startWith(ALL_ON);
      media.getUserMedia.mockRejectedValue(mediaError('NotReadableError'));
      const end = listen();
      for (let i = 0; i < 5; i++) await settle();
      expect(media.getUserMedia).toHaveBeenCalledTimes(1);
      expect(quietCalls()).toEqual(['quiet_other_apps', 'unquiet_other_apps']);
      end();
    });
  });
});
