// The before-call slice: the calls the native core knows of, the one the
// window came up for, and what was made quiet for it (paused players to
// offer back, held notifications).

import type { Call, UpcomingCalls } from '../bridge/nativeBridge';
import type { BeforeCallActions, BeforeCallState, SliceTools } from './appState';

export function createBeforeCallSlice({ set, action }: SliceTools): BeforeCallState & BeforeCallActions {
  return {
    upcoming: { calls: [], calendars: [] },
    surfacedCall: null,
    resumeOffered: false,
    focusHeld: false,
    setUpcoming: action((upcoming: UpcomingCalls) => set({ upcoming })),
    setSurfacedCall: action((call: Call) => set({ surfacedCall: call })),
    setResumeOffered: action((resumeOffered: boolean) => set({ resumeOffered })),
    setFocusHeld: action((focusHeld: boolean) => set({ focusHeld })),
  };
}
