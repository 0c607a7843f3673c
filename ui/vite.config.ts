import { readFileSync } from 'node:fs';
import { defineConfig, type Plugin } from 'vite';
import { PROBE_ENDPOINTS } from './checks/networkEndpoints.ts';

// The program's version has one source, VERSION at the top of the source
// tree; the native build reads the same file.
const version = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();

// What the built page may load and run: its own files only, no inline
// script, no plugin, no form; media from the camera, the microphone and its
// own recordings; requests only to the network check's endpoints. The dev
// server goes without it (its client injects styles and a socket).
const CONTENT_SECURITY_POLICY = [
  "default-src 'none'",
  "script-src 'self'",
  "style-src 'self'",
  "font-src 'self'",
  "img-src 'self' data:",
  "media-src 'self' blob: mediastream:",
  `connect-src 'self' ${PROBE_ENDPOINTS.map((endpoint) => new URL(endpoint).origin).join(' ')}`,
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

function contentSecurityPolicy(): Plugin {
  return {
    name: 'okaylight-content-security-policy',
    apply: 'build',
    transformIndexHtml: () => [
      {
        tag: 'meta',
        attrs: { 'http-equiv': 'Content-Security-Policy', content: CONTENT_SECURITY_POLICY },
        injectTo: 'head',
      },
    ],
  };
}

// The page is embedded in the native binary and served from
// okaylight://localhost/, so asset URLs are absolute from the root.
// Files in assets/public (the two promotion images) land at the root of dist.
export default defineConfig({
  base: '/',
  plugins: [contentSecurityPolicy()],
  publicDir: 'assets/public',
  define: {
    __OKAYLIGHT_VERSION__: JSON.stringify(version),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // One script and one style sheet: the native side embeds them by name.
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
  },
});
