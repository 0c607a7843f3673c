import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { focusContentOnShow, focusViewStart, listenForEscape } from './viewFocus';

let app: HTMLElement;
const byId = (id: string) => document.getElementById(id) as HTMLElement;

beforeEach(() => {
  app = document.createElement('div');
  app.innerHTML = `
    <header id="strip"><button id="close">Close</button></header>
    <main id="content"><h1 id="heading">You're ready</h1><button id="recheck">Re-check</button></main>`;
  document.body.append(app);
});
afterEach(() => app.remove());

function show(): void {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
  document.dispatchEvent(new Event('visibilitychange'));
  Reflect.deleteProperty(document, 'hidden');
}

describe('view focus', () => {
  it('puts the focus on the view heading, outside the tab order', () => {
    focusViewStart(byId('content'));
    expect(document.activeElement?.id).toBe('heading');
    expect(byId('heading').tabIndex).toBe(-1);
  });

  it.each([
    ['on Close, where the last hide left it', 'close', 'heading'],
    ['nowhere', null, 'heading'],
    ['on a control of the view', 'recheck', 'recheck'],
  ])('a show with the focus %s leaves it on the %s', (_case, before, after) => {
    const stop = focusContentOnShow(
      document,
      () => byId('strip'),
      () => focusViewStart(byId('content')),
    );
    if (before === null) (document.activeElement as HTMLElement | null)?.blur();
    else byId(before).focus();
    show();
    stop();
    expect(document.activeElement?.id).toBe(after);
  });

  it('Escape acts once, unless a control has used the key already', () => {
    const leave = vi.fn();
    const stop = listenForEscape(window, leave);
    const press = (used: boolean) => {
      const e = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
      if (used) e.preventDefault();
      window.dispatchEvent(e);
    };
    press(true);
    expect(leave).not.toHaveBeenCalled();
    press(false);
    stop();
    press(false);
    expect(leave).toHaveBeenCalledTimes(1);
  });
});
