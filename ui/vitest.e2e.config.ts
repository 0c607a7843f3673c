import { defineConfig } from 'vitest/config';

// Page end-to-end tests: headless Debian Chromium driven by playwright-core
// against the production build in ui/dist.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['../tests/e2e/**/*.e2e.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Two files at a time: most of a test is spent waiting on the checks'
    // own clocks, not on the processor.
    fileParallelism: true,
    maxWorkers: 2,
  },
});
