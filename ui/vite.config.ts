import { defineConfig } from 'vite';

// The page is embedded in the native binary and served from
// okaylight://localhost/, so asset URLs are absolute from the root.
// Files in assets/public (the two promotion images) land at the root of dist.
export default defineConfig({
  base: '/',
  publicDir: 'assets/public',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // One script and one style sheet: the native side embeds them by name.
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
  },
});
