# A small WebDriver client for the real program: WebKitWebDriver starts the
# program with --automation and drives the page in its window. Needs
# common.sh, curl and jq.

# wd_start BINARY ARG...: starts the driver and a session whose browser is
# the program; sets `wd_url`, `wd_session`, `wd_driver_pid` and `app_pid`.
wd_start() {
  _binary=$1; shift
  _args=$(jq -cn '$ARGS.positional' --args -- --automation "$@")
  wd_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  WebKitWebDriver --port="$wd_port" >>"$work/driver.log" 2>&1 &
  wd_driver_pid=$!
  wd_url="http://127.0.0.1:$wd_port"
  wait_for 10 curl -sf -m 2 "$wd_url/status" || fail "WebKitWebDriver did not start"
  wd_session=$(jq -cn --arg b "$_binary" --argjson a "$_args" \
      '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $b, args: $a}}}}' |
    curl -sf -m 60 -X POST "$wd_url/session" -H 'Content-Type: application/json' -d @- |
    jq -r .value.sessionId)
  [ -n "$wd_session" ] && [ "$wd_session" != null ] || fail "no WebDriver session for $_binary"
  app_pid=$(pgrep -P "$wd_driver_pid" | head -n 1)
  [ -n "$app_pid" ] || fail "the program did not start"
}

# wd_stop: ends the driver (and with it the program, if still running).
wd_stop() {
  [ -n "${wd_driver_pid:-}" ] || return 0
  [ -z "${app_pid:-}" ] || kill "$app_pid" 2>/dev/null || true
  kill "$wd_driver_pid" 2>/dev/null || true
  wait "$wd_driver_pid" 2>/dev/null || true
  wd_driver_pid=""
  app_pid=""
}

# wd_post PATH: one WebDriver command without parameters; prints its `value`.
wd_post() {
  curl -sf -m 30 -X POST "$wd_url/session/$wd_session$1" -H 'Content-Type: application/json' -d '{}' |
    jq -c .value
}

# wd_script JS: runs JS in the page (it calls `done` with its result) and
# prints the result as JSON.
wd_script() {
  jq -n --arg s "const done = arguments[arguments.length - 1]; $1" '{script: $s, args: []}' |
    curl -sf -m 30 -X POST "$wd_url/session/$wd_session/execute/async" -H 'Content-Type: application/json' -d @- |
    jq -c .value
}

# wd_call CMD ARGS: calls the native side over the wire protocol as the page
# does (ARGS a JavaScript expression); prints {"ok": answer} or {"error": text}.
wd_call() {
  wd_script "window.webkit.messageHandlers.okaylight.postMessage({cmd: '$1', args: $2}).then((v) => done({ok: v}), (e) => done({error: String(e && e.message || e)}));"
}

# wd_record_events: from now on the page keeps every event from the native
# side, [name, payload], in window.__testEvents (and still hands it on).
wd_record_events() {
  wd_script "const hub = window.__okaylight || (window.__okaylight = {emit() {}}); const original = hub.emit; window.__testEvents = []; hub.emit = (name, payload) => { window.__testEvents.push([name, payload]); return original.call(hub, name, payload); }; done(true);" >/dev/null
}

# wd_find XPATH: prints the id of the first element the path finds, or fails.
wd_find() {
  jq -cn --arg x "$1" '{using: "xpath", value: $x}' |
    curl -sf -m 10 -X POST "$wd_url/session/$wd_session/element" -H 'Content-Type: application/json' -d @- |
    jq -er '.value | to_entries[0].value'
}

# wd_shows XPATH: the element exists and, scrolled into the window's view,
# is on top at its centre: what the user sees, and where a click lands.
# (WebDriver's own "displayed" misses elements whose ancestors once faded in,
# and its click goes to whatever covers the element.)
wd_shows() {
  _xpath=$(jq -cn --arg x "$1" '$x')
  [ "$(wd_script "const el = document.evaluate($_xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    if (el) el.scrollIntoView({block: 'nearest'});
    const r = el ? el.getBoundingClientRect() : null;
    const hit = r ? document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) : null;
    done(hit !== null && (hit === el || el.contains(hit)));")" = true ]
}

# wd_click XPATH: clicks the element once nothing covers it; fails after 10 s.
wd_click() {
  wait_for 10 wd_shows "$1" || fail "nothing to click at $1, or it stays covered"
  wd_post "/element/$(wd_find "$1")/click" >/dev/null || fail "the click on $1 failed"
}

# wd_button TEXT: the XPath of an enabled button with that text or label.
wd_button() {
  echo "//button[(normalize-space()='$1' or @aria-label='$1') and not(@disabled)]"
}
