#!/usr/bin/env python3
"""Random real X events against the program's real window, round after round.

Each round starts the (sanitizer) program on a picture on a private Xvfb
server, sends random events through xdotool for a few seconds (taps, held
keys and chords of the window's own keys, drags, wheel notches, clicks,
resizes, F11, focus moves to another window, the grey view on and off) and
ends the run with Enter (then a key for the completion screen) or Esc. A
sanitizer report from the program's own code, a crash, a hang, an exit code
other than the ending's or a missing file fails the soak; the round's seed,
event log and output are kept, and --seed SEED --rounds 1 sends the same
events again. Run through tools/soak_window.sh, which builds the program.
"""
import argparse
import glob
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# X key names for the names the program's key scripts use. The names
# themselves come from the program's --help; a name missing here fails the
# soak, so a new key cannot go unsoaked.
KEYSYMS = {
    "esc": "Escape", "enter": "Return", "alt": "Alt_L", "shift": "Shift_L", "ctrl": "Control_L",
    "home": "Home", "up": "Up", "down": "Down", "left": "Left", "right": "Right",
    "pageup": "Prior", "pagedown": "Next", "kp5": "KP_Begin", "f1": "F1", "backspace": "BackSpace",
    "[": "bracketleft", "]": "bracketright", "-": "minus", "=": "equal",
}
MODIFIERS = ("alt", "shift", "ctrl")
ENDINGS = ("esc", "enter")
VARIABLE = "SOAK"
WRITTEN_SIZE = 3141 + len(VARIABLE)  # header, entry and checksum of a string file
EXIT_WRITTEN, EXIT_ESCAPED = 0, 2
START_OPTIONS = ([], [], [], ["--tone", "lcd"], ["--dither", "atkinson"], ["--look", "lcd"],
                 ["--zoom", "fit"], ["--surround", "bright"])


def window_keys(binary):
    """The key names from the program's own help text."""
    text = subprocess.run([binary, "--help"], capture_output=True, text=True, timeout=60).stdout
    m = re.search(r"names joined by \+:\n(.*?)\n  --", text, re.S)
    if not m:
        sys.exit("soak: cannot find the key names in tintcrop --help")
    names = m.group(1).split()
    unknown = [n for n in names if n not in KEYSYMS and not re.fullmatch(r"[a-z0-9]", n)]
    if unknown:
        sys.exit("soak: no X key for " + " ".join(unknown) + " (add them to KEYSYMS)")
    return names


def keysym(name):
    return KEYSYMS.get(name, name)


class Display:
    """A private X server (with a window manager when asked) and a second window for the focus."""

    def __init__(self, work, manager):
        read_end, write_end = os.pipe()
        self.procs = []
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                sys.exit("soak: Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())
        self.managed = bool(manager)
        if manager:
            argv = [manager]
            if os.path.basename(manager) == "openbox":
                # No bindings of its own: a random right-click on the desktop
                # would open its menu, which takes the keyboard, and its
                # chords (Alt+Tab, Ctrl+Alt+arrows) would take the keys.
                config = os.path.join(work, "openbox-rc.xml")
                with open(config, "w") as f:
                    f.write('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                            "<focus><focusNew>yes</focusNew></focus><keyboard/><mouse/></openbox_config>\n")
                argv += ["--config-file", config]
            self.procs.append(subprocess.Popen(argv, env=self.env, cwd=work, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        self.procs.append(subprocess.Popen(["xclock", "-name", "soak-other"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.other = self.find("soak-other", by="--classname", timeout=20)

    def find(self, name, by="--name", timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = subprocess.run(["xdotool", "search", "--onlyvisible", by, name], env=self.env,
                               capture_output=True, text=True)
            if r.stdout.split():
                return r.stdout.split()[0]
            time.sleep(0.05)
        return None

    def xdotool(self, args):
        try:
            return subprocess.run(["xdotool"] + args, env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=20).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def focused(self):
        r = subprocess.run(["xdotool", "getwindowfocus"], env=self.env, capture_output=True, text=True)
        return r.stdout.strip()

    def title(self, window):
        r = subprocess.run(["xdotool", "getwindowname", window], env=self.env, capture_output=True, text=True)
        return r.stdout.strip()

    def close(self):
        for p in reversed(self.procs + [self.server]):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


class Round:
    """One run of the program: its events, its ending, and the verdict."""

    def __init__(self, display, binary, keys, pictures, seed, seconds, folder, root):
        self.d, self.binary, self.seed, self.folder, self.root = display, binary, seed, folder, root
        self.rng = random.Random(seed)
        self.keys = [k for k in keys if k not in ENDINGS and k not in MODIFIERS]
        self.mods = [k for k in keys if k in MODIFIERS]
        self.picture = self.rng.choice(pictures)
        self.options = self.rng.choice(START_OPTIONS)
        self.seconds = seconds
        self.ending = self.rng.choice(ENDINGS)
        self.events = 0
        self.log = open(os.path.join(folder, "events.log"), "w")
        self.proc = None
        self.start = time.monotonic()

    def note(self, text):
        self.log.write("%8.3f %s\n" % (time.monotonic() - self.start, text))
        self.log.flush()

    def send(self, *commands):
        """One xdotool call of several commands; each command is one event."""
        args = []
        for c in commands:
            args += c
        self.note("xdotool " + " ".join(args))
        self.events += len(commands)
        self.d.xdotool(args)

    def pause(self, low, high):
        s = self.rng.uniform(low, high)
        self.note("sleep %.3f" % s)
        time.sleep(s)

    def point(self):
        # Past the window too, when it is smaller than that.
        return [str(self.rng.randint(0, 1000)), str(self.rng.randint(0, 700))]

    def one_event(self):
        r, w = self.rng, self.window
        kind = r.choices(["tap", "hold", "chord", "grey", "drag", "wheel", "click", "resize", "fullscreen",
                          "focus", "pause"], [20, 12, 10, 5, 8, 8, 3, 5, 3, 4, 4])[0]
        if kind == "tap":
            self.send(["key", keysym(r.choice(self.keys))])
        elif kind == "grey":
            self.send(["key", "g"])
        elif kind == "hold":
            k = keysym(r.choice(self.keys))
            self.send(["keydown", k])
            self.pause(0.01, 0.4)
            self.send(["keyup", k])
        elif kind == "chord":
            mods = [keysym(m) for m in r.sample(self.mods, r.randint(1, len(self.mods)))]
            k = keysym(r.choice(self.keys))
            self.send(*([["keydown", m] for m in mods] + [["key", k]] + [["keyup", m] for m in reversed(mods)]))
        elif kind == "drag":
            button = r.choice(["1", "1", "1", "2", "3"])
            steps = [["mousemove", "--window", w] + self.point() for _ in range(r.randint(1, 8))]
            self.send(["mousemove", "--window", w] + self.point(), ["mousedown", button], *steps,
                      ["mouseup", button])
        elif kind == "wheel":
            self.send(["mousemove", "--window", w] + self.point(),
                      ["click", "--repeat", str(r.randint(1, 6)), "--delay", "5", r.choice("4567")])
        elif kind == "click":
            self.send(["mousemove", "--window", w] + self.point(), ["click", r.choice("123")])
        elif kind == "resize":
            size = r.choice([(1, 1), (320, 200), (r.randint(1, 1600), r.randint(1, 1200))])
            self.send(["windowsize", w, str(size[0]), str(size[1])])
        elif kind == "fullscreen":
            self.send(["key", "F11"])
        elif kind == "focus":
            # Sometimes with a key still down: losing the focus must release it.
            held = keysym(r.choice(self.keys)) if r.random() < 0.5 else None
            if held:
                self.send(["keydown", held])
            self.send(["windowactivate" if self.d.managed else "windowfocus", self.d.other])
            self.pause(0.0, 0.3)
            if held:
                self.send(["keyup", held])
            self.events += 1
            self.note("focus back")
            self.focus()
        else:
            self.pause(0.0, 0.2)

    def run(self):
        out = os.path.join(self.folder, "OUT.85S")
        argv = [self.binary] + self.options + [self.picture, out, VARIABLE]
        self.note("seed %d: %s (ends with %s)" % (self.seed, " ".join(argv), self.ending))
        # The sanitizers' reports are read from standard error, and their
        # exit code is 0 so that the program's own stays readable: most leak
        # reports at exit are the system's libraries' (the X and D-Bus
        # clients SDL loads), which would otherwise replace it.
        env = dict(self.d.env, SDL_VIDEODRIVER="x11", ASAN_OPTIONS="handle_abort=1:detect_leaks=1",
                   LSAN_OPTIONS="exitcode=0", UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        with open(os.path.join(self.folder, "stdout"), "w") as so, open(os.path.join(self.folder, "stderr"),
                                                                          "w") as se:
            self.proc = subprocess.Popen(argv, env=env, stdout=so, stderr=se, cwd=self.folder)
        problem = self.drive(out)
        code = self.proc.returncode
        self.note("exit %s" % code)
        report = self.sanitizer_report()
        if report:
            problem = report if not problem else problem + "; " + report
        self.log.close()
        return problem

    def drive(self, out):
        # The view is up once the title gives the framing.
        deadline = time.monotonic() + 60
        self.window = None
        while time.monotonic() < deadline and self.proc.poll() is None:
            self.window = self.d.find("TINTCROP - ", timeout=0.5)
            if self.window and " - zoom " in self.d.title(self.window):
                break
            self.window = None
        if self.proc.poll() is not None:
            return "exited with %d before its window showed" % self.proc.returncode
        if not self.window:
            return self.stop("no window in 60 s")
        self.focus()
        end = time.monotonic() + self.seconds
        while time.monotonic() < end:
            self.one_event()
            if self.proc.poll() is not None:
                return "exited with %d during the events" % self.proc.returncode
        return self.finish(out)

    def finish(self, out):
        self.focus()
        self.note("ending with %s; focus on %s, title %s" % (self.ending, self.d.focused(), self.d.title(self.window)))
        if self.ending == "esc":
            # A first Esc may only close the list of keys.
            for _ in range(5):
                self.send(["key", "Escape"])
                if self.wait(3):
                    break
            expected = EXIT_ESCAPED
        else:
            self.send(["key", "Return"])
            deadline = time.monotonic() + 120
            while not os.path.exists(out) and self.proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.05)
            # Keys typed before the completion screen shows do not count: press until it ends.
            for _ in range(20):
                if self.wait(0.5):
                    break
                self.send(["key", "space"])
            expected = EXIT_WRITTEN
        if self.proc.poll() is None:
            return self.stop("still running after the " + self.ending)
        code = self.proc.returncode
        if code != expected:
            return "exit %d after %s, not %d" % (code, self.ending, expected)
        if expected == EXIT_WRITTEN and (not os.path.exists(out) or os.path.getsize(out) != WRITTEN_SIZE):
            return "exit 0 but OUT.85S is missing or not %d bytes" % WRITTEN_SIZE
        if expected == EXIT_ESCAPED and os.path.exists(out):
            return "Esc left an OUT.85S"
        return None

    def focus(self):
        # A window manager hands the focus over when asked to activate;
        # a bare server takes it directly.
        self.d.xdotool(["windowactivate", "--sync", self.window] if self.d.managed else ["windowfocus", self.window])

    def wait(self, seconds):
        try:
            self.proc.wait(seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def stop(self, why):
        # SIGABRT first, so the sanitizer prints where it was stuck.
        self.proc.send_signal(signal.SIGABRT)
        if not self.wait(10):
            self.proc.kill()
            self.proc.wait()
        return "hang: " + why

    def sanitizer_report(self):
        """A sanitizer's report from the program's own code; leaks wholly inside
        the system's libraries (the X and D-Bus clients SDL loads) are left out."""
        text = open(os.path.join(self.folder, "stderr"), errors="replace").read()
        if "runtime error:" in text:
            return "undefined behaviour (see stderr)"
        if re.search(r"ERROR: AddressSanitizer", text):
            return "address sanitizer report (see stderr)"
        ours = []
        for block in re.split(r"\n(?=(?:Direct|Indirect) leak of)", text):
            if not re.match(r"(Direct|Indirect) leak of", block):
                continue
            frames = re.findall(r"^\s+#\d+ .*$", block, re.M)[1:]
            if any(os.path.join(self.root, "src") + "/" in f for f in frames):
                ours.append(block.splitlines()[0])
        if ours:
            return "leak in the program's own code: " + "; ".join(ours)
        return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("seconds", type=float)
    ap.add_argument("--binary", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--kept", required=True, help="folder for the failing rounds")
    ap.add_argument("--seed", type=int, default=None, help="first round's seed (default: from the clock)")
    ap.add_argument("--rounds", type=int, default=0, help="stop after this many rounds (0: run for the time)")
    ap.add_argument("--round-seconds", type=float, nargs=2, default=(2.0, 8.0))
    ap.add_argument("--manager", default=shutil.which("openbox") or "",
                    help="window manager to run (default openbox if installed; '' for a bare server)")
    ap.add_argument("--verbose", action="store_true", help="a line for every round")
    a = ap.parse_args()

    # Stopped from outside, the server and its clients still go.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("soak: stopped"))
    keys = window_keys(a.binary)
    work = tempfile.mkdtemp(prefix="tintcrop-soak.")
    pictures = sorted(p for p in glob.glob(os.path.join(a.root, "samples", "*"))
                      if not p.endswith((".md", ".txt")))
    photo = os.path.join(work, "photo.jpg")
    # A large photo (the same every time), so that the reduction and a slow
    # start are in the soak too.
    subprocess.run(["convert", "-seed", "31", "-size", "600x400", "plasma:fractal", "-resize", "6000x4000!", "-quality", "90",
                    photo], check=True)
    pictures.append(photo)
    display = Display(work, a.manager)
    seed = a.seed if a.seed is not None else int(time.time())
    rng = random.Random(seed)
    rounds = events = 0
    event_seconds = 0.0
    failed = None
    began = time.monotonic()
    r = None
    print("soak: seed %d, %s, keys %s" % (seed, "window manager " + a.manager if a.manager else "bare X server",
                                          " ".join(keys)), flush=True)
    try:
        while time.monotonic() - began < a.seconds and (a.rounds == 0 or rounds < a.rounds):
            round_seed = seed + rounds
            folder = os.path.join(work, "round-%d" % round_seed)
            os.makedirs(folder)
            left = a.seconds - (time.monotonic() - began)
            length = min(rng.uniform(*a.round_seconds), max(left, 0.5))
            r = Round(display, a.binary, keys, pictures, round_seed, length, folder, a.root)
            t = time.monotonic()
            problem = r.run()
            if a.verbose:
                print("round %d seed %d %s: %d events, %s" % (rounds + 1, round_seed, os.path.basename(r.picture),
                                                             r.events, problem or "ok"), flush=True)
            event_seconds += min(length, time.monotonic() - t)
            rounds += 1
            events += r.events
            if problem:
                kept = os.path.join(a.kept, "seed-%d" % round_seed)
                shutil.rmtree(kept, ignore_errors=True)
                shutil.copytree(folder, kept)
                failed = "round %d (seed %d, %s): %s\n  kept in %s; again: tools/soak_window.sh %s --seed %d " \
                         "--rounds 1 --round-seconds %.2f %.2f" % (rounds, round_seed, os.path.basename(r.picture),
                                                                   problem, kept, "SECONDS", round_seed, length,
                                                                   length)
                break
            shutil.rmtree(folder)
    finally:
        if r is not None and r.proc is not None and r.proc.poll() is None:
            r.proc.kill()
            r.proc.wait()
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    total = time.monotonic() - began
    print("soak: %d rounds, %d events in %.0f s (%.1f events a second while sending, %.1f overall)" %
          (rounds, events, total, events / event_seconds if event_seconds else 0, events / total), flush=True)
    if failed:
        print("soak: FAILED " + failed)
        return 1
    print("soak: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
