// Whether any check is listening to the microphone right now: the noise
// check and the microphone test each hold a claim from just before they open
// the microphone until they let it go, however their run ends.

export interface ListeningClaim {
  /** Ends the claim; later calls do nothing. */
  release(): void;
}

type Listener = (listening: boolean) => void;

let claims = 0;
const listeners = new Set<Listener>();

function tell(listening: boolean): void {
  for (const listener of [...listeners]) {
    try {
      listener(listening);
    } catch (error) {
      console.error('listening listener failed', error);
    }
  }
}

export function claimListening(): ListeningClaim {
  claims++;
  if (claims === 1) tell(true);
  let held = true;
  return {
    release() {
      if (!held) return;
      held = false;
      claims--;
      if (claims === 0) tell(false);
    },
  };
}

/** Hears when the first claim starts (true) and the last one ends (false). */
export function onListeningChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function isListening(): boolean {
  return claims > 0;
}
