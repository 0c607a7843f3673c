// What travels to the native core: one message per call, and the function
// that carries it (WebKit's handler, or the stand-in under `vite dev`).

export interface NativeMessage {
  readonly cmd: string;
  readonly args: Readonly<Record<string, unknown>>;
}

export type Transport = (message: NativeMessage) => Promise<unknown>;
