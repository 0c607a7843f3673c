import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'happy-dom',
    passWithNoTests: true,
    include: ['{model,checks,views,bridge}/**/*.test.{ts,tsx}'],
  },
});
