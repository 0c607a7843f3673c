import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CheckState } from '../../model/checks';
import { CheckCard } from './CheckCard';
import { DeviceSelect } from './DeviceSelect';
import { HeroRing, ringGeometry } from './HeroRing';
import { StatePill } from './StatePill';

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement('div');
  document.body.append(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
});

const show = (node: preact.ComponentChild) => act(() => render(node, root));
const $ = <T extends Element = HTMLElement>(selector: string) => root.querySelector<T>(selector);

describe('CheckCard', () => {
  function card(props: { canExpand?: boolean; drawer?: boolean; expanded?: boolean; onToggle?: () => void }) {
    show(
      <CheckCard
        icon="camera"
        title="Camera"
        value="You're in frame and looking good."
        state="pass"
        index={3}
        canExpand={props.canExpand}
        expanded={props.expanded}
        onToggle={props.onToggle}
      >
        {props.drawer ? <button type="button">Inside</button> : null}
      </CheckCard>,
    );
  }
  const key = (target: Element, k: string) => {
    const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event;
  };

  it('toggles on click, Enter and Space, but never from inside the drawer', () => {
    const onToggle = vi.fn();
    card({ canExpand: true, drawer: true, expanded: true, onToggle });
    const row = $('.card-row')!;
    expect(row.getAttribute('role')).toBe('button');
    expect(row.getAttribute('tabindex')).toBe('0');
    expect($('.card-caret')).not.toBeNull();

    $('.card-title')!.click();
    expect(key(row, 'Enter').defaultPrevented).toBe(true);
    expect(key(row, ' ').defaultPrevented).toBe(true);
    key(row, 'a');
    expect(onToggle).toHaveBeenCalledTimes(3);

    const inside = $('.card-drawer button')!;
    inside.click();
    key(inside, ' ');
    expect(onToggle).toHaveBeenCalledTimes(3);
  });

  it('stays open when a drawer control removes itself on its own click', () => {
    const onToggle = vi.fn();
    card({ canExpand: true, drawer: true, expanded: true, onToggle });
    const inside = $('.card-drawer button')!;
    inside.addEventListener('click', () => inside.remove());
    inside.click();
    expect(onToggle).not.toHaveBeenCalled();
  });

  it.each([
    ['canExpand without drawer content', { canExpand: true, drawer: false }],
    ['drawer content without canExpand', { canExpand: false, drawer: true }],
  ])('is inert with %s', (_case, props) => {
    const onToggle = vi.fn();
    card({ ...props, onToggle });
    expect($('.card-caret')).toBeNull();
    expect($('.card-row')!.hasAttribute('role')).toBe(false);
    $('.card')!.click();
    key($('.card-row')!, 'Enter');
    expect(onToggle).not.toHaveBeenCalled();
  });

  it('cascades its entrance by 70 ms per position and keeps a closed drawer out of reach', () => {
    card({ canExpand: true, drawer: true, expanded: false });
    expect($('.card')!.style.animationDelay).toBe('210ms');
    expect($('.card-drawer')!.hasAttribute('inert')).toBe(true);
  });
});

describe('StatePill', () => {
  it.each<[CheckState | 'other', string, string, string | null]>([
    ['checking', 'Checking', 'checking', '.pill-spinner'],
    ['idle', 'Waiting', 'idle', null],
    ['untested', 'Test', 'info', null],
    ['skipped', 'Skipped', 'idle', null],
    ['warn', 'Heads up', 'warn', '.state-glyph'],
    ['fail', 'Fix', 'fail', '.state-glyph'],
    ['needs-permission', 'Allow', 'fail', '.state-glyph'],
    ['pass', 'Good', 'pass', '.state-glyph'],
    ['other', 'Good', 'pass', '.state-glyph'],
  ])('%s reads “%s”', (state, text, look, glyph) => {
    show(<StatePill state={state as CheckState} />);
    expect($('.pill-text')!.textContent).toBe(text);
    expect($('.pill')!.dataset.look).toBe(look);
    if (glyph === null) expect($('svg, .pill-spinner')).toBeNull();
    else expect($(glyph)).not.toBeNull();
  });
});

describe('HeroRing', () => {
  it('derives its geometry from the side length', () => {
    const g = ringGeometry(46);
    expect(g.w).toBeCloseTo(2.392, 6);
    expect(g.r).toBeCloseTo(18.608, 6);
    expect(g.check[0]![0]).toBeCloseTo(23 - 0.42 * 18.608, 6);
    expect(g.check[2]![1]).toBeCloseTo(23 - 0.3 * 18.608, 6);
  });

  const covered = () => {
    const arc = $<SVGCircleElement>('.hero-arc')!;
    const L = Number(arc.getAttribute('stroke-dasharray')!.split(' ')[0]);
    return (L - Number(arc.getAttribute('stroke-dashoffset'))) / L;
  };

  it.each([
    ['checking', 0, 0, '.hero-dot'],
    ['checking', 0.6, 0.6, '.hero-dot'],
    ['notready', 0.1, 0.82, '.hero-bar'],
    ['ready', 0, 1, '.hero-check'],
    ['notes', 0.3, 1, '.hero-check'],
  ] as const)('%s with progress %f covers %f of the ring', (phase, progress, fraction, mark) => {
    show(<HeroRing phase={phase} progress={progress} size={46} />);
    expect(covered()).toBeCloseTo(fraction, 6);
    expect($('.hero-dot, .hero-bar, .hero-check')).toBe($(mark));
  });

  it('shows only the track and the breathing dot while checking from zero', () => {
    show(<HeroRing />);
    expect($('.hero-arc')!.getAttribute('visibility')).toBe('hidden');
    expect($('svg')!.getAttribute('width')).toBe('132');
  });
});

describe('DeviceSelect', () => {
  it('says so when there are no devices', () => {
    show(<DeviceSelect devices={[]} value={undefined} onChange={() => undefined} />);
    expect(root.textContent).toBe('No devices');
    expect($('select')).toBeNull();
  });

  it('shows the chosen device, the first when the choice is not listed, and reports picks', () => {
    const onChange = vi.fn();
    const devices = [
      { id: 'a', label: 'Built-in' },
      { id: 'b', label: 'USB' },
    ];
    show(<DeviceSelect devices={devices} value="b" onChange={onChange} />);
    const select = $<HTMLSelectElement>('select')!;
    expect(select.value).toBe('b');
    select.value = 'a';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    expect(onChange).toHaveBeenCalledWith('a');

    show(<DeviceSelect devices={devices} value="gone" onChange={onChange} />);
    expect($<HTMLSelectElement>('select')!.value).toBe('a');
  });
});
