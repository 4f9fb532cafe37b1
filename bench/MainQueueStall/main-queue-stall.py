#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Ferrowave developers
# SPDX-License-Identifier: LicenseRef-Ferrowave
"""The longest turn of the program's event loop while a user works: the program started with its stall
probe (FERROWAVE_STALL_PROBE) in a fresh data folder, then, one phase at a time, fader drags and
start/stop through the control API, scenario changes that add sources and rename the patches (saves and
the driver's device list) through the debug server, and, when an X server is there, zoom steps with the
wheel (settings writes), the fader drags again with the matrix shown, and drags of the inspector's gain
dial over a route of the matrix; with --load a command flood on the control API follows (not a gesture: it
has no goal here). Before each phase the probe starts its counts afresh (SIGUSR1), after it the probe's
report is read (SIGUSR2); the start and the quit are measured apart. Every wait is on a
condition with a generous time-out.

Run under a virtual X server (or with QT_QPA_PLATFORM=offscreen and no zoom phase):
  xvfb-run -a -s "-screen 0 1920x1080x24" bench/MainQueueStall/main-queue-stall.py build/ferrowave \
    [--load build/bench/ControlLoad/ControlServerLoad]
On PipeWire: scripts/pipewire-session run env FERROWAVE_AUDIO=pipewire xvfb-run … (same arguments).
Prints one line per phase (the longest turn, the turns of 4 ms and of 8 ms or more) and a JSON summary on
the last line; a phase's line also gives the longest time one turn spent off the processor (waiting, or
not scheduled on a busy machine). Exits 1 when a gesture
phase's longest turn reaches --goal-ms (4 by default) and --check is given. FW_STALL_KEEP=1 keeps the work
folder (its program.log names the receiver and event of every turn of 4 ms or more, and marks where each
phase begins)."""
import argparse, json, os, shutil, signal, socket, subprocess, sys, tempfile, time, urllib.request

parser = argparse.ArgumentParser()
parser.add_argument("program")
parser.add_argument("--goal-ms", type=float, default=4.0)
parser.add_argument("--check", action="store_true")
parser.add_argument("--patience", type=float, default=90)
parser.add_argument("--load", help="the control server's load client (ControlServerLoad): adds a command flood phase")
args = parser.parse_args()



def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


debug_port = free_port()
work = tempfile.mkdtemp(prefix="fw-stall-")
home = os.path.join(work, "home")
env = dict(os.environ, FERROWAVE_HOME=home, XDG_RUNTIME_DIR=os.environ.get("XDG_RUNTIME_DIR") or work,
           FERROWAVE_CONTROL_PORT="0", FERROWAVE_DEBUG_PORT=str(debug_port),
           FERROWAVE_STALL_PROBE=os.path.join(work, "stall.json"))
env.setdefault("FERROWAVE_AUDIO", "simulated")
if "DISPLAY" not in env:
    env["QT_QPA_PLATFORM"] = "offscreen"
os.makedirs(os.path.join(home, "simulated-audio/plug-ins"))
os.makedirs(os.path.join(home, "config"))
repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
shutil.copytree(os.path.join(repo, "Resources/Ferrowave.driver"), os.path.join(home, "simulated-audio/plug-ins/Ferrowave.driver"))
with open(os.path.join(home, "config/defaults.json"), "w") as f:
    # The matrix at 100 % with its master bar folded, so that its crosspoints stand where the dial phase
    # expects them; the release notes taken as read, so that no sheet covers the window.
    notes = [name.split(".")[:3] for name in os.listdir(os.path.join(repo, "Resources/ReleaseNotes"))]
    newest = ".".join(max(notes, key=lambda version: [int(part) for part in version]))
    json.dump({"graphAutoFit": False, "uiZoomV2": 1.0, "debugServerEnabled": True, "onboardingShownV1": True,
               "whatsNewShownVersion": newest, "matrixAutoFit": False, "masterLeisteCollapsed": True}, f)

PATCHES = ["7E57F10E-0000-4000-8000-0000000000A1", "7E57F10E-0000-4000-8000-0000000000A2"]
ONE = ["BuiltInMicrophoneDevice"]
MANY = ["BuiltInMicrophoneDevice", "org.example.MusicPlayer", "org.example.VideoCall", "USBMicrophoneDevice"]


def patch(id, name, sources):
    return {"id": id, "name": name, "running": True, "chains": [], "routes": [], "routesMigrated": True,
            "laneRoutesMigrated": True,
            "sources": [{"uid": uid, "kind": "device" if uid.endswith("Device") else "app"} for uid in sources],
            "sinks": [{"uid": "BuiltInSpeakerDevice", "kind": "device", "pairCount": 1},
                      {"uid": "FW-" + id, "kind": "device", "pairCount": 1}]}


def scene(suffix, sources):
    return [patch(PATCHES[0], "Podcast" + suffix, sources), patch(PATCHES[1], "Stream" + suffix, ONE)]


with open(os.path.join(home, "devices.json"), "w") as f:
    json.dump(scene("", ONE), f)
with open(os.path.join(home, "scenarios.json"), "w") as f:
    json.dump([{"id": "7E57F10E-0000-4000-8000-0000000000B%d" % n, "name": name, "icon": "star", "devices": [],
                "configs": scene(suffix, sources)}
               for n, (name, suffix, sources) in enumerate([("Klein", "", ONE), ("Gross", " Live", MANY)])], f)

log = open(os.path.join(work, "program.log"), "w")
program = subprocess.Popen([args.program], env=env, stdout=log, stderr=subprocess.STDOUT)


def fail(message):
    print("main-queue stall: " + message, file=sys.stderr)
    log.flush()
    with open(os.path.join(work, "program.log")) as f:
        sys.stderr.write("".join(f.readlines()[-30:]))
    program.kill()
    sys.exit(2)


def until(what, check):
    deadline = time.monotonic() + args.patience
    while True:
        if program.poll() is not None:
            fail("the program ended while waiting: " + what)
        try:
            result = check()
            if result:
                return result
        except (OSError, ValueError, KeyError):
            pass
        if time.monotonic() > deadline:
            fail(what)
        time.sleep(0.1)


def control():
    with open(os.path.join(home, "control.json")) as f:
        c = json.load(f)
    return c if c.get("port") else None


api = until("no control API", control)


def request(url, body=None, token=None):
    headers = {"Content-Type": "application/json"} if body is not None else {}
    if token:
        headers["Authorization"] = "Bearer " + token
    data = json.dumps(body).encode() if body is not None else None
    with urllib.request.urlopen(urllib.request.Request(url, data=data, headers=headers), timeout=30) as answer:
        return json.loads(answer.read())


def command(name, target, value):
    request("http://127.0.0.1:%d/v1/commands" % api["port"],
            {"requestId": "stall", "command": name, "target": dict(target, patchId=PATCHES[0]), "value": value},
            api["token"])


def state():
    return request("http://127.0.0.1:%d/v1/state" % api["port"], token=api["token"])


until("the patch never ran", lambda: state()["patches"][0]["running"])


def settled(quiet=1.5):
    # The start's own work (first rebuilds, the first save, the restart the driver's new device list
    # asks for) logs as it goes: the start is over once the log has been quiet for a while.
    size = os.path.getsize(os.path.join(work, "program.log"))
    since = time.monotonic()
    def quiet_for():
        nonlocal size, since
        now = os.path.getsize(os.path.join(work, "program.log"))
        if now != size:
            size, since = now, time.monotonic()
        return time.monotonic() - since >= quiet
    until("the start never settled", quiet_for)


settled()


def probe_report():
    path = env["FERROWAVE_STALL_PROBE"]
    before = os.stat(path).st_mtime_ns if os.path.exists(path) else 0
    program.send_signal(signal.SIGUSR2)
    until("no stall report", lambda: os.path.exists(path) and os.stat(path).st_mtime_ns != before)
    with open(path) as f:
        return json.load(f)


results = {"start": probe_report()}


def phase(name, action):
    # The program's output and this mark share one file position: the mark falls between its lines.
    log.write("--- %s\n" % name)
    log.flush()
    program.send_signal(signal.SIGUSR1)
    time.sleep(0.2)
    action()
    time.sleep(2.5)  # the debounced save and the driver's follow-up fall inside the phase
    results[name] = probe_report()
    r = results[name]
    r["atLeast8Ms"] = sum(n for band, n in r["bandsMs"].items() if band != "<0.5" and float(band) >= 8)
    print("%-10s longest %7.2f ms, of %d turns %d at 4 ms or more and %d at 8 ms or more, longest off the "
          "processor %5.2f ms" % (name, r["longestMs"], r["turns"], r["atLeast4Ms"], r["atLeast8Ms"],
                                  r["longestOffProcessorMs"]), flush=True)


def faders():
    mic = {"sourceId": "BuiltInMicrophoneDevice"}
    for step in range(200):
        command("source.setGain", mic, 0.2 + 0.8 * abs((step % 40) - 20) / 20)
    for step in range(100):
        command("master.setGain", {}, 0.3 + 0.7 * (step % 20) / 20)


def start_stop():
    for running in [False, True, False, True]:
        command("patch.setRunning", {}, running)
        time.sleep(0.5)


def scenarios():
    for name in ["Gross", "Klein", "Gross", "Klein"]:
        request("http://127.0.0.1:%d/scenario?name=%s" % (debug_port, name))
        time.sleep(1.0)


def window_geometry():
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ferrowave$"],
                            capture_output=True, text=True).stdout.split()
    if not window:
        return None
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window[0]],
                              capture_output=True, text=True).stdout
    return {k: int(v) for k, v in (line.split("=") for line in geometry.split())}


def zoom():
    g = window_geometry()
    if not g:
        print("(no window: zoom phase skipped)")
        return
    x, y = g["X"] + g["WIDTH"] * 2 // 3, g["Y"] + g["HEIGHT"] // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "keydown", "ctrl"])
    # Up to the largest step, down to the smallest, and back to 100 %, where the matrix phases expect
    # their crosspoints.
    for button in [4] * 15 + [5] * 15 + [4] * 5:
        subprocess.run(["xdotool", "click", str(button)])
        time.sleep(0.03)
    subprocess.run(["xdotool", "keyup", "ctrl"])


def pixels(picture, area):
    text = subprocess.run(["convert", picture, "-crop", area, "txt:-"], capture_output=True, text=True).stdout
    return [tuple(int(v) for v in line.split("(")[1].split(")")[0].split(",")[:3]) for line in text.splitlines()[1:]]


def stage(g):
    # Right of the sidebar's handle, below the title bar's line, as the screen scripts find it.
    picture = os.path.join(work, "stage.png")
    subprocess.run(["import", "-window", "root", picture], capture_output=True)
    handle = [i for i, p in enumerate(pixels(picture, "140x1+%d+%d" % (g["X"] + 180, g["Y"] + 400))) if p == (41, 41, 41)]
    line = [i for i, p in enumerate(pixels(picture, "1x80+%d+%d" % (g["X"] + 600, g["Y"] + 30))) if p == (46, 46, 46)]
    return (g["X"] + 180 + max(handle) + 1, g["Y"] + 30 + max(line) + 1) if handle and line else None


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])


def show_matrix(g):
    # The title bar's view-mode switch: its third button ("Matrix") stands 228 points left of the
    # window's right edge, 44 below its top.
    def kept():
        click(g["X"] + g["WIDTH"] - 228, g["Y"] + 44)
        with open(os.path.join(home, "config/defaults.json")) as f:
            return json.load(f).get("graphViewMode") == "matrix"
    until("the view-mode switch did not choose the matrix", kept)
    settled()


def routes():
    return state()["patches"][0].get("routes", [])


def dial_drags(g, origin):
    # The microphone's crosspoint with the speakers: the first line of the grid (288 down, 26 + 366 in,
    # a cell of 360 × 220). A click makes the route, the next opens it in the inspector, whose gain dial
    # stands 118 points left of the stage's right edge and 206 below its top.
    socket = (origin[0] + 26 + 366 + 180, origin[1] + 288 + 110)
    click(*socket)
    until("a click on the empty socket made no route", lambda: len(routes()) > 0 or click(*socket))
    click(*socket)
    time.sleep(1.0)
    settled()
    dial = (origin[0] + g["WIDTH"] - (origin[0] - g["X"]) - 118, origin[1] + 206)
    phase_log = []
    def drags():
        for _ in range(4):
            subprocess.run(["xdotool", "mousemove", str(dial[0]), str(dial[1]), "mousedown", "1"])
            for step in list(range(1, 31)) + list(range(29, -31, -1)) + list(range(-29, 1)):
                subprocess.run(["xdotool", "mousemove", str(dial[0]), str(dial[1] - 2 * step)])
            subprocess.run(["xdotool", "mouseup", "1"])
        phase_log.append(1)
    return drags


def flood():
    # 32 connections sending commands back to back for 5 s, a normal client and the debug server beside.
    subprocess.run([args.load, str(api["port"]), api["token"], str(debug_port), "32", "5"], check=True)


phase("faders", faders)
phase("startstop", start_stop)
phase("scenarios", scenarios)
if "DISPLAY" in os.environ:
    phase("zoom", zoom)
    g = window_geometry()
    if g:
        show_matrix(g)
        phase("matrix", faders)
        origin = until("the stage was not found on screen", lambda: stage(g))
        phase("dial", dial_drags(g, origin))
if args.load:
    phase("flood", flood)

program.send_signal(signal.SIGUSR1)
time.sleep(0.2)
program.send_signal(signal.SIGTERM)
try:
    program.wait(args.patience)
except subprocess.TimeoutExpired:
    fail("SIGTERM did not end the program")
with open(env["FERROWAVE_STALL_PROBE"]) as f:
    results["quit"] = json.load(f)
gestures = [v["longestMs"] for k, v in results.items() if k not in ("start", "quit", "flood")]
summary = {"audio": env["FERROWAVE_AUDIO"], "longestGestureMs": max(gestures), "goalMs": args.goal_ms,
           "phases": results}
print(json.dumps(summary))
if os.environ.get("FW_STALL_KEEP"):
    print("kept " + work, file=sys.stderr)
else:
    shutil.rmtree(work, ignore_errors=True)
if args.check and max(gestures) >= args.goal_ms:
    sys.exit(1)
