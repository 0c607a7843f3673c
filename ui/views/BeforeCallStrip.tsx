import { useEffect, useReducer } from 'preact/hooks';
import { resumePausedMedia } from '../checks/quietMoments';
import { callLine, imminentCall } from '../model/calls';
import { useAppStore, useAppStoreApi } from '../model/store';
import './BeforeCallStrip.css';

/** How often the named call is looked at again: it goes once it has ended, another comes within its lead time. */
const RECHECK_MS = 30_000;

/** The call the window is about, named with its start; none when no call is near. */
function CallLine() {
  const [, tick] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const timer = setInterval(tick, RECHECK_MS);
    return () => clearInterval(timer);
  }, []);
  const call = useAppStore((s) => imminentCall(s, Date.now()));
  if (!call) return null;
  return (
    <p class="bc-call">
      <span class="bc-call-dot" aria-hidden="true" />
      {callLine(call)}
    </p>
  );
}

/**
 * Above the cards: the call the window is about, the held device checks'
 * "Check everything", and what was made quiet (with the offer to resume the
 * players paused for it).
 */
export function BeforeCallStrip() {
  const store = useAppStoreApi();
  const held = useAppStore((s) => s.deviceChecksHeld);
  const resumeOffered = useAppStore((s) => s.resumeOffered);
  const focusHeld = useAppStore((s) => s.focusHeld);
  const checkEverything = useAppStore((s) => s.checkEverything);
  return (
    <div class="bc-strip">
      <CallLine />
      {held && (
        <div class="bc-held">
          <p class="bc-note">Camera and mic stay off until you ask.</p>
          <button type="button" class="btn btn-accent btn-small" onClick={checkEverything}>
            Check everything
          </button>
        </div>
      )}
      {(resumeOffered || focusHeld) && (
        <div class="bc-quiet">
          <p class="bc-note">
            {[resumeOffered && 'Music and videos are paused.', focusHeld && 'Do Not Disturb is on.']
              .filter(Boolean)
              .join(' ')}
          </p>
          {resumeOffered && (
            <button type="button" class="bc-link" onClick={() => resumePausedMedia(store)}>
              Resume
            </button>
          )}
        </div>
      )}
    </div>
  );
}
