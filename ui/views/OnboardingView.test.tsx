import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeMedia, isStopped, mediaError, type FakeMedia } from '../checks/testing/fakeMedia';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { attachHost, detachHost } from '../test/host';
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
  act(() => render(<OnboardingView onDone={done} />, host));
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

  it.each(['NotAllowedError', 'NotFoundError', 'NotReadableError'])(
    'a request failing with %s blocks the card and offers the privacy settings',
    async (name) => {
      media.getUserMedia.mockRejectedValueOnce(mediaError(name));
      await click(buttonIn(card('Microphone'), 'Allow'));
      expect(card('Microphone').textContent).toContain('Blocked. Flip it on in System Settings.');
      await click(buttonIn(card('Microphone'), 'Settings'));
      expect(native.callsOf('open_privacy_settings')).toEqual([{ pane: 'microphone' }]);
      expect(card('Microphone').dataset.access).toBe('denied');
      await click(buttonIn(card('Camera'), 'Allow'));
      expect(start().disabled).toBe(true);
    },
  );
});
