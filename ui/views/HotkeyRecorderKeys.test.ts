import { describe, expect, it } from 'vitest';
import { acceleratorFromPress, hotkeyChips, type KeyPress } from './HotkeyRecorderKeys';

function press(code: string, mods: Partial<KeyPress> = {}, key = ''): KeyPress {
  return { key, code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods };
}

describe('acceleratorFromPress', () => {
  it.each<[string, KeyPress, string | null]>([
    ['Command+Shift+K', press('KeyK', { metaKey: true, shiftKey: true }, 'K'), 'CmdOrCtrl+Shift+K'],
    [
      'Control+Option+Space stores Control as CmdOrCtrl',
      press('Space', { ctrlKey: true, altKey: true }, ' '),
      'CmdOrCtrl+Alt+Space',
    ],
    [
      'Command and Control together give one token',
      press('KeyA', { ctrlKey: true, metaKey: true }),
      'CmdOrCtrl+A',
    ],
    [
      'all modifiers in fixed order',
      press('Digit7', { shiftKey: true, altKey: true, ctrlKey: true }),
      'CmdOrCtrl+Alt+Shift+7',
    ],
    ['German Z (US position of Y) is Y', press('KeyY', { ctrlKey: true }, 'z'), 'CmdOrCtrl+Y'],
    ['French A (US position of Q) is Q', press('KeyQ', { ctrlKey: true }, 'a'), 'CmdOrCtrl+Q'],
    ['function key', press('F12', { altKey: true }), 'Alt+F12'],
    ['F1', press('F1', { ctrlKey: true }), 'CmdOrCtrl+F1'],
    ['punctuation by position', press('Backslash', { ctrlKey: true }, '#'), 'CmdOrCtrl+\\'],
    ['backquote', press('Backquote', { ctrlKey: true }), 'CmdOrCtrl+`'],
    ['quote', press('Quote', { ctrlKey: true }), "CmdOrCtrl+'"],
    ['slash', press('Slash', { shiftKey: true }), 'Shift+/'],
    ['brackets', press('BracketLeft', { ctrlKey: true }), 'CmdOrCtrl+['],
    ['arrows', press('ArrowLeft', { ctrlKey: true }), 'CmdOrCtrl+Left'],
    ['enter', press('Enter', { ctrlKey: true }), 'CmdOrCtrl+Enter'],
    ['no modifier', press('KeyG', {}, 'g'), null],
    ['Shift alone', press('ShiftLeft', { shiftKey: true }, 'Shift'), null],
    ['Meta alone', press('MetaLeft', { metaKey: true }, 'Meta'), null],
    ['Tab', press('Tab', { ctrlKey: true }, 'Tab'), null],
    ['numeric keypad', press('Numpad5', { ctrlKey: true }, '5'), null],
    ['F100 is not a function key', press('F100', { ctrlKey: true }), null],
    ['lower-case code is not a letter', press('Keya', { ctrlKey: true }), null],
    ['inherited object names are not tokens', press('toString', { ctrlKey: true }), null],
  ])('%s', (_name, p, expected) => {
    expect(acceleratorFromPress(p)).toBe(expected);
  });
});

describe('hotkeyChips', () => {
  it.each<[string, string[]]>([
    ['CmdOrCtrl+Shift+G', ['Ctrl', 'Shift', 'G']],
    ['Control+Alt+Up', ['Ctrl', 'Alt', '↑']],
    ['CmdOrCtrl+Enter', ['Ctrl', 'Enter']],
    ['Option+Space', ['Alt', 'Space']],
    ['Cmd+Meta+Command+Super+constructor', ['Super', 'Super', 'Super', 'Super', 'constructor']],
    ['', []],
  ])('%s', (accelerator, caps) => {
    expect(hotkeyChips(accelerator)).toEqual(caps);
  });
});
