import type { ComponentChildren } from 'preact';
import type { CheckResult } from '../../model/checks';
import { AccessNote, type AccessNoteProps } from './AccessNote';
import { CheckCard } from './CheckCard';
import type { LineIconName } from './LineIcon';
import './elements.css';

export interface DeviceCheckCardProps {
  icon: LineIconName;
  title: string;
  result: CheckResult;
  index: number;
  expanded?: boolean;
  onToggle?: () => void;
  /** Set while access to the device is denied: the drawer then only says how to turn it on. */
  denied?: AccessNoteProps;
  /** The drawer's controls for the device. */
  children: ComponentChildren;
}

/** The card of a check on one of the user's devices (camera, microphone, speaker), with its drawer. */
export function DeviceCheckCard({
  icon,
  title,
  result,
  index,
  expanded = false,
  onToggle,
  denied,
  children,
}: DeviceCheckCardProps) {
  return (
    <CheckCard
      icon={icon}
      title={title}
      value={result.detail ?? 'Checking…'}
      state={result.state}
      index={index}
      canExpand
      expanded={expanded}
      onToggle={onToggle}
    >
      {denied ? <AccessNote {...denied} /> : <div class="device-drawer">{children}</div>}
    </CheckCard>
  );
}
