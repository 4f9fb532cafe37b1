#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Ferrowave developers
# SPDX-License-Identifier: LicenseRef-Ferrowave
"""curl against the control server of a running device store on the simulated hardware, on a port the
system picks: the token from the discovery file, the state, commands heard at the speaker's meter, an
icon, the refusals, and the debug server beside it. One process drives every step (starting an
interpreter per step costs seconds on a busy machine); every request is curl's, and every wait is on a
condition, bounded.
  Tests/ControlHost/curl-test.py <ControlServerHost>"""
import concurrent.futures, json, os, shutil, socket, subprocess, sys, tempfile, time

host = sys.argv[1]
home = tempfile.mkdtemp()
log = open(os.path.join(home, "host.log"), "w")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


debug_port = free_port()
os.makedirs(os.path.join(home, "config"))
with open(os.path.join(home, "config/defaults.json"), "w") as f:
    json.dump({"debugServerEnabled": True}, f)
server = subprocess.Popen([host], stderr=log, env=dict(os.environ, FERROWAVE_HOME=home, FERROWAVE_CONTROL_PORT="0",
                                                     FERROWAVE_DEBUG_PORT=str(debug_port)))


def fail(why):
    log.flush()
    print("curl-test: " + why, file=sys.stderr)
    print(open(os.path.join(home, "host.log")).read(), file=sys.stderr)
    sys.exit(1)


def until(condition, what, patience=20.0):
    """Waits until `condition()` gives something true, and gives that; fails after `patience` seconds."""
    deadline = time.monotonic() + patience
    while True:
        got = condition()
        if got:
            return got
        if time.monotonic() > deadline:
            fail(what)
        time.sleep(0.02)


def curl(*arguments, body_file=None):
    """The status code and the body of one request made by curl."""
    out = body_file or os.path.join(home, "answer")
    done = subprocess.run(["curl", "-s", "-o", out, "-w", "%{http_code} %{content_type}", "--max-time", "10", *arguments],
                          capture_output=True, text=True)
    code, _, content_type = done.stdout.partition(" ")
    with open(out, "rb") as f:
        return int(code or 0), content_type, f.read()


def discovery():
    try:
        with open(os.path.join(home, "control.json")) as f:
            found = json.load(f)
        return found if found.get("port") else None
    except (OSError, ValueError):
        return None


try:
    found = until(discovery, "no control.json naming a port")
    base = "http://127.0.0.1:%d" % found["port"]
    auth = ["-H", "Authorization: Bearer " + found["token"]]
    if os.stat(os.path.join(home, "control.json")).st_mode & 0o777 != 0o600:
        fail("control.json is not 0600")
    for expected, arguments in [
        (401, [base + "/v1/state"]),
        (404, [base + "/elsewhere"]),
        (405, ["-X", "POST", *auth, base + "/v1/state"]),
        (415, ["-X", "POST", *auth, "-H", "Content-Type: text/plain", "--data-binary", "not json", base + "/v1/commands"]),
    ]:
        code = curl(*arguments)[0]
        if code != expected:
            fail("%s answered %d, not %d" % (arguments[-1], code, expected))

    def state():
        code, _, body = curl(*auth, base + "/v1/state")
        return json.loads(body) if code == 200 else fail("no state (%d)" % code)

    def speaker_level():
        patch = state()["patches"][0]
        speaker = [x for x in patch["sinks"] if x["id"] == "Lautsprecher"][0]
        return max(speaker["levels"] or [0])

    # The speaker's meter once sound reaches it, silent after the microphone is muted, and back lower.
    until(lambda: speaker_level() > 0.1, "the speaker never played the microphone")
    patch = state()["patches"][0]

    def command(number, name, value):
        body = json.dumps({"requestId": str(number), "command": name,
                           "target": {"patchId": patch["id"], "sourceId": "Mikrofon"}, "value": value})
        code, _, answer = curl(*auth, "-H", "Content-Type: application/json", "--data-binary", body, base + "/v1/commands")
        if code != 200:
            fail("command %s refused: %s" % (name, answer))

    # A head past the limit is refused whether its end comes or not, and changes nothing. The revision is
    # taken once the program's own start-up work (a rebuild after the driver's first answer) has settled.
    def settled_revision():
        first = state()["revision"]
        time.sleep(1.0)
        return [first] if state()["revision"] == first else None

    revision = until(settled_revision, "the revision never settled")[0]
    mute = json.dumps({"requestId": "0", "command": "source.setMuted",
                       "target": {"patchId": patch["id"], "sourceId": "Mikrofon"}, "value": True})
    code, _, answer = curl(*auth, "-H", "X-Pad: " + "a" * 20000, "-H", "Content-Type: application/json",
                           "--data-binary", mute, base + "/v1/commands")
    if code != 431 or json.loads(answer)["error"]["code"] != "headers_too_large":
        fail("a head past the control server's limit answered %d: %s" % (code, answer))
    if state()["revision"] != revision:
        fail("a head past the control server's limit changed the state")

    command(1, "source.setMuted", True)
    until(lambda: speaker_level() == 0, "muting the microphone left the speaker playing")
    command(2, "source.setMuted", False)
    command(3, "source.setGain", 0.5)
    until(lambda: 0.01 < speaker_level() < 0.2, "a fader at 0.5 did not play 18 dB lower")

    asset = patch["sources"][0]["icon"]["assetPath"]
    code, content_type, png = curl(*auth, base + asset)
    if code != 200 or not content_type.startswith("image/png") or png[1:4] != b"PNG":
        fail("icon %s not served as a PNG" % asset)

    # The debug server: the status report, a route, the log, and no answer for a web page.
    debug = "http://127.0.0.1:%d" % debug_port
    code, _, report = curl(debug + "/status")
    if code != 200 or json.loads(report)["devices"][0]["name"] != "Host":
        fail("debug status report")
    if curl(debug + "/stop?name=host")[2] != b'{"ok":true,"action":"stop","device":"Host"}':
        fail("debug stop")
    if b"ControlServer bereit" not in curl(debug + "/logs?cat=server&n=5")[2]:
        fail("debug log report")
    # A parameter whose escape does not decode is refused, and changes nothing: nor the control API's revision.
    route = json.loads(curl(debug + "/status")[2])["devices"][0]["routes"][0]["id"]
    revision = state()["revision"]
    unreadable = "%s ist nicht lesbar (ungültige %%-Kodierung): %s"
    for target, error in [
        ("/channels?name=host&uid=%E2%82&pairs=1", unreadable % ("uid", "%E2%82")),
        ("/route?name=host&id=%s&gain=%%ZZ" % route, "gain ist keine Zahl: %ZZ"),
        ("/route?name=host&id=%s&toCh=%%FF" % route, unreadable % ("toCh", "%FF")),
        ("/togglesink?name=host&uid=%", unreadable % ("uid", "%")),
        ("/logs?cat=%C3", unreadable % ("cat", "%C3")),
    ]:
        code, _, answer = curl(debug + target)
        if code != 200 or json.loads(answer) != {"error": error}:
            fail("debug %s answered %d: %s" % (target, code, answer.decode()))
    if state()["revision"] != revision:
        fail("a debug request with an unreadable parameter changed the state")
    # A long URL that pushes what tells of another site past the head's limit: refused, nothing toggled.
    def speaker_enabled():
        sinks = json.loads(curl(debug + "/status")[2])["devices"][0]["sinks"]
        return [x for x in sinks if x["uid"] == "Lautsprecher"][0]["enabled"]

    enabled = speaker_enabled()
    long_url = debug + "/togglesink?name=host&uid=Lautsprecher&x=" + "a" * 8100
    for headers in (["-H", "Sec-Fetch-Site: cross-site", "-H", "Referer: https://evil.example/"],
                    ["-H", "Origin: https://evil.example", "-H", "Sec-Fetch-Site: cross-site"]):
        code, _, answer = curl(*headers, long_url)
        if code != 431:
            fail("a head past the debug server's limit answered %d: %s" % (code, answer))
    if speaker_enabled() != enabled:
        fail("a head past the debug server's limit toggled the speaker")
    # One microphone test at a time: of 40 asked at once, one starts and the others are told that it runs.
    def mictest(number):
        return json.loads(curl(debug + "/mictest", body_file=os.path.join(home, "mictest%d" % number))[2])

    with concurrent.futures.ThreadPoolExecutor(40) as pool:
        answers = list(pool.map(mictest, range(40)))
    started = len([a for a in answers if a.get("ok")])
    refused = len([a for a in answers if a.get("error", "").startswith("Ein Mikrofontest läuft schon")])
    if started < 1 or refused < 1 or started + refused != 40:
        fail("40 microphone tests at once: %s" % answers)

    def probe_lines():
        entries = json.loads(curl(debug + "/logs?cat=bridge&n=1000")[2])
        return [e["msg"] for e in entries if e["msg"].startswith("mictest")]

    # Each run's six variants and its last line come together: no two runs overlapped.
    until(lambda: probe_lines().count("mictest — fertig") == started, "the microphone tests did not end", 120)
    lines = probe_lines()
    for run in range(started):
        block = lines[7 * run:7 * run + 7]
        if [line[:9] for line in block[:6]] != ["mictest[" + v for v in "ABCDEF"] or block[6] != "mictest — fertig":
            fail("microphone tests overlapped: %s" % lines)
    if curl("-H", "Origin: http://example.com", debug + "/status")[0] != 403:
        fail("a web page's request was answered")
    if curl("-H", "Host: example.com:%d" % debug_port, debug + "/status")[0] != 403:
        fail("a foreign Host was answered")
    print("curl-test: 1 passed, 0 failed")
finally:
    server.terminate()
    try:
        server.wait(timeout=20)
    except subprocess.TimeoutExpired:
        server.kill()
    shutil.rmtree(home, ignore_errors=True)
