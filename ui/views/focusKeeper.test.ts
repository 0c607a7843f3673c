import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { keepFocus } from './focusKeeper';

let root: HTMLElement;
let stop: () => void;

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const byId = (id: string) => document.getElementById(id) as HTMLButtonElement;
const focused = () => (document.activeElement === document.body ? 'BODY' : document.activeElement?.id);

beforeEach(() => {
  root = document.createElement('div');
  // Two access rows and the start button, as the onboarding has them.
  root.innerHTML = `
    <section id="view">
      <div id="camera"><button id="allow-camera">Allow</button></div>
      <div id="mic"><button id="allow-mic">Allow</button></div>
      <button id="start" disabled>Run my first check</button>
    </section>`;
  document.body.append(root);
  stop = keepFocus(root);
});
afterEach(() => {
  stop();
  root.remove();
});

describe('keepFocus', () => {
  it.each<[string, () => void, string]>([
    [
      'removed: the next control of the nearest part still there',
      () => byId('allow-camera').remove(),
      'allow-mic',
    ],
    ['disabled: the same', () => (byId('allow-camera').disabled = true), 'allow-mic'],
    [
      'removed with its neighbour gone too: the control that took their place',
      () => {
        byId('allow-camera').remove();
        byId('allow-mic').remove();
        byId('start').disabled = false;
      },
      'start',
    ],
  ])('a focused control %s', async (_case, change, expected) => {
    byId('allow-camera').focus();
    change();
    await flush();
    expect(focused()).toBe(expected);
  });

  it('waits under an inert layer and comes back to the same control when it lifts', async () => {
    byId('allow-mic').focus();
    const view = document.getElementById('view') as HTMLElement;
    view.inert = true;
    view.setAttribute('inert', '');
    byId('allow-mic').blur();
    await flush();
    expect(focused()).toBe('BODY');
    view.inert = false;
    view.removeAttribute('inert');
    await flush();
    expect(focused()).toBe('allow-mic');
  });

  it('leaves alone a focus the user let go of', async () => {
    byId('allow-mic').focus();
    byId('allow-mic').blur();
    byId('start').disabled = false;
    await flush();
    expect(focused()).toBe('BODY');
  });
});
