// A check that opens a camera or microphone, held back while the window came
// up by itself before a call: a device that switches itself on is not
// acceptable, so such a check starts only when the user asks for it.

import { heldRecord, type CheckId } from '../model/checks';
import type { Check } from '../model/controller';

/**
 * `check` as it runs now, except while `deviceChecksHeld` is set: then it
 * lets go of anything it holds and publishes `id`'s waiting record (none
 * for the permission gate, which publishes no record of its own).
 */
export function heldUntilAsked(check: Check, id: CheckId | null): Check {
  const waiting = id === null ? null : heldRecord(id);
  return {
    ...check,
    restartKeys: (s) => [...check.restartKeys(s), s.deviceChecksHeld],
    run(mark, store) {
      if (!store.getState().deviceChecksHeld) return check.run(mark, store);
      check.release?.();
      if (waiting) store.getState().setResult(waiting);
    },
  };
}
