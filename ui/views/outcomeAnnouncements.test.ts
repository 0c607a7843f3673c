import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CHECK_IDS, recordFor, type CheckResults } from '../model/checks';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { createAnnouncer, type Announcer } from './announcer';
import { announceOutcomes } from './outcomeAnnouncements';

let native: FakeNative;
let store: AppStore;
let announcer: Announcer;
let stop: () => void;

const region = () => document.querySelector('[data-announcer]');
const said = async () => {
  await settle();
  return region()?.textContent ?? null;
};

beforeEach(() => {
  native = installFakeNative();
  store = createAppStore(native);
  announcer = createAnnouncer(document);
  stop = announceOutcomes(store, announcer);
});
afterEach(() => {
  stop();
  announcer.stop();
  native.uninstall();
});

describe('announced outcomes', () => {
  it('is one polite region for the whole page, gone when stopped', () => {
    expect(document.querySelectorAll('[aria-live]')).toHaveLength(1);
    expect([region()?.getAttribute('aria-live'), region()?.getAttribute('role')]).toEqual([
      'polite',
      'status',
    ]);
    announcer.stop();
    expect(region()).toBeNull();
  });

  it('says a settled card once, with its status, and not the wait before it', async () => {
    const { setResult } = store.getState();
    setResult(recordFor('mic')('checking'));
    expect(await said()).toBe('');
    setResult(recordFor('mic')('pass', 'Heard you, loud and clear.'));
    expect(await said()).toBe('Microphone: Good. Heard you, loud and clear.');
    // An unrelated record changing says nothing more about the microphone.
    setResult(recordFor('network')('checking'));
    expect(await said()).toBe('Microphone: Good. Heard you, loud and clear.');
  });

  it('says the same outcome again after a re-check, as a change the reader hears', async () => {
    const { setResult } = store.getState();
    const settled = recordFor('network')('warn', 'Your connection is jittery.');
    setResult(settled);
    const first = await said();
    setResult(recordFor('network')('checking'));
    setResult(settled);
    const second = await said();
    expect(first).toBe('Network: Heads up. Your connection is jittery.');
    expect(second).not.toBe(first);
    expect(second?.trim()).toBe(first);
  });

  it('says nothing of the records a page loaded afresh took over, and the next outcome as ever', async () => {
    const { restoreResults, setResult } = store.getState();
    const kept = Object.fromEntries(CHECK_IDS.map((id) => [id, recordFor(id)('pass', 'Fine.')]));
    restoreResults(kept as CheckResults);
    expect(await said()).toBe('');
    setResult(recordFor('network')('checking'));
    setResult(recordFor('network')('warn', 'Your connection is jittery.'));
    expect(await said()).toMatch(/^Network: Heads up\. Your connection is jittery\. \S/);
  });

  it('says the verdict with the card that settled it, in one announcement', async () => {
    const { setResult } = store.getState();
    for (const id of ['camera', 'mic', 'noise', 'speaker'] as const)
      setResult(recordFor(id)('pass', 'Fine.'));
    await settle();
    setResult(recordFor('network')('pass', 'Solid.'));
    expect(await said()).toBe("Network: Good. Solid. You're ready. Camera, mic, network: all green.");
  });
});
