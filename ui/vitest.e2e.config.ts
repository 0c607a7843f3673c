import { defineConfig } from 'vitest/config';

// Page end-to-end tests: headless Debian Chromium driven by playwright-core
// against the production build in ui/dist.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['../tests/e2e/**/*.e2e.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Two files at a time. The two cores bound the suite: four ended it
    // only 11 s sooner (164 s against 175 s) while every file took 1.5 to 2
    // times as long, which stretches checks whose verdicts run on real clocks.
    fileParallelism: true,
    maxWorkers: 2,
  },
});
