#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Ferrowave developers
# SPDX-License-Identifier: LicenseRef-Ferrowave
"""How old the oldest edit is that a kill -9 loses: the program started in a fresh data folder, a
microphone fader moved through the control API at a steady pace (each edit a value of its own), the
program killed with SIGKILL at a random moment, and the patch file read back. The oldest lost edit is
the first one whose value the file does not hold yet; its age is the time from its answer to the kill.
Each round also checks that the file decodes and that every edit it holds came before the kill. The
goal: no lost edit older than 2 s.

Run by hand (no display needed):
  bench/KillDuringEdits/kill-during-edits.py build/ferrowave [--rounds 35] [--interval-ms 50]
  bench/KillDuringEdits/kill-during-edits.py build/ferrowave --rounds 5 --burst 10000 --burst-seconds 11
Prints one line per round and a JSON summary on the last line; exits 1 when --check is given and a lost
edit was older than --goal-s."""
import argparse, json, os, random, shutil, signal, subprocess, sys, tempfile, time, urllib.request

parser = argparse.ArgumentParser()
parser.add_argument("program")
parser.add_argument("--rounds", type=int, default=35)
parser.add_argument("--interval-ms", type=float, default=50)
parser.add_argument("--burst", type=int, default=0, help="send this many edits as fast as they are answered")
parser.add_argument("--burst-seconds", type=float, default=11)
parser.add_argument("--goal-s", type=float, default=2.0)
parser.add_argument("--check", action="store_true")
parser.add_argument("--patience", type=float, default=90)
args = parser.parse_args()

PATCH = "7E57F10E-0000-4000-8000-0000000000A1"
MIC = "BuiltInMicrophoneDevice"
repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def prepare(home):
    os.makedirs(os.path.join(home, "simulated-audio/plug-ins"))
    os.makedirs(os.path.join(home, "config"))
    shutil.copytree(os.path.join(repo, "Resources/Ferrowave.driver"),
                    os.path.join(home, "simulated-audio/plug-ins/Ferrowave.driver"))
    # A linear fader stores the value sent as it is.
    with open(os.path.join(home, "config/defaults.json"), "w") as f:
        json.dump({"onboardingShownV1": True, "gainTaperLinear": True}, f)
    with open(os.path.join(home, "devices.json"), "w") as f:
        json.dump([{"id": PATCH, "name": "Podcast", "running": False, "chains": [], "routes": [],
                    "routesMigrated": True, "laneRoutesMigrated": True,
                    "sources": [{"uid": MIC, "kind": "device"}],
                    "sinks": [{"uid": "BuiltInSpeakerDevice", "kind": "device", "pairCount": 1},
                              {"uid": "FW-" + PATCH, "kind": "device", "pairCount": 1}]}], f)


def value(n):
    # Distinct values a float keeps apart, within the fader's range.
    return round(0.1 + (n % 18000) * 0.0001, 4)


def one_round(number):
    work = tempfile.mkdtemp(prefix="fw-kill-")
    home = os.path.join(work, "home")
    prepare(home)
    env = dict(os.environ, FERROWAVE_HOME=home, FERROWAVE_CONTROL_PORT="0",
               XDG_RUNTIME_DIR=os.environ.get("XDG_RUNTIME_DIR") or work)
    env.setdefault("FERROWAVE_AUDIO", "simulated")
    if "DISPLAY" not in env:
        env["QT_QPA_PLATFORM"] = "offscreen"
    log = open(os.path.join(work, "program.log"), "w")
    program = subprocess.Popen([args.program], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + args.patience
        api = None
        while api is None:
            if program.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("no control API (see %s)" % os.path.join(work, "program.log"))
            try:
                with open(os.path.join(home, "control.json")) as f:
                    api = json.load(f)
                if not api.get("port"):
                    api = None
            except (OSError, ValueError):
                pass
            time.sleep(0.05)
        url = "http://127.0.0.1:%d/v1/commands" % api["port"]

        def send(n):
            body = {"requestId": str(n), "command": "source.setGain",
                    "target": {"patchId": PATCH, "sourceId": MIC}, "value": value(n)}
            request = urllib.request.Request(url, data=json.dumps(body).encode(), headers={
                "Content-Type": "application/json", "Authorization": "Bearer " + api["token"]})
            with urllib.request.urlopen(request, timeout=30) as answer:
                answer.read()
            return time.monotonic()

        answered = []  # the time each edit was answered: the store holds it from then on
        if args.burst:
            spacing = args.burst_seconds / args.burst
            start = time.monotonic()
            for n in range(args.burst):
                answered.append(send(n))
                ahead = start + (n + 1) * spacing - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)
        else:
            stop = time.monotonic() + random.uniform(0.3, 6.0)
            n = 0
            while time.monotonic() < stop:
                answered.append(send(n))
                n += 1
                time.sleep(args.interval_ms / 1000)
        killed = time.monotonic()
        program.send_signal(signal.SIGKILL)
        program.wait()

        with open(os.path.join(home, "devices.json")) as f:
            patches = json.load(f)
        stored = patches[0]["sources"][0].get("gainL", 1.0)
        held = [n for n in range(len(answered)) if abs(value(n) - stored) < 5e-5]
        last = held[-1] if held else -1
        lost = len(answered) - 1 - last
        oldest = killed - answered[last + 1] if lost > 0 else 0.0
        leftovers = sorted(name for name in os.listdir(home) if ".tmp-" in name)
        print("round %2d: %5d edits, %4d lost, oldest lost %.3f s%s" % (
            number, len(answered), lost, oldest, ", leftovers " + " ".join(leftovers) if leftovers else ""),
            flush=True)
        return {"edits": len(answered), "lost": lost, "oldestLostSeconds": round(oldest, 3)}
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        log.close()
        shutil.rmtree(work, ignore_errors=True)


results = [one_round(n + 1) for n in range(args.rounds)]
worst = max(r["oldestLostSeconds"] for r in results)
summary = {"rounds": len(results), "worstOldestLostSeconds": worst,
           "meanOldestLostSeconds": round(sum(r["oldestLostSeconds"] for r in results) / len(results), 3),
           "edits": sum(r["edits"] for r in results), "goalSeconds": args.goal_s}
print(json.dumps(summary))
sys.exit(1 if args.check and worst > args.goal_s else 0)
