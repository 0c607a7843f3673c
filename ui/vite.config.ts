import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';

// The program's version has one source, VERSION at the top of the source
// tree; the native build reads the same file.
const version = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();

// The page is embedded in the native binary and served from
// okaylight://localhost/, so asset URLs are absolute from the root.
// Files in assets/public (the two promotion images) land at the root of dist.
export default defineConfig({
  base: '/',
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
