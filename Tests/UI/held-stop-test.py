#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Ferrowave developers
# SPDX-License-Identifier: LicenseRef-Ferrowave
"""The program itself, headless on the simulated hardware: a burst of edits through the control API, the
main queue then held (the program's test hook, FERROWAVE_TEST_HOLD_SIGNAL, as a long import or a debugger
would hold it), and SIGTERM. The save delay cannot run on the held main queue; every edit answered before
the stop must be in devices.json when the program has ended. Several rounds, seeded: bursts of different
lengths and pauses before the hold shorter than the save delay. Every wait is on a condition, bounded by a
generous time-out.
  Tests/UI/held-stop-test.py <ferrowave> [--rounds 4] [--seed 114]"""
import argparse, http.client, json, os, random, shutil, signal, subprocess, sys, tempfile, time

parser = argparse.ArgumentParser()
parser.add_argument("program")
parser.add_argument("--rounds", type=int, default=4)
parser.add_argument("--seed", type=int, default=114)
parser.add_argument("--patience", type=float, default=float(os.environ.get("FW_E2E_PATIENCE", 90)))
args = parser.parse_args()

PATCH = "7E57F10E-0000-4000-8000-0000000000A1"
ROUTE = "7E57F10E-0000-4000-8000-0000000000C1"
MIC = "BuiltInMicrophoneDevice"
SPEAKER = "BuiltInSpeakerDevice"
repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
random.seed(args.seed)


def prepare(home):
    os.makedirs(os.path.join(home, "simulated-audio/plug-ins"))
    os.makedirs(os.path.join(home, "config"))
    shutil.copytree(os.path.join(repo, "Resources/Ferrowave.driver"),
                    os.path.join(home, "simulated-audio/plug-ins/Ferrowave.driver"))
    # A linear fader stores the value sent as it is.
    with open(os.path.join(home, "config/defaults.json"), "w") as f:
        json.dump({"onboardingShownV1": True, "gainTaperLinear": True}, f)
    with open(os.path.join(home, "devices.json"), "w") as f:
        json.dump([{"id": PATCH, "name": "Podcast", "running": False, "chains": [],
                    "routes": [{"id": ROUTE, "fromSource": MIC, "toUID": SPEAKER, "toPair": 0}],
                    "routesMigrated": True, "laneRoutesMigrated": True,
                    "sources": [{"uid": MIC, "kind": "device"}],
                    "sinks": [{"uid": SPEAKER, "kind": "device", "pairCount": 1},
                              {"uid": "FW-" + PATCH, "kind": "device", "pairCount": 1}]}], f)


def until(what, check, program, log_path):
    deadline = time.monotonic() + args.patience
    while True:
        result = check()
        if result:
            return result
        if program.poll() is not None or time.monotonic() > deadline:
            with open(log_path) as f:
                sys.stderr.write("".join(f.readlines()[-30:]))
            sys.exit("held stop test: " + what)
        time.sleep(0.05)


def one_round(number):
    work = tempfile.mkdtemp(prefix="fw-held-stop-")
    home = os.path.join(work, "home")
    prepare(home)
    env = dict(os.environ, FERROWAVE_HOME=home, FERROWAVE_CONTROL_PORT="0", FERROWAVE_AUDIO="simulated",
               FERROWAVE_TEST_HOLD_SIGNAL="1", QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=work)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    log_path = os.path.join(work, "program.log")
    log = open(log_path, "w")
    program = subprocess.Popen([args.program], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        def discovery():
            try:
                with open(os.path.join(home, "control.json")) as f:
                    api = json.load(f)
                return api if api.get("port") else None
            except (OSError, ValueError):
                return None

        api = until("no control API", discovery, program, log_path)
        connection = http.client.HTTPConnection("127.0.0.1", api["port"], timeout=args.patience)

        def command(name, target, value):
            body = json.dumps({"requestId": "held", "command": name, "target": dict(target, patchId=PATCH),
                               "value": value})
            connection.request("POST", "/v1/commands", body, {"Content-Type": "application/json",
                                                              "Authorization": "Bearer " + api["token"]})
            answer = connection.getresponse()
            text = answer.read()
            if answer.status != 200:
                sys.exit("held stop test: %s answered %d %s" % (name, answer.status, text))

        # The burst: the microphone's fader through distinct values, then the master's mute and a route's
        # fader, each answered before the next is sent.
        edits = random.randint(5, 60)
        for n in range(edits):
            command("source.setGain", {"sourceId": MIC}, round(0.1 + n * 0.01, 4))
        command("master.setMuted", {}, True)
        command("route.setGain", {"routeId": ROUTE}, 0.375)
        # Shorter than the save delay: the edits are not saved yet when the main queue is held.
        pause = random.uniform(0, 0.3)
        time.sleep(pause)
        program.send_signal(signal.SIGRTMIN)

        def held():
            with open(log_path) as f:
                return "die Hauptschleife wird angehalten" in f.read()

        until("the main queue was not held", held, program, log_path)
        program.send_signal(signal.SIGTERM)
        try:
            status = program.wait(timeout=args.patience)
        except subprocess.TimeoutExpired:
            sys.exit("held stop test: the program did not end after SIGTERM")
        with open(os.path.join(home, "devices.json")) as f:
            stored = json.load(f)[0]
        mic = [s for s in stored["sources"] if s["uid"] == MIC][0]
        route = [r for r in stored["routes"] if r["id"] == ROUTE][0]
        held_value = round(0.1 + (edits - 1) * 0.01, 4)
        found = {"gainL": mic.get("gainL", 1.0), "outputMuted": stored.get("outputMuted", False),
                 "route": route.get("gain", 1.0)}
        print("round %d: %d edits, hold %.2f s after them, exit %d, stored %s" % (
            number, edits + 2, pause, status, json.dumps(found)), flush=True)
        if abs(found["gainL"] - held_value) > 5e-5 or not found["outputMuted"] or abs(found["route"] - 0.375) > 5e-5:
            with open(log_path) as f:
                sys.stderr.write("".join(f.readlines()[-20:]))
            sys.exit("held stop test: an edit made before the stop is not in devices.json (the microphone's "
                     "last value is %s)" % held_value)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        log.close()
        shutil.rmtree(work, ignore_errors=True)


for n in range(args.rounds):
    one_round(n + 1)
print("held stop test: every edit of %d rounds on disk" % args.rounds)
