import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeMedia, isStopped, mediaError, type FakeMedia } from '../test/fakeMedia';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { createAppStore } from '../model/store';
import { attachHost, detachHost, renderWithStore } from '../test/host';
import { OnboardingView } from './OnboardingView';

let native: FakeNative;
let media: FakeMedia;
let host: HTMLElement;
let done: ReturnType<typeof vi.fn<() => void>>;

const card = (title: string) => host.querySelector<HTMLElement>(`[role="group"][aria-label="${title}"]`)!;
const buttonIn = (el: HTMLElement, text: string) =>
  [...el.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text);
const start = () => buttonIn(host, 'Run my first check')!;

async function click(el: HTMLElement | undefined): Promise<void> {
  if (!el) throw new Error('nothing to click');
  await act(async () => {
    el.click();
    await settle();
  });
}

beforeEach(() => {
  native = installFakeNative();
  media = installFakeMedia();
  host = attachHost();
  done = vi.fn<() => void>();
  renderWithStore(createAppStore(native), <OnboardingView onDone={done} />, host);
});
afterEach(() => {
  detachHost(host);
  media.uninstall();
  native.uninstall();
});

describe('OnboardingView', () => {
  it('asks for each device alone, lets go of it at once, and enables the start once both are allowed', async () => {
    expect(start().disabled).toBe(true);
    await click(buttonIn(card('Camera'), 'Allow'));
    expect(media.getUserMedia).toHaveBeenLastCalledWith({ video: true });
    expect(isStopped(await media.getUserMedia.mock.results[0]!.value)).toBe(true);
    expect(card('Camera').dataset.access).toBe('granted');
    expect(card('Camera').textContent).toContain('Allowed');
    expect(buttonIn(card('Camera'), 'Allow')).toBeUndefined();
    expect(start().disabled).toBe(true);

    await click(buttonIn(card('Microphone'), 'Allow'));
    expect(media.getUserMedia).toHaveBeenLastCalledWith({ audio: true });
    expect(start().disabled).toBe(false);
    await click(start());
    expect(done).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['NotAllowedError', 'Camera', 'Blocked. Flip it on in System Settings.', 'camera'],
    ['NotFoundError', 'Camera', 'No camera in sight.', null],
    ['NotReadableError', 'Camera', "Another app's hogging the camera right now.", null],
    ['NotFoundError', 'Microphone', 'No mic in sight.', null],
    ['TypeError', 'Microphone', "Couldn't wake the mic.", null],
  ])(
    'a request failing with %s says why on the %s card, can be tried again, and lets the user go on',
    async (name, title, why, pane) => {
      media.getUserMedia.mockRejectedValueOnce(mediaError(name));
      await click(buttonIn(card(title), 'Allow'));
      expect(card(title).textContent).toContain(why);
      expect(card(title).dataset.access).toBe(pane ? 'denied' : 'failed');
      if (pane) {
        await click(buttonIn(card(title), 'Settings'));
        expect(native.callsOf('open_privacy_settings')).toEqual([{ pane }]);
      } else {
        expect(buttonIn(card(title), 'Settings')).toBeUndefined();
      }

      // The other card answered too: the user may go on with what works.
      const other = title === 'Camera' ? 'Microphone' : 'Camera';
      expect(start().disabled).toBe(true);
      await click(buttonIn(card(other), 'Allow'));
      expect(start().disabled).toBe(false);
      expect(host.textContent).toContain("You can go on without it: the first check shows what's missing.");
      await click(start());
      expect(done).toHaveBeenCalledTimes(1);

      // A retry that succeeds turns the card green.
      await click(buttonIn(card(title), 'Try again'));
      expect(card(title).dataset.access).toBe('granted');
      expect(host.textContent).not.toContain('You can go on without it');
    },
  );

  it("shows on the card why its privacy settings could not be opened, in the native core's words", async () => {
    const noPlace =
      'This desktop has no camera privacy settings. Check that the camera is connected and that no other app is using it, then try again.';
    media.getUserMedia.mockRejectedValueOnce(mediaError('NotAllowedError'));
    await click(buttonIn(card('Camera'), 'Allow'));
    native.rejectOnce('open_privacy_settings', noPlace);
    await click(buttonIn(card('Camera'), 'Settings'));
    expect(card('Camera').querySelector('[role="alert"]')?.textContent).toBe(noPlace);

    await click(buttonIn(card('Camera'), 'Settings'));
    expect(native.callsOf('open_privacy_settings')).toEqual([{ pane: 'camera' }, { pane: 'camera' }]);
    expect(card('Camera').querySelector('[role="alert"]')).toBeNull();
  });
});
