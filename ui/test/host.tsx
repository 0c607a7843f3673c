// Where view tests render: an element in the document, the view inside the
// app store's context, and a clean unmount afterwards.
//
//   host = attachHost();
//   renderWithStore(store, <MicCard index={1} />, host);
//   afterEach(() => detachHost(host));

import { render, type ComponentChildren } from 'preact';
import { act } from 'preact/test-utils';
import { AppStoreContext, type AppStore } from '../model/store';

/** A fresh element in the document to render into. */
export function attachHost(): HTMLElement {
  const host = document.createElement('div');
  document.body.append(host);
  return host;
}

/** Unmounts what `host` shows (its effects clean up) and takes it out of the document. */
export function detachHost(host: HTMLElement): void {
  act(() => render(null, host));
  host.remove();
}

/** Renders `view` into `host` with `store` as the app's store, effects included. */
export function renderWithStore(store: AppStore, view: ComponentChildren, host: HTMLElement): void {
  act(() => {
    render(<AppStoreContext.Provider value={store}>{view}</AppStoreContext.Provider>, host);
  });
}
