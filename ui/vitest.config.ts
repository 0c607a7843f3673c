import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config';

// The page's own build settings (its defines among them), plus the unit tests.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: 'happy-dom',
      include: ['{model,checks,views,bridge}/**/*.test.{ts,tsx}'],
    },
  }),
);
