import type { NetInterface } from '../bridge/nativeBridge';
import { PROBE_ENDPOINTS } from './networkEndpoints';

/** Requests in one measurement, made one after the other. */
export const REQUESTS_PER_MEASUREMENT = 4;
/** One budget for the whole measured series, not per request. */
export const MEASUREMENT_BUDGET_MS = 1500;
/** Cap of the warm-up before the series: one unmeasured request per endpoint, side by side. */
export const WARM_UP_BUDGET_MS = 1000;
export const LATENCY_LIMIT_MS = 150;
export const JITTER_LIMIT_MS = 100;

export interface NetworkMeasurement {
  online: boolean;
  /** Median request time, rounded; null when no request completed. */
  latencyMs: number | null;
  /** Population standard deviation of the request times, rounded. */
  jitterMs: number | null;
}

export interface NetworkOutcome {
  state: 'pass' | 'warn' | 'fail';
  detail: string;
}

/**
 * Times one GET to `endpoint`. The query value defeats every cache on the
 * way; the response is opaque (no-cors), so any HTTP answer counts.
 * Rejects on a network error or when `signal` aborts.
 */
export async function timedRequest(endpoint: string, signal: AbortSignal): Promise<number> {
  const separator = endpoint.includes('?') ? '&' : '?';
  const address = `${endpoint}${separator}_=${performance.now()}`;
  const start = performance.now();
  await fetch(address, { method: 'GET', mode: 'no-cors', cache: 'no-store', signal });
  return performance.now() - start;
}

/** Median and population standard deviation, rounded to whole ms. */
export function summariseSamples(samples: readonly number[]): { latencyMs: number; jitterMs: number } {
  const n = samples.length;
  if (n === 0) throw new RangeError('summariseSamples needs at least one sample');
  const sorted = [...samples].sort((a, b) => a - b);
  const mid = Math.floor(n / 2);
  const median = n % 2 === 1 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
  const mean = samples.reduce((sum, s) => sum + s, 0) / n;
  const jitter = n > 1 ? Math.sqrt(samples.reduce((sum, s) => sum + (s - mean) ** 2, 0) / n) : 0;
  return { latencyMs: Math.round(median), jitterMs: Math.round(jitter) };
}

/**
 * The first request to a host also pays for the name lookup and the TCP and
 * TLS handshakes, several round trips that a call's already open connection
 * never pays again. One unmeasured request per endpoint, both at once, opens
 * the connections that the measured requests then reuse. Resolves with the
 * endpoints that answered in time.
 */
async function warmUp(): Promise<readonly string[]> {
  const budget = new AbortController();
  const timer = setTimeout(() => budget.abort(), WARM_UP_BUDGET_MS);
  try {
    const answers = await Promise.allSettled(
      PROBE_ENDPOINTS.map((endpoint) => timedRequest(endpoint, budget.signal)),
    );
    return PROBE_ENDPOINTS.filter((_, i) => answers[i]?.status === 'fulfilled');
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Warms both endpoints up, then times up to four requests against the warm
 * ones in turn (both endpoints when neither answered the warm-up). Never
 * rejects: a request that fails on its own is skipped, the budget running
 * out ends the series, and whatever arrived by then is judged.
 */
export async function measureNetwork(): Promise<NetworkMeasurement> {
  if (!navigator.onLine) return { online: false, latencyMs: null, jitterMs: null };

  const warm = await warmUp();
  const endpoints = warm.length > 0 ? warm : PROBE_ENDPOINTS;
  const budget = new AbortController();
  const timer = setTimeout(() => budget.abort(), MEASUREMENT_BUDGET_MS);
  const samples: number[] = [];
  try {
    for (let i = 0; i < REQUESTS_PER_MEASUREMENT; i++) {
      const endpoint = endpoints[i % endpoints.length]!;
      try {
        samples.push(await timedRequest(endpoint, budget.signal));
      } catch {
        if (budget.signal.aborted) break;
      }
    }
  } finally {
    clearTimeout(timer);
  }

  // Nothing came back: the browser may have noticed in the meantime that
  // it lost its link, which is a plainer answer than "stalled".
  if (samples.length === 0) return { online: navigator.onLine, latencyMs: null, jitterMs: null };
  return { online: true, ...summariseSamples(samples) };
}

/** Turns a measurement and the probe's link into the card's verdict and line. */
export function networkOutcome(measurement: NetworkMeasurement, link: NetInterface): NetworkOutcome {
  const { online, latencyMs: latency, jitterMs: jitter } = measurement;
  if (!online) return { state: 'fail', detail: 'Offline. No signal here.' };
  if (latency === null || jitter === null) {
    return { state: 'warn', detail: 'Connected, but the test pings stalled. Could be a weak link.' };
  }
  const jumpy = latency > LATENCY_LIMIT_MS || jitter > JITTER_LIMIT_MS;
  if (link.kind === 'vpn') {
    return jumpy
      ? { state: 'warn', detail: `On VPN · ${latency} ms · ${jitter} ms jitter, a bit jumpy` }
      : { state: 'warn', detail: `On VPN · ${latency} ms. Calls might lag a touch.` };
  }
  const name = link.label === '' ? 'Network' : link.label;
  return jumpy
    ? { state: 'warn', detail: `${name} · ${latency} ms · ${jitter} ms jitter, a little jumpy` }
    : { state: 'pass', detail: `${name} · ${latency} ms · solid` };
}
