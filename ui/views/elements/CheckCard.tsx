import { toChildArray, type ComponentChildren } from 'preact';
import { useId, useRef } from 'preact/hooks';
import type { CheckState } from '../../model/checks';
import { ChevronDownGlyph } from './glyphs';
import { LineIcon, type LineIconName } from './LineIcon';
import { StatePill } from './StatePill';
import './elements.css';

/** Cards enter one after another, this far apart. */
export const CARD_CASCADE_MS = 70;

export interface CheckCardProps {
  icon: LineIconName;
  title: string;
  value: string;
  state: CheckState;
  index?: number;
  canExpand?: boolean;
  expanded?: boolean;
  onToggle?: () => void;
  /** Shown before the state pill (a measured level, signal bars). */
  right?: ComponentChildren;
  /** The drawer's content. */
  children?: ComponentChildren;
}

export function CheckCard({
  icon,
  title,
  value,
  state,
  index = 0,
  canExpand = false,
  expanded = false,
  onToggle,
  right,
  children,
}: CheckCardProps) {
  const hasDrawer = toChildArray(children).length > 0;
  const expandable = canExpand && hasDrawer;
  const open = expandable && expanded;
  const drawerClick = useRef<Event | null>(null);
  const drawerId = useId();

  const onClick = (e: MouseEvent) => {
    if (!expandable) return;
    // The drawer holds its own controls; using them never folds the card.
    // The drawer marks the clicks that pass through it: a control that
    // re-renders away on its own click is no longer inside the drawer by
    // the time the click reaches the card, but its click still passed it.
    if (drawerClick.current === e) return;
    onToggle?.();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (!expandable || e.target !== e.currentTarget) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onToggle?.();
    }
  };

  return (
    <div
      class="card"
      data-state={state}
      data-card={icon}
      data-expandable={expandable ? '' : undefined}
      data-expanded={open ? '' : undefined}
      style={{ animationDelay: `${index * CARD_CASCADE_MS}ms` }}
      onClick={onClick}
    >
      <div
        class="card-row"
        role={expandable ? 'button' : undefined}
        tabIndex={expandable ? 0 : undefined}
        aria-expanded={expandable ? open : undefined}
        aria-controls={expandable ? drawerId : undefined}
        onKeyDown={onKeyDown}
      >
        <span class="card-icon">
          <LineIcon name={icon} />
        </span>
        <span class="card-body">
          <span class="card-title">{title}</span>
          {/* Read apart: "Microphone. Heard you… Status: Good", not one run-on word. */}
          <span class="sr-only">. </span>
          <span class="card-value" title={value}>
            {value}
          </span>
        </span>
        <span class="card-right">
          {right}
          <span class="sr-only">. </span>
          <StatePill state={state} />
          {expandable && <ChevronDownGlyph size={16} class="card-caret" />}
        </span>
      </div>
      {hasDrawer && (
        <div
          class="card-drawer"
          id={drawerId}
          onClick={(e) => (drawerClick.current = e)}
          inert={!open}
          aria-hidden={!open}
        >
          <div class="card-drawer-inner">{children}</div>
        </div>
      )}
    </div>
  );
}
