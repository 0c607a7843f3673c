// The two public endpoints the network check times, used alternately.
// They belong to two different providers so that one provider's outage or
// slow edge does not decide the whole measurement on its own.
export const PROBE_ENDPOINTS: readonly [string, string] = [
  // Connectivity check: answers with an empty 204.
  'https://connectivitycheck.gstatic.com/generate_204',
  // CDN trace: answers with a few lines of plain text.
  'https://www.cloudflare.com/cdn-cgi/trace',
];
