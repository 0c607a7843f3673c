import { describe, expect, it } from 'vitest';
import { createStandInCore } from './standInCore';

// The end-to-end tests send the factory to the browser as source text; one
// rebuilt from its text must work on its own, as it does there.
const rebuilt = new Function(`return (${createStandInCore.toString()});`)() as typeof createStandInCore;

describe.each([
  ['in this module', createStandInCore],
  ['rebuilt from its source text', rebuilt],
])('the stand-in core %s', (_, create) => {
  it.each([
    ['an unknown command', 'delete_everything', {}, 'unknown command: delete_everything'],
    [
      'a store operation the core does not offer',
      'store:clear',
      { path: 'settings.json' },
      'unknown command: store:clear',
    ],
    [
      'a store it has not loaded',
      'store:get',
      { path: 'other.json', key: 'x' },
      'store not loaded: other.json',
    ],
  ])('refuses %s as the real core does', (_, cmd, args, text) => {
    expect(() => create().answer(cmd, args)).toThrow(new Error(text));
  });

  it('keeps the store files in memory: read, written, saved', () => {
    const core = create({ 'settings.json': { settings: { theme: 'dark' } } });
    const call = (cmd: string, args: Record<string, unknown>) =>
      core.answer(cmd, { path: 'settings.json', ...args });
    call('store:load', { autoSave: true, defaults: null });
    expect(call('store:get', { key: 'settings' })).toEqual({ exists: true, value: { theme: 'dark' } });
    expect(call('store:get', { key: 'toString' })).toEqual({ exists: false, value: null });
    call('store:set', { key: 'settings', value: { theme: 'light' } });
    expect(core.files.get('settings.json')).toEqual({ settings: { theme: 'dark' } });
    call('store:save', {});
    expect(core.files.get('settings.json')).toEqual({ settings: { theme: 'light' } });
  });
});
