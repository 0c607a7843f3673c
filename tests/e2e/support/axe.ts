// axe-core run inside the page: the serious and critical rule violations of
// what the page shows now, each named with the elements it was found on.

import axe from 'axe-core';
import type { Page } from 'playwright-core';

interface Violation {
  id: string;
  impact?: string | null;
  help: string;
  nodes: { target: unknown[]; failureSummary?: string }[];
}

/** Lines such as "color-contrast (serious): … at .pill[data-look=pass]"; none when the page passes. */
export async function seriousViolations(page: Page): Promise<string[]> {
  const present = await page.evaluate(() => 'axe' in window);
  // Evaluated, not added as a script element: the page's content policy
  // refuses inline scripts, as it should.
  if (!present) await page.evaluate(axe.source);
  const violations = await page.evaluate(async () => {
    const engine = (
      window as unknown as {
        axe: { run: (context: Document, options: object) => Promise<{ violations: Violation[] }> };
      }
    ).axe;
    const result = await engine.run(document, { resultTypes: ['violations'] });
    return result.violations;
  });
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .flatMap((v) =>
      v.nodes.map(
        (n) => `${v.id} (${v.impact}): ${v.help} at ${n.target.join(' ')}: ${n.failureSummary ?? ''}`,
      ),
    );
}
