import type { NetInterface } from '../bridge/nativeBridge';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { measureNetwork, networkOutcome, summariseSamples, timedRequest } from './network';
import { PROBE_ENDPOINTS } from './networkEndpoints';

describe('network samples and outcome', () => {
  const wifi: NetInterface = { kind: 'wifi', label: 'Wi-Fi' };
  const ethernet: NetInterface = { kind: 'ethernet', label: 'Ethernet' };
  const vpn: NetInterface = { kind: 'vpn', label: 'utun3' };
  const unnamed: NetInterface = { kind: 'other', label: '' };
  const probeOffline: NetInterface = { kind: 'offline', label: 'Offline' };

  it.each([
    {
      samples: [70, 40, 60, 50],
      link: wifi,
      latency: 55,
      jitter: 11,
      state: 'pass',
      detail: 'Wi-Fi · 55 ms · solid',
    },
    {
      samples: [100, 400],
      link: ethernet,
      latency: 250,
      jitter: 150,
      state: 'warn',
      detail: 'Ethernet · 250 ms · 150 ms jitter, a little jumpy',
    },
    { samples: [30], link: wifi, latency: 30, jitter: 0, state: 'pass', detail: 'Wi-Fi · 30 ms · solid' },
    // Limits are strict: exactly 150 ms and 100 ms jitter still pass.
    {
      samples: [50, 150, 250],
      link: wifi,
      latency: 150,
      jitter: 82,
      state: 'pass',
      detail: 'Wi-Fi · 150 ms · solid',
    },
    {
      samples: [0, 200],
      link: wifi,
      latency: 100,
      jitter: 100,
      state: 'pass',
      detail: 'Wi-Fi · 100 ms · solid',
    },
    // The rounded median is compared: 150.5 becomes 151 and is jumpy.
    {
      samples: [150, 151],
      link: wifi,
      latency: 151,
      jitter: 1,
      state: 'warn',
      detail: 'Wi-Fi · 151 ms · 1 ms jitter, a little jumpy',
    },
    {
      samples: [38, 42],
      link: vpn,
      latency: 40,
      jitter: 2,
      state: 'warn',
      detail: 'On VPN · 40 ms. Calls might lag a touch.',
    },
    {
      samples: [100, 400],
      link: vpn,
      latency: 250,
      jitter: 150,
      state: 'warn',
      detail: 'On VPN · 250 ms · 150 ms jitter, a bit jumpy',
    },
    {
      samples: [20],
      link: unnamed,
      latency: 20,
      jitter: 0,
      state: 'pass',
      detail: 'Network · 20 ms · solid',
    },
    // The probe's "offline" is only a name: reachability comes from the requests.
    {
      samples: [20, 30],
      link: probeOffline,
      latency: 25,
      jitter: 5,
      state: 'pass',
      detail: 'Offline · 25 ms · solid',
    },
  ])('$samples over $link.kind → $detail', ({ samples, link, latency, jitter, state, detail }) => {
    const summary = summariseSamples(samples);
    expect(summary).toEqual({ latencyMs: latency, jitterMs: jitter });
    expect(networkOutcome({ online: true, ...summary }, link)).toEqual({ state, detail });
  });

  it('judges an offline browser and a stalled series without the link', () => {
    expect(networkOutcome({ online: false, latencyMs: null, jitterMs: null }, vpn)).toEqual({
      state: 'fail',
      detail: 'Offline. No signal here.',
    });
    expect(networkOutcome({ online: true, latencyMs: null, jitterMs: null }, wifi)).toEqual({
      state: 'warn',
      detail: 'Connected, but the test pings stalled. Could be a weak link.',
    });
  });
});

describe('timedRequest', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['https://example.test/generate_204', /^https:\/\/example\.test\/generate_204\?_=\d+(\.\d+)?$/],
    ['https://example.test/trace?x=1', /^https:\/\/example\.test\/trace\?x=1&_=\d+(\.\d+)?$/],
  ])('busts caches on %s', async (endpoint, expected) => {
    const fetchSpy = vi.fn(async (_url: string, _init: RequestInit) => new Response(null, { status: 204 }));
    vi.stubGlobal('fetch', fetchSpy);
    const signal = new AbortController().signal;
    await timedRequest(endpoint, signal);
    const [url, init] = fetchSpy.mock.calls[0]!;
    expect(url).toMatch(expected);
    expect(init).toEqual({ method: 'GET', mode: 'no-cors', cache: 'no-store', signal });
  });
});

/**
 * A scripted network: each request to the endpoints takes the next entry's
 * delay on the fake clock and then answers, or fails with a network error.
 */
function scriptFetch(script: Array<{ delay: number; fail?: boolean }>) {
  const requested: string[] = [];
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
    requested.push(url);
    const step = script[requested.length - 1] ?? { delay: 10_000 };
    return new Promise<Response>((resolve, reject) => {
      const signal = init.signal!;
      const timer = setTimeout(() => {
        if (step.fail) reject(new TypeError('Failed to fetch'));
        else resolve(new Response(null, { status: 204 }));
      }, step.delay);
      signal.addEventListener('abort', () => {
        clearTimeout(timer);
        reject(new DOMException('The operation was aborted.', 'AbortError'));
      });
    });
  });
  return requested;
}

function setOnline(online: boolean) {
  vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);
}

/**
 * A link with real connections: the first request to a host pays `setupMs`
 * (name lookup, TCP and TLS) on top of the round trip, later ones reuse the
 * open connection. `rtt` gives each request's round trip in turn.
 */
function connectionFetch(setupMs: number, rtt: (request: number) => number) {
  const open = new Set<string>();
  let requests = 0;
  vi.stubGlobal('fetch', (url: string) => {
    const host = new URL(url).host;
    const delay = rtt(requests++) + (open.has(host) ? 0 : setupMs);
    open.add(host);
    return new Promise<Response>((resolve) =>
      setTimeout(() => resolve(new Response(null, { status: 204 })), delay),
    );
  });
}

const WARM = { delay: 10 };

describe('measureNetwork', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    setOnline(true);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  async function measure() {
    const pending = measureNetwork();
    await vi.runAllTimersAsync();
    return pending;
  }

  it('keeps connection set-up out of the samples: a steady link with slow set-up reads solid', async () => {
    connectionFetch(160, () => 80);
    const measurement = await measure();
    expect(measurement).toEqual({ online: true, latencyMs: 80, jitterMs: 0 });
    expect(networkOutcome(measurement, { kind: 'wifi', label: 'Wi-Fi' })).toEqual({
      state: 'pass',
      detail: 'Wi-Fi · 80 ms · solid',
    });
  });

  it('warms both endpoints up at once, then times four sequential requests, alternating them', async () => {
    const requested = scriptFetch([WARM, WARM, { delay: 40 }, { delay: 70 }, { delay: 50 }, { delay: 60 }]);
    expect(await measure()).toEqual({ online: true, latencyMs: 55, jitterMs: 11 });
    expect(requested.map((url) => url.split('?')[0])).toEqual([
      ...PROBE_ENDPOINTS,
      ...PROBE_ENDPOINTS,
      ...PROBE_ENDPOINTS,
    ]);
  });

  it('times only the endpoints that answered the warm-up', async () => {
    const requested = scriptFetch([
      { delay: 0, fail: true },
      WARM,
      { delay: 30 },
      { delay: 30 },
      { delay: 30 },
      { delay: 30 },
    ]);
    expect(await measure()).toEqual({ online: true, latencyMs: 30, jitterMs: 0 });
    expect(requested.slice(2).map((url) => url.split('?')[0])).toEqual(Array(4).fill(PROBE_ENDPOINTS[1]));
  });

  it('gives the warm-up at most 1 s, then times both endpoints with the full budget', async () => {
    const requested = scriptFetch([{ delay: 5000 }, { delay: 5000 }, { delay: 300 }, { delay: 300 }]);
    const started = performance.now();
    expect(await measure()).toEqual({ online: true, latencyMs: 300, jitterMs: 0 });
    expect(requested.slice(2).map((url) => url.split('?')[0])).toEqual([
      ...PROBE_ENDPOINTS,
      PROBE_ENDPOINTS[0],
    ]);
    expect(performance.now() - started).toBe(1000 + 1500);
  });

  it('skips a request that fails before the budget is spent', async () => {
    const requested = scriptFetch([
      WARM,
      WARM,
      { delay: 0, fail: true },
      { delay: 30 },
      { delay: 30 },
      { delay: 60 },
    ]);
    expect(await measure()).toEqual({ online: true, latencyMs: 30, jitterMs: 14 });
    expect(requested).toHaveLength(6);
  });

  it('stops at the budget and judges the one sample that arrived', async () => {
    const requested = scriptFetch([WARM, WARM, { delay: 80 }, { delay: 5000 }]);
    const started = performance.now();
    expect(await measure()).toEqual({ online: true, latencyMs: 80, jitterMs: 0 });
    expect(requested).toHaveLength(4);
    expect(performance.now() - started).toBe(10 + 1500);
  });

  it('reports offline at once without a request', async () => {
    setOnline(false);
    const requested = scriptFetch([]);
    expect(await measureNetwork()).toEqual({ online: false, latencyMs: null, jitterMs: null });
    expect(requested).toHaveLength(0);
  });

  it.each([
    [true, { online: true, latencyMs: null, jitterMs: null }],
    [false, { online: false, latencyMs: null, jitterMs: null }],
  ])('with no sample asks the browser again (online afterwards: %s)', async (onlineAfter, expected) => {
    scriptFetch([]);
    const pending = measureNetwork();
    setOnline(onlineAfter);
    await vi.runAllTimersAsync();
    expect(await pending).toEqual(expected);
  });
});
