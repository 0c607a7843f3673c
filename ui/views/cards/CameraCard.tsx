import type { CameraCheck, PreviewFlags } from '../../checks/cameraController';
import { useAppStore } from '../../model/store';
import { useShown } from '../useShown';
import { DeviceCheckCard } from '../elements/DeviceCheckCard';
import { DeviceSelect } from '../elements/DeviceSelect';
import './CameraCard.css';

export interface CameraCardProps {
  camera: CameraCheck;
  index: number;
  expanded?: boolean;
  onToggle?: () => void;
}

function PreviewOverlay({ flags, checking }: { flags: PreviewFlags; checking: boolean }) {
  if (!flags.live) {
    return (
      <span class="cam-overlay cam-overlay-idle">{checking ? 'Warming up the lens…' : 'No preview'}</span>
    );
  }
  if (flags.covered) return <span class="cam-overlay cam-overlay-covered">Lens covered?</span>;
  return (
    <span class="cam-tag">
      <span class="cam-live-dot" aria-hidden="true" />
      Live preview
    </span>
  );
}

export function CameraCard({ camera, index, expanded = false, onToggle }: CameraCardProps) {
  const record = useAppStore((s) => s.results.camera);
  const camPerm = useAppStore((s) => s.camPerm);
  const cameras = useAppStore((s) => s.cameras);
  const selected = useAppStore((s) => s.settings.defaultDevices.camera);
  const selectDevice = useAppStore((s) => s.selectDevice);

  const flags = useShown(camera.flags);

  return (
    <DeviceCheckCard
      icon="camera"
      title="Camera"
      result={record}
      index={index}
      expanded={expanded}
      onToggle={onToggle}
      denied={
        camPerm === 'denied'
          ? { text: "Turn on camera access and you'll see yourself here.", pane: 'camera' }
          : undefined
      }
    >
      {/* Always present, also while the drawer is closed: the sampling reads
          from it. Hidden then, so that no frame is painted for nobody. */}
      <div class="cam-preview" data-live={flags.live ? '' : undefined}>
        <video
          ref={camera.bindPreview}
          class="cam-video"
          style={expanded ? undefined : { visibility: 'hidden' }}
          muted
          playsInline
          autoplay
          aria-label="Camera preview"
        />
        <PreviewOverlay flags={flags} checking={record.state === 'checking'} />
      </div>
      <div class="device-row">
        <span class="cam-row-label">Camera</span>
        <DeviceSelect
          label="Camera"
          devices={cameras}
          value={selected}
          onChange={(id) => selectDevice('camera', id)}
        />
      </div>
    </DeviceCheckCard>
  );
}
