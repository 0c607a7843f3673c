// Turning key presses into accelerator texts and accelerator texts into
// key caps. Keys are named by their physical position (KeyboardEvent.code)
// on the US layout, so a shortcut stays on the same keys whatever layout
// the user types with.

/** The parts of a KeyboardEvent the accelerator is built from. */
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);

const NAMED_CODES: Readonly<Record<string, string>> = {
  Space: 'Space',
  Enter: 'Enter',
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
};

/** The accelerator token of a physical key, or null for keys a shortcut cannot use. */
export function keyToken(code: string): string | null {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1] ?? null;
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1] ?? null;
  if (/^F[0-9]{1,2}$/.test(code)) return code;
  return Object.hasOwn(NAMED_CODES, code) ? (NAMED_CODES[code] ?? null) : null;
}

/**
 * The accelerator a key press stands for, or null when the press cannot be a
 * shortcut: a modifier on its own, a key without a token, or no modifier held.
 */
export function acceleratorFromPress(press: KeyPress): string | null {
  if (MODIFIER_KEYS.has(press.key)) return null;
  const token = keyToken(press.code);
  if (token === null) return null;
  const modifiers: string[] = [];
  if (press.metaKey || press.ctrlKey) modifiers.push('CmdOrCtrl');
  if (press.altKey) modifiers.push('Alt');
  if (press.shiftKey) modifiers.push('Shift');
  if (modifiers.length === 0) return null;
  return [...modifiers, token].join('+');
}

// Modifiers as Linux desktops write them, whichever of the accepted
// spellings the accelerator uses.
const CAPS: Readonly<Record<string, string>> = {
  CmdOrCtrl: 'Ctrl',
  CommandOrControl: 'Ctrl',
  Control: 'Ctrl',
  Shift: 'Shift',
  Alt: 'Alt',
  Option: 'Alt',
  Super: 'Super',
  Meta: 'Super',
  Cmd: 'Super',
  Command: 'Super',
  Up: '↑',
  Down: '↓',
  Left: '←',
  Right: '→',
};

/** The key caps that show an accelerator, one per token. */
export function hotkeyChips(accelerator: string): string[] {
  if (accelerator === '') return [];
  return accelerator.split('+').map((token) => (Object.hasOwn(CAPS, token) ? (CAPS[token] ?? token) : token));
}
