import { describe, expect, it } from 'vitest';
import { CHECK_IDS, CHECK_TITLES } from './checks';
import { keptPageOf } from './keptPage';

const records = (change: Record<string, unknown> = {}) =>
  Object.fromEntries(
    CHECK_IDS.map((id) => [id, { id, title: CHECK_TITLES[id], state: 'pass', detail: 'Fine.', ...change }]),
  );

describe('keptPageOf', () => {
  it('takes what a page kept, and refuses what no page of ours keeps', () => {
    const cases: { name: string; kept: Record<string, unknown> | null; usable: boolean }[] = [
      { name: 'nothing kept', kept: null, usable: false },
      {
        name: 'five records',
        kept: { results: records(), view: 'preflight', openCard: 'mic' },
        usable: true,
      },
      { name: 'no results', kept: { view: 'preflight' }, usable: false },
      { name: 'a record missing', kept: { results: { camera: records().camera } }, usable: false },
      { name: 'a state unknown', kept: { results: records({ state: 'great' }) }, usable: false },
      {
        name: 'a record under another id',
        kept: { results: { ...records(), mic: records().camera } },
        usable: false,
      },
      { name: 'a detail not a text', kept: { results: records({ detail: 3 }) }, usable: false },
    ];
    for (const c of cases) expect(keptPageOf(c.kept) !== null, c.name).toBe(c.usable);
  });

  it('an unknown view or card falls back to the preflight with every card closed', () => {
    const page = keptPageOf({ results: records(), view: 'onboarding', openCard: 'toaster' });
    expect(page?.view).toBe('preflight');
    expect(page?.openCard).toBeNull();
  });
});
