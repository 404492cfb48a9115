#!/usr/bin/env python3
"""Boots the trial's Malta system and drives it: tools/device_trial.sh.

The guest's init (init.sh) runs the cases one after the other and says on
the serial console when each starts, how the program ended, what its save
folder holds and when its console shell is ready. This script follows those
lines, presses keys with the qemu monitor's sendkey (the handheld's buttons
are the console's key codes: Escape SELECT, Tab L, Alt B, arrows the d-pad)
and reads the screen with screendump. The program's 400x240 screen is
expected in the middle of the console's picture; its text is read with the
program's own font, as the end-to-end test reads the desktop window.

Prints one "pass NAME" or "FAIL NAME: why" line per case; exit status 0 when
all passed, 1 otherwise.
"""

import argparse
import os
import re
import socket
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import e2e_test as e2e  # noqa: E402  (the screen reader and the menu's layout)

MENU_EXIT_Y = e2e.MENU_Y[e2e.M_EXIT]
CONSOLE_GREY = (170, 170, 170)   # the Linux console's default text colour


class Failure(Exception):
    pass


class Guest:
    def __init__(self, args):
        self.work = args.work
        self.vga = args.vga
        self.serial_path = os.path.join(self.work, "serial.log")
        self.monitor_path = os.path.join(self.work, "monitor.sock")
        self.font = e2e.load_font(args.font)
        self.seen = 0            # serial lines already consumed by wait_line
        self.shots = 0
        command = ["qemu-system-mipsel", "-M", "malta", "-cpu", "24Kc", "-m", "256",
                   "-kernel", args.kernel, "-initrd", args.initrd,
                   "-append", "console=ttyS0 rdinit=/init quiet",
                   "-vga", args.vga, "-display", "none",
                   "-audiodev", "none,id=sound", "-device", "ES1370,audiodev=sound",
                   "-serial", "file:" + self.serial_path,
                   "-monitor", "unix:%s,server=on,wait=off" % self.monitor_path,
                   "-no-reboot"]
        self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(self.work, "qemu.err"), "w"))
        deadline = time.time() + 10
        while not os.path.exists(self.monitor_path):
            if time.time() > deadline or self.qemu.poll() is not None:
                raise Failure("qemu did not start: " + open(os.path.join(self.work, "qemu.err")).read())
            time.sleep(0.1)
        self.monitor = socket.socket(socket.AF_UNIX)
        self.monitor.connect(self.monitor_path)
        self.monitor.settimeout(20)
        self.read_prompt()

    def read_prompt(self):
        data = b""
        while not data.endswith(b"(qemu) "):
            chunk = self.monitor.recv(4096)
            if not chunk:
                raise Failure("the qemu monitor closed")
            data += chunk
        return data.decode(errors="replace")

    def command(self, text):
        self.monitor.sendall(text.encode() + b"\n")
        return self.read_prompt()

    def stop(self):
        if self.qemu.poll() is None:
            try:
                self.command("quit")
            except (OSError, Failure):
                pass
        try:
            self.qemu.wait(10)
        except subprocess.TimeoutExpired:
            self.qemu.kill()
            self.qemu.wait()

    # --- the serial console
    def lines(self):
        try:
            with open(self.serial_path, errors="replace") as f:
                return [line.rstrip("\r\n") for line in f]
        except FileNotFoundError:
            return []

    def wait_line(self, pattern, timeout):
        """The first line matching pattern after those already consumed; None on timeout."""
        regex = re.compile(pattern)
        deadline = time.time() + timeout
        while True:
            lines = self.lines()
            for i in range(self.seen, len(lines)):
                if regex.search(lines[i]):
                    self.seen = i + 1
                    return lines[i]
            if time.time() > deadline or self.qemu.poll() is not None:
                return None
            time.sleep(0.2)

    def trial_lines(self, prefix):
        return [line[len(prefix):] for line in self.lines() if line.startswith(prefix)]

    # --- keys and the screen
    def key(self, keys, hold_ms=100, gap=0.35):
        self.command("sendkey %s %d" % (keys, hold_ms))
        time.sleep(hold_ms / 1000 + gap)

    def type_text(self, text):
        names = {" ": "spc", ">": "shift-dot", "/": "slash", "_": "shift-minus", ";": "semicolon",
                 ".": "dot", "-": "minus", "\n": "ret"}
        for c in text:
            if c in names:
                name = names[c]
            elif c.isupper():
                name = "shift-" + c.lower()
            else:
                name = c
            self.command("sendkey %s 40" % name)
            time.sleep(0.06)

    def screendump(self):
        self.shots += 1
        path = os.path.join(self.work, "screen%03d.ppm" % self.shots)
        self.command("screendump " + path)
        deadline = time.time() + 5
        while True:
            try:
                image = Image.open(path)
                image.load()
                return image.convert("RGB")
            except (OSError, SyntaxError):
                if time.time() > deadline:
                    raise Failure("screendump wrote no picture")
                time.sleep(0.1)

    def screen(self, image=None):
        """The program's screen: the 400x240 middle of the console's picture."""
        image = image or self.screendump()
        if image.width < e2e.WIDTH or image.height < e2e.HEIGHT:
            raise Failure("the console's picture is %dx%d, smaller than the screen" % image.size)
        x = (image.width - e2e.WIDTH) // 2
        y = (image.height - e2e.HEIGHT) // 2
        return e2e.Screen(image.crop((x, y, x + e2e.WIDTH, y + e2e.HEIGHT)), self.font), image

    def wait_screen(self, condition, timeout):
        deadline = time.time() + timeout
        while True:
            screen, image = self.screen()
            if condition(screen):
                return screen, image
            if time.time() > deadline:
                return None, image
            time.sleep(0.5)


def menu_shown(screen):
    return screen.shows(50, MENU_EXIT_Y, "Exit", e2e.RED) or screen.shows(50, MENU_EXIT_Y, "Exit", e2e.WHITE)


def game_shown(screen):
    """The emulated picture at (40, 20): at least three colours, the border black."""
    colours = set()
    for y in range(20, 220, 4):
        for x in range(40, 360, 4):
            colours.add(screen.pixel(x, y))
    border = all(screen.pixel(x, y) == (0, 0, 0) for x in (0, 20, 39, 360, 380, 399) for y in range(30, 210, 10))
    return len(colours) >= 3 and border and not menu_shown(screen)


def outside_black(image):
    """Whether everything around the centred screen is black."""
    x0, y0 = (image.width - e2e.WIDTH) // 2, (image.height - e2e.HEIGHT) // 2
    pixels = image.load()
    for y in range(0, image.height, 4):
        for x in range(0, image.width, 4):
            inside = x0 <= x < x0 + e2e.WIDTH and y0 <= y < y0 + e2e.HEIGHT
            if not inside and pixels[x, y] != (0, 0, 0):
                return False
    return True


def shows_console_text(image):
    """Console text: pixels of its grey and hardly any of another colour."""
    pixels = image.getdata()
    grey = sum(1 for p in pixels if e2e.close(p, CONSOLE_GREY, 24))
    other = sum(1 for p in pixels if p != (0, 0, 0) and not e2e.close(p, CONSOLE_GREY, 24))
    return grey > 100 and other < grey


class Trial:
    def __init__(self, guest):
        self.guest = guest
        self.results = []

    def result(self, name, ok, why=""):
        self.results.append((name, ok))
        name = "%s: %s" % (self.guest.vga, name)
        print(("pass %s" % name) if ok else ("FAIL %s: %s" % (name, why)), flush=True)

    def exit_through_menu(self, name):
        g = self.guest
        screen, _ = g.screen()
        if not menu_shown(screen):
            g.key("esc")
            screen, _ = g.wait_screen(menu_shown, 10)
            if not screen:
                return False
        # The menu opens on the line it was left on: step to Exit.
        for _ in range(len(e2e.MENU_LABELS)):
            screen, _ = g.screen()
            item = screen.selected(e2e.MENU_LABELS, e2e.MENU_Y)
            if item == e2e.M_EXIT:
                break
            g.key("down" if item is not None and item >= e2e.M_EXIT // 2 else "up")
        else:
            return False
        g.key("alt")         # B: do it
        g.key("alt")         # B: confirm
        return g.wait_line(r"^trial: case %s exit " % name, 20) is not None

    def console_back(self, name):
        """After the program: the shell on the console's first terminal runs a typed command."""
        g = self.guest
        check = name + " console"
        if not g.wait_line(r"^trial: case %s shell" % name, 30):
            return self.result(check, False, "the guest did not get to its shell")
        time.sleep(1.5)
        g.type_text("echo KEYBOARD_OK >/dev/ttyS0\n")
        typed = g.wait_line(r"^KEYBOARD_OK", 15) is not None
        image = g.screendump()
        text = shows_console_text(image)
        g.type_text("exit\n")
        g.wait_line(r"^trial: case %s done" % name, 50)
        if typed and text:
            return self.result(check, True)
        why = []
        if not typed:
            why.append("a command typed on the console did not run")
        if not text:
            why.append("the screen (%dx%d) shows no console text" % image.size)
        self.result(check, False, "; ".join(why))

    def started(self, name, timeout=60):
        """Waits for the program's main menu (it opens by itself after start-up) or its end."""
        g = self.guest
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen, image = g.screen()
            if menu_shown(screen):
                return screen, image, None
            ended = [line for line in g.lines()[g.seen:] if line.startswith("trial: case %s exit " % name)]
            if ended:
                return None, image, ended[0]
            time.sleep(0.5)
        return None, image, None

    def case_output(self, name):
        """What the program of the case wrote, once the guest has listed it (after its end)."""
        deadline = time.time() + 10
        while True:
            lines = self.guest.lines()
            end = [i for i, line in enumerate(lines) if line.startswith("trial: case %s save:" % name)]
            if end or time.time() > deadline:
                break
            time.sleep(0.2)
        start = [i for i, line in enumerate(lines) if line.startswith("trial: case %s exit " % name)]
        if not start:
            return []
        stop = end[0] if end else len(lines)
        return [line[len("trial: out: "):] for line in lines[start[0]:stop] if line.startswith("trial: out: ")]

    def program_output(self, name):
        out = self.case_output(name)
        return " | ".join(out) if out else "(nothing)"

    def play_figure(self, size, seconds=8):
        """Prints the program's processor time per second of play (the demo's welcome screen)."""
        def latest():
            for line in reversed(self.guest.lines()):
                if line.startswith("trial: cpu main "):
                    up, user, system = line.split()[3:6]
                    return float(up), (int(user) + int(system)) / 100
            return None
        time.sleep(2.5)   # a sample taken in play
        first = latest()
        time.sleep(seconds)
        last = latest()
        if first and last and last[0] > first[0]:
            print("figure %s: the program's processor time in play: %.2f s per second (%dx%d console)" %
                  ((self.guest.vga, (last[1] - first[1]) / (last[0] - first[0])) + tuple(size)), flush=True)

    def main_case(self):
        g = self.guest
        if not g.wait_line(r"^trial: case main start", 120):
            raise Failure("the guest did not start the first case: " + " | ".join(g.lines()[-5:]))
        screen, image, ended = self.started("main")
        if not screen:
            self.result("picture", False, "no main menu on the screen %s" %
                        ("(the program ended: %s; %s)" % (ended, self.program_output("main")) if ended
                         else "within 60 s (screen %dx%d)" % image.size))
            return
        g.key("esc")                      # SELECT: back to the game
        screen, image = g.wait_screen(game_shown, 10)
        if screen and outside_black(image):
            self.result("picture", True)
        else:
            self.result("picture", False, "the emulated picture is not in the middle of the %dx%d screen" % image.size)
        self.play_figure(image.size)
        g.key("esc")                      # SELECT: the main menu
        screen, _ = g.wait_screen(menu_shown, 10)
        self.result("menu", screen is not None, "Escape did not bring up the main menu")
        g.key("esc")
        g.wait_screen(game_shown, 10)
        g.key("tab-alt", hold_ms=400)     # L held + B: quick save to slot 0
        time.sleep(1.5)
        exited = self.exit_through_menu("main")
        out = self.case_output("main")
        audio = [line for line in out if "audio" in line]
        self.result("sound", exited and not audio,
                    "; ".join(audio) if audio else "the program did not end, so its output is not known")
        saves = [line for line in g.trial_lines("trial: case main save: ")]
        self.result("quick-save", bool(saves) and "sav_default_0.stz" in saves[-1],
                    "save/ holds: %s" % (saves[-1] if saves else "(not listed)"))
        self.result("exit", exited, "the program did not end through the menu's Exit")
        self.console_back("main")

    def starting_case(self, name, what):
        """A case where the program must start (its menu shows) and then ends through Exit."""
        g = self.guest
        if not g.wait_line(r"^trial: case %s start" % name, 60):
            return self.result(name, False, "the guest did not start the case")
        screen, image, ended = self.started(name)
        if screen:
            self.result(name, self.exit_through_menu(name), "the program did not end through the menu's Exit")
        else:
            self.result(name, False, "%s: %s" % (what, (ended + "; " + self.program_output(name)) if ended else
                                                 "no main menu within 60 s"))
        self.console_back(name)

    def fatal_case(self):
        g = self.guest
        name = "fatal"
        if not g.wait_line(r"^trial: case fatal start", 60):
            return self.result(name, False, "the guest did not start the case")
        ended = g.wait_line(r"^trial: case fatal exit ", 40)
        out = self.case_output(name)
        said = any("no keyboard skin in ./graphics/ directory !" in line for line in out)
        ok = ended is not None and ended.endswith(" 1") and said
        self.result(name, ok, "ended: %s; said: %s" % (ended, self.program_output(name)))
        self.console_back(name)

    def run(self):
        self.main_case()
        self.starting_case("no-rom", "without to770.rom the program did not start")
        self.fatal_case()
        self.starting_case("no-mouse", "without a mouse device the program did not start")
        return all(ok for _, ok in self.results)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kernel", required=True)
    parser.add_argument("--initrd", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--font", required=True)
    parser.add_argument("--vga", default="cirrus")
    parser.add_argument("--keep", help="copy the serial log and screendumps here")
    args = parser.parse_args()
    guest = Guest(args)
    ok = False
    try:
        ok = Trial(guest).run()
    except Failure as failure:
        print("FAIL %s: device trial: %s" % (args.vga, failure), flush=True)
    finally:
        guest.stop()
        if not ok:
            print("-- the guest's serial console, last lines:")
            for line in guest.lines()[-25:]:
                print("   " + line)
        if args.keep:
            subprocess.run(["cp", "-R", args.work, args.keep], check=False)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
