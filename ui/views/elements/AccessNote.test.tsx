import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../model/store';
import { installFakeNative, settle, type FakeNative } from '../../test/fakeNative';
import { attachHost, detachHost, renderWithStore } from '../../test/host';
import { AccessNote } from './AccessNote';

// The native core's own words on a desktop without microphone privacy settings.
const NO_PLACE =
  'This desktop has no microphone privacy settings. Check in its sound settings that the microphone is connected and not muted, then try again.';

let native: FakeNative;
let host: HTMLElement;

beforeEach(() => {
  native = installFakeNative();
  host = attachHost();
  renderWithStore(
    createAppStore(native),
    <AccessNote text="Turn on microphone access." pane="microphone" />,
    host,
  );
});
afterEach(() => {
  detachHost(host);
  native.uninstall();
});

const openSettings = () => host.querySelector<HTMLButtonElement>('button')!;
const refusal = () => host.querySelector('[role="alert"]')?.textContent ?? null;
async function press(): Promise<void> {
  await act(async () => {
    openSettings().click();
    await settle();
  });
}

describe('AccessNote', () => {
  it('shows the refusal of the settings in the native words until the next attempt', async () => {
    native.rejectOnce('open_privacy_settings', NO_PLACE);
    await press();
    expect(native.callsOf('open_privacy_settings')).toEqual([{ pane: 'microphone' }]);
    expect(refusal()).toBe(NO_PLACE);

    let answer: () => void = () => undefined;
    native.answerOnce(
      'open_privacy_settings',
      () => new Promise<null>((resolve) => (answer = () => resolve(null))),
    );
    await press();
    expect(refusal()).toBeNull();
    await act(async () => {
      answer();
      await settle();
    });
    expect(refusal()).toBeNull();
  });

  it('shows only the latest attempt: an earlier refusal arriving late is dropped', async () => {
    let refuse: () => void = () => undefined;
    native.answerOnce(
      'open_privacy_settings',
      () => new Promise((_, reject) => (refuse = () => reject(new Error(NO_PLACE)))),
    );
    await press();
    await press();
    await act(async () => {
      refuse();
      await settle();
    });
    expect(native.callsOf('open_privacy_settings')).toHaveLength(2);
    expect(refusal()).toBeNull();
  });
});
