import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../../model/store';
import { installFakeNative, settle, type FakeNative } from '../../test/fakeNative';
import { attachHost, detachHost, renderWithStore } from '../../test/host';
import { startChecks } from '../../model/controller';

const tones = vi.hoisted(() => ({ played: 0, outputReachable: true }));
vi.mock('../../checks/speaker', async (original) => ({
  ...(await original<typeof import('../../checks/speaker')>()),
  playTestTone: () => {
    tones.played += 1;
    return Promise.resolve();
  },
}));
vi.mock('../../checks/soundOutput', () => ({
  soundOutputReachable: () => Promise.resolve(tones.outputReachable),
}));
const { SpeakerCard } = await import('./SpeakerCard');
const { createSpeakerCheck } = await import('../../checks/speakerController');

let native: FakeNative;
let store: AppStore;
let stopChecks: () => void;
let host: HTMLElement;

/** A fresh store, its speaker check running and the card showing it. */
function mount() {
  store = createAppStore(native);
  const speaker = createSpeakerCheck(store);
  stopChecks = startChecks(store, [speaker]);
  host = attachHost();
  renderWithStore(
    store,
    <SpeakerCard speaker={speaker} index={3} expanded onToggle={() => undefined} />,
    host,
  );
}

beforeEach(() => {
  tones.played = 0;
  tones.outputReachable = true;
  native = installFakeNative();
  mount();
});

afterEach(async () => {
  stopChecks();
  detachHost(host);
  await settle(); // the settings write of a device choice
  native.uninstall();
});

const buttons = () => [...host.querySelectorAll<HTMLButtonElement>('.card-drawer button')];
const buttonTexts = () => buttons().map((b) => b.textContent?.trim());
const press = (text: string) =>
  act(async () => {
    const button = buttons().find((b) => b.textContent?.trim() === text);
    if (!button) throw new Error(`no "${text}" button among ${buttonTexts().join(', ')}`);
    button.click();
    await settle();
  });
const drawerText = () => host.querySelector('.card-drawer')?.textContent ?? '';
const result = () => store.getState().results.speaker;
const value = () => host.querySelector('.card-value')?.textContent;

describe('SpeakerCard', () => {
  it('starts untested with only the play button', () => {
    expect(result()).toEqual({
      id: 'speaker',
      title: 'Speaker',
      state: 'untested',
      detail: 'Give the tone a listen and tell us if it lands.',
    });
    expect(value()).toBe('Give the tone a listen and tell us if it lands.');
    expect(buttonTexts()).toEqual(['Play test tone']);
    expect(buttons()[0]!.className).toContain('btn-accent');
    expect(drawerText()).toContain('System default output');
  });

  it('asks after a play and passes on Yes', async () => {
    await press('Play test tone');
    await press('Play again');
    expect(tones.played).toBe(2);
    expect(buttonTexts()).toEqual(['Play again', 'Yes', 'No']);
    expect(buttons()[0]!.className).toContain('btn-plain');
    expect(drawerText()).toContain('Did you hear it?');
    expect(result().state).toBe('untested');

    await press('Yes');
    expect(result()).toMatchObject({ state: 'pass', detail: 'You heard it. Speakers are good.' });
    expect(buttonTexts()).toEqual(['Play again']);
    expect(drawerText()).toContain('All set');
    expect(drawerText()).not.toContain('Did you hear it?');
  });

  it('fails on No and keeps the question away for the rest of the run', async () => {
    await press('Play test tone');
    await press('No');
    await press('Play again');
    expect(tones.played).toBe(2);
    expect(result()).toMatchObject({
      state: 'fail',
      detail: 'No sound? Check the output device and volume.',
    });
    expect(buttonTexts()).toEqual(['Play again']);
    expect(drawerText()).not.toMatch(/Did you hear it\?|All set/);
  });

  it.each([
    ['a preflight', () => store.getState().runPreflight()],
    ['choosing another output', () => store.getState().selectDevice('speaker', 'usb')],
  ])('starts over on %s', async (_, restart) => {
    act(() =>
      store.getState().setDevices(
        [],
        [],
        [
          { id: 'hdmi', label: 'HDMI' },
          { id: 'usb', label: 'USB headset' },
        ],
      ),
    );
    await press('Play test tone');
    await press('Yes');
    act(restart);
    expect(result().state).toBe('untested');
    expect(buttonTexts()).toEqual(['Play test tone']);
    expect(drawerText()).not.toMatch(/Did you hear it\?|All set/);
  });

  it('stores the chosen output device and re-runs', () => {
    act(() =>
      store.getState().setDevices(
        [],
        [],
        [
          { id: 'hdmi', label: 'HDMI' },
          { id: 'usb', label: 'USB headset' },
        ],
      ),
    );
    const select = host.querySelector<HTMLSelectElement>('select')!;
    expect(select.value).toBe('hdmi');
    const tokenBefore = store.getState().tokens.speaker;
    act(() => {
      select.value = 'usb';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(store.getState().settings.defaultDevices.speaker).toBe('usb');
    expect(store.getState().tokens.speaker).toBe(tokenBefore + 1);
    expect(result().state).toBe('untested');
  });

  it('fails at once, without asking, when no sound output can be reached', async () => {
    tones.outputReachable = false;
    stopChecks();
    detachHost(host);
    mount();
    await act(() => settle());
    expect(result()).toMatchObject({
      state: 'fail',
      detail: 'No sound output to play through. Is the sound system running?',
    });
    expect(store.getState().overall).toBe('not-ready');
    await press('Play test tone');
    expect(tones.played).toBe(0);
    expect(drawerText()).not.toContain('Did you hear it?');
    expect(result().state).toBe('fail');
  });
});
