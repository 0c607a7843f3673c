import type { DeviceEntry } from '../../model/devices';
import './elements.css';

export interface DeviceSelectProps {
  devices: readonly DeviceEntry[];
  value: string | undefined;
  onChange: (id: string) => void;
  /** Accessible name of the selector, such as "Camera". */
  label?: string;
}

export function DeviceSelect({ devices, value, onChange, label }: DeviceSelectProps) {
  if (devices.length === 0) return <span class="device-none">No devices</span>;
  const shown = devices.some((d) => d.id === value) ? value : devices[0]?.id;
  return (
    <select
      class="device-select"
      aria-label={label}
      value={shown}
      onChange={(e) => onChange(e.currentTarget.value)}
    >
      {devices.map((d, i) => (
        <option key={i} value={d.id}>
          {d.label}
        </option>
      ))}
    </select>
  );
}
