import { useEffect, useState } from 'preact/hooks';
import type { Shown } from '../checks/shown';

/** The current value of something a check shows; the component re-renders when it changes. */
export function useShown<T>(shown: Shown<T>): T {
  const [, setValue] = useState(shown.current);
  useEffect(() => {
    setValue(shown.current); // a change may have landed between render and subscription
    return shown.subscribe(setValue);
  }, [shown]);
  return shown.current;
}
