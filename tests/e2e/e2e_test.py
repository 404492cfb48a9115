#!/usr/bin/env python3
"""End-to-end run of the real septante program in a virtual X server.

A temporary home folder holds the program's pictures, the project's demo
firmware as "to770.rom" and a real SAP image in disk/. The script presses
the desktop keys that stand for the handheld's buttons (xdotool), reads the
window back (ImageMagick's import) and checks what a user sees: the main
menu at start-up, a disk loaded from the browser, a screenshot, a save slot
written and loaded back, a ".kbd" and a ".set" file saved and read back
through their menus, the frame-rate counter those settings turn on, and Exit
ending the process with status 0. A second run, with a firmware of the
project's (media_reader.asm) that reads the tape and a disk sector on every
reset, loads a real tape and a real disk image out of .zip archives through
the browser (the tape alone in its archive loads at once; the disk is picked
among the archive's entries) and checks, in a save slot's snapshot, the
bytes the firmware read. A third run, with a firmware that counts frames
(frame_counter.asm), holds the rewind button (L + Y) and reads the counter
back from quick saves: lower after the hold than before it, by about what
the hold steps back, then running on at the paced rate. A fourth, with a
firmware that reads the tape and then records 256 bytes through the ROM's
cassette routine on every reset (tests/machine/roms/tape_recorder.asm),
starts with no tape, so the recording makes a new tape in k7/; loads it
through the browser and finds the bytes read back and the next 256 recorded
after them, the tape as it was kept as a .bak; records into the middle of
another tape; and finds a read-only tape and a zipped one refusing, unchanged.

Screen text is read the way the program draws it: the window is the 400x240
screen scaled by a whole factor, and each 6x10 cell is matched against the
glyphs of the program's font (src/platform/font_6x10.cpp).

Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool or import).
"""

import argparse
import gzip
import io
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

SKIP = 77

# Desktop keys of the handheld's buttons (X keysyms).
KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT = "Up", "Down", "Left", "Right"
KEY_A, KEY_B, KEY_X, KEY_Y = "Control_L", "Alt_L", "space", "Shift_L"
KEY_SELECT, KEY_START = "Escape", "Return"
KEY_L = "Tab"

WIDTH, HEIGHT = 400, 240


def rgb565(r, g, b):
    """A colour as the 16-bit screen holds it, widened back to 8 bits."""
    return (r & 0xF8, g & 0xFC, b & 0xF8)


WHITE = rgb565(255, 255, 255)
CYAN = rgb565(0, 176, 176)
GREEN = rgb565(0, 255, 0)
YELLOW = rgb565(255, 255, 0)
RED = rgb565(255, 0, 0)
MAGENTA = rgb565(255, 0, 128)

# Main menu: label y of each item, labels drawn at x = 50.
MENU_Y = [5, 15, 25, 35, 55, 65, 75, 95, 115, 125, 135, 145, 165, 175, 195, 205, 225]
MENU_LABELS = ["Save Screenshot :", "Volume          :", "Rewind K7       :", "Command         :",
               "Load Slot", "Save Slot", "Delete Slot", "Help", "Load Disk 0", "Load Disk 1",
               "Load K7", "Load State", "Keyboard", "Settings", "Soft Reset", "Back to TO7-70", "Exit"]
(M_SCREENSHOT, M_LOAD_SLOT, M_SAVE_SLOT, M_LOAD_DISK0, M_LOAD_K7, M_KEYBOARD, M_SETTINGS, M_BACK,
 M_EXIT) = 0, 4, 5, 8, 10, 12, 13, 15, 16
MENU_MESSAGE = (130, 155)

KEYMAP_LABELS = ["Skin     :", "Mapping  :", "Up       :", "Down     :", "Left     :", "Right    :",
                 "B        :", "Y        :", "X        :", "A        :", "LTrigger :", "RTrigger :",
                 "JoyFire  :", "JoyUp    :", "JoyDown  :", "JoyLeft  :", "JoyRight :",
                 "Load Keyboard", "Save Keyboard", "Set Hotkeys", "Reset Keyboard", "Back to Menu"]
KEYMAP_Y = [5 + 10 * i + (10 if i >= 17 else 0) for i in range(len(KEYMAP_LABELS))]
K_X, K_LOAD, K_SAVE, K_BACK = 8, 17, 18, 21
KEYMAP_MESSAGE = (220, 80)

SETTINGS_LABELS = ["Sound enable       :", "Active Joystick    :", "Speed limiter      :",
                   "Skip frame         :", "Display fps        :", "Render mode        :",
                   "Joystick as cursor :", "Auto fire period   :", "Display LR led     :",
                   "Clock frequency    :", "Basic version      :", "Load settings", "Save settings",
                   "Reset settings", "Back to Menu"]
SETTINGS_Y = [5 + 10 * i for i in range(len(SETTINGS_LABELS))]
S_FPS, S_LOAD, S_SAVE, S_BACK = 4, 11, 12, 14
SETTINGS_MESSAGE = (210, 165)


def NOTICE_AT(text):
    """Where a notice over the game sits: the bottom right corner, ending at column 393."""
    return (394 - 6 * len(text), 225)

GAME = "widedot_vscroll_0"

# What media_reader.asm keeps in the base RAM (bank 1, 0x6000-0x9FFF).
TAPEEND, DISKCC, DISKST, SECTOR, TAPE = 0x7000, 0x7002, 0x7003, 0x7100, 0x8000
# Where frame_counter.asm counts the frames since reset (a big-endian word).
FRAMES = 0x7000
# What tape_recorder.asm keeps: the address after the last byte read (a
# big-endian word; the bytes from TAPE on), the condition codes and status
# after opening for writing, the bytes recorded (a word) and the condition
# codes after closing. It reads at most TAPE_READ bytes, then records RECORD.
READEND, OPENCC, OPENST, RECORDED, CLOSECC = 0x7000, 0x7002, 0x7003, 0x7004, 0x7008
TAPE_READ = 300
RECORD = bytes(n ^ 0x5A for n in range(256))

# The machine runs 50 frames a second; holding the rewind button steps back
# one kept state (10 frames) every 4 frames: 2.5 times real time.
FRAME_RATE = 50
REWIND_SPEED = 2.5


class Failure(Exception):
    pass


def load_font(path):
    """The 256 glyphs of the C++ font table: 10 row bytes each, bit 5 leftmost."""
    glyphs = {}
    pattern = re.compile(r"/\*\s*0x([0-9A-Fa-f]{2}).*?\*/\s*((?:0x[0-9A-Fa-f]{2},?\s*){10})")
    with open(path, encoding="utf-8") as source:
        for match in pattern.finditer(source.read()):
            glyphs[int(match.group(1), 16)] = [int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]{2}", match.group(2))]
    if len(glyphs) != 256:
        raise Failure(f"{path}: read {len(glyphs)} glyphs instead of 256")
    return glyphs


class Screen:
    """The window read back as the 400x240 screen (one pixel per scaled block)."""

    def __init__(self, image, font):
        from PIL import Image
        self.image = image.convert("RGB")
        self.scale = self.image.width // WIDTH
        if self.scale < 1 or self.image.width != WIDTH * self.scale or self.image.height != HEIGHT * self.scale:
            raise Failure(f"window of {self.image.width}x{self.image.height} is not the screen scaled")
        self.font = font
        self.pixels = self.image.resize((WIDTH, HEIGHT), Image.NEAREST).load()

    def pixel(self, x, y):
        return self.pixels[x, y]

    def text_at(self, x, y, count, colour):
        """The text drawn in colour in count cells from (x, y); '?' for a cell that is no glyph."""
        text = ""
        for i in range(count):
            cx = x + 6 * i
            lit = [[close(self.pixel(cx + k, y + r), colour) for k in range(6)] for r in range(10)]
            found = "?"
            for code in range(0x20, 0x100):
                if 0x7F <= code <= 0xA0:
                    continue
                rows = self.font[code]
                if all(bool(rows[r] & (0x20 >> k)) == lit[r][k] for r in range(10) for k in range(6)):
                    found = chr(code)
                    break
            text += found
        return text.rstrip(" ")

    def shows(self, x, y, text, colour):
        return self.text_at(x, y, len(text), colour) == text

    def selected(self, labels, ys):
        """The item whose label is drawn white, or None."""
        for i, (label, y) in enumerate(zip(labels, ys)):
            if self.shows(50, y, label, WHITE):
                return i
        return None


def close(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


class Session:
    def __init__(self, args, work, name="home"):
        self.args = args
        self.work = work
        self.name = name
        self.home = os.path.join(work, name)
        self.font = load_font(args.font)
        self.xvfb = None
        self.program = None
        self.env = None
        self.window = None
        self.last = None

    # --- set-up ---------------------------------------------------------

    def make_home(self, rom):
        shutil.copytree(self.args.data, self.home, ignore=shutil.ignore_patterns("demo", "firmware", "CMakeLists.txt"))
        for folder in ("memo7", "k7", "disk", "snap", "kbd", "set", "save", "scr"):
            os.makedirs(os.path.join(self.home, folder), exist_ok=True)
        shutil.copyfile(rom, os.path.join(self.home, "to770.rom"))

    def start_x(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "w"))
        os.close(write_end)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if not ready:
                if time.time() > deadline or self.xvfb.poll() is not None:
                    raise Failure("Xvfb did not start (see xvfb.log)")
                continue
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb closed its display pipe")
            number += chunk
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip(), SDL_VIDEODRIVER="x11",
                        SDL_AUDIODRIVER="dummy")
        # A sanitizer build reports into files: the program closes its
        # standard error before the leak check runs.
        sanitizer_log = "log_path=" + os.path.join(self.work, "sanitizer-" + self.name)
        suppressions = "print_suppressions=0:suppressions=" + os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        for name, option in (("ASAN_OPTIONS", sanitizer_log), ("UBSAN_OPTIONS", sanitizer_log),
                             ("LSAN_OPTIONS", suppressions)):
            self.env[name] = ":".join(filter(None, (self.env.get(name), option)))

    def start_program(self):
        self.stdout = open(os.path.join(self.work, self.name + "-stdout.txt"), "wb")
        self.stderr = open(os.path.join(self.work, self.name + "-stderr.txt"), "wb")
        self.program = subprocess.Popen([self.args.septante], cwd=self.home, env=self.env,
                                        stdout=self.stdout, stderr=self.stderr)
        deadline = time.time() + 30
        while self.window is None:
            if self.program.poll() is not None:
                raise Failure(f"septante ended with status {self.program.returncode} before its window opened")
            if time.time() > deadline:
                raise Failure("no window named Septante")
            found = subprocess.run(["xdotool", "search", "--name", "^Septante$"], env=self.env,
                                   capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.split():
                self.window = found.stdout.split()[0]
            else:
                time.sleep(0.2)
        self.xdotool("mousemove", "20", "20")
        self.xdotool("windowfocus", "--sync", self.window)

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.kill()
            self.xvfb.wait()

    # --- input and output -------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True)

    def tap(self, key, hold=0.05, gap=0.3):
        """A press and release (one xdotool run, so the hold stays short of the
        menus' 150 ms repeat), then a pause longer than that repeat filter."""
        self.xdotool("keydown", key, "sleep", str(hold), "keyup", key)
        time.sleep(gap)

    def grab(self):
        from PIL import Image
        png = subprocess.run(["import", "-window", self.window, "png:-"], env=self.env, check=True,
                             capture_output=True).stdout
        self.last = Image.open(io.BytesIO(png))
        self.last.load()
        return Screen(self.last, self.font)

    def wait_for(self, what, condition, timeout=10.0):
        """Polls the window until condition(screen) holds; the screen it held on."""
        deadline = time.time() + timeout
        while True:
            if self.program.poll() is not None:
                raise Failure(f"septante ended with status {self.program.returncode} while waiting for {what}")
            screen = self.grab()
            if condition(screen):
                return screen
            if time.time() > deadline:
                raise Failure(f"timed out waiting for {what}")
            time.sleep(0.05)

    def wait_for_file(self, what, path, timeout=10.0):
        deadline = time.time() + timeout
        while not os.path.isfile(path):
            if time.time() > deadline:
                raise Failure(f"no {what}: {path} was not written")
            time.sleep(0.05)

    # --- menus ------------------------------------------------------------

    def select(self, labels, ys, target, what):
        """Moves a menu's highlight to target with up and down (the shorter way round)."""
        def highlight(screen):
            return screen.selected(labels, ys)
        current = highlight(self.wait_for(what, lambda s: highlight(s) is not None))
        count = len(labels)
        while current != target:
            down = (target - current) % count
            self.tap(KEY_DOWN if down <= count - down else KEY_UP)
            before = current
            current = highlight(self.wait_for(f"{what}: the highlight to move from item {before}",
                                              lambda s: highlight(s) not in (None, before)))

    def main_menu_item(self, target):
        self.select(MENU_LABELS, MENU_Y, target, "the main menu")

    def open_main_menu(self):
        self.tap(KEY_SELECT)
        self.wait_for("the main menu", lambda s: s.shows(50, 205, "Back to TO7-70", CYAN)
                      or s.shows(50, 205, "Back to TO7-70", WHITE))

    def back_to_machine(self):
        self.main_menu_item(M_BACK)
        self.tap(KEY_B)
        self.wait_for("the menu to close", lambda s: s.selected(MENU_LABELS, MENU_Y) is None)

    def expect_message(self, position, text, colour, where):
        self.wait_for(f'"{text}" in the {where}', lambda s: s.shows(position[0], position[1], text, colour), 5)

    def open_browser(self, what):
        """Chooses the highlighted main-menu item and waits for its browser."""
        self.tap(KEY_B)
        self.wait_for(f"the {what} browser", lambda s: s.shows(0, 15, "..", WHITE) or s.shows(0, 15, "..", CYAN))

    def expect_loaded(self, game):
        """"File loaded !", the menu closing, and the game's title in the menu opened again."""
        self.expect_message(MENU_MESSAGE, "File loaded !", YELLOW, "main menu")
        self.wait_for("the menu to close after loading", lambda s: s.selected(MENU_LABELS, MENU_Y) is None)
        self.open_main_menu()
        title = "Game: " + game
        self.wait_for(f"the title {title}", lambda s: s.shows(360 - 6 * len(title), 5, title, WHITE))
        return title

    def browse_to(self, name):
        """In the file browser: highlights the entry called name and chooses it with B."""
        def row_of(screen):
            for row in range(20):
                for colour in (WHITE, CYAN):
                    if screen.shows(0, 15 + 10 * row, name, colour):
                        return row, colour
            return None

        def highlighted(screen):
            for row in range(20):
                text = screen.text_at(0, 15 + 10 * row, 28, WHITE)
                if text and "?" not in text:
                    return row
            return None

        for _ in range(30):
            screen = self.wait_for(f"{name} in the browser", lambda s: row_of(s) is not None)
            row, colour = row_of(screen)
            if colour == WHITE:
                self.tap(KEY_B)
                return
            high = highlighted(screen)
            self.tap(KEY_UP if high is not None and row < high else KEY_DOWN)
        raise Failure(f"could not highlight {name} in the browser")

    # --- the scenario -------------------------------------------------------

    def run(self):
        self.make_home(self.args.rom)
        shutil.copyfile(self.args.sap, os.path.join(self.home, "disk", GAME + ".sap"))
        self.start_x()
        self.start_program()

        first = self.wait_for("the main menu at start-up",
                              lambda s: s.shows(50, 5, "Save Screenshot :", CYAN), 15)
        if first.scale != 3:
            raise Failure(f"a 1280x1024 desktop shows the screen scaled by {first.scale}, not 3")
        if first.selected(MENU_LABELS, MENU_Y) != 10:
            raise Failure("the first menu does not highlight Load K7")
        self.check("the game title", first.shows(360 - 6 * 13, 5, "Game: default", WHITE))
        print("main menu open at start-up, window 1200x720")

        # The pointer moving over the window (hundreds of motion events
        # queued in front of a key) delays no press.
        before = first.selected(MENU_LABELS, MENU_Y)
        moves = []
        for i in range(400):
            moves += ["mousemove", "--window", self.window, str(40 + (i * 13) % 1100), str(40 + (i * 7) % 640)]
        self.xdotool(*moves)
        self.tap(KEY_DOWN, gap=0)
        self.wait_for("the highlight to move at once after the pointer's motion",
                      lambda s: s.selected(MENU_LABELS, MENU_Y) == (before + 1) % len(MENU_LABELS), 1.5)
        print("a press right after 400 pointer moves acts at once")

        # A disk from the browser.
        self.main_menu_item(M_LOAD_DISK0)
        self.open_browser("disk")
        self.browse_to(GAME + ".sap")
        print("disk loaded: " + self.expect_loaded(GAME))

        # A screenshot of the emulated picture, taken after the menu has gone.
        self.main_menu_item(M_SCREENSHOT)
        self.tap(KEY_B)
        shot = os.path.join(self.home, "scr", "screenshot_0.png")
        self.wait_for_file("screenshot", shot)
        self.wait_for("the screenshot's notice", lambda s: s.shows(*NOTICE_AT("screenshot_0.png"),
                                                                    "screenshot_0.png", YELLOW), 2)
        time.sleep(0.2)
        self.check_screenshot(shot, self.grab())
        self.wait_for("the notice to go", lambda s: all(s.pixel(x, y) == (0, 0, 0)
                                                        for y in range(225, 235) for x in range(280, 400)), 3)
        print("screenshot written with the emulated picture, its name shown for a moment and not in it")

        # A save slot written and loaded back.
        self.open_main_menu()
        self.main_menu_item(M_SAVE_SLOT)
        self.tap(KEY_B)
        self.expect_message(MENU_MESSAGE, "File saved !", YELLOW, "main menu")
        stz = os.path.join(self.home, "save", f"sav_{GAME}_0.stz")
        png = os.path.join(self.home, "save", f"sav_{GAME}_0.png")
        self.check("the slot files", os.path.isfile(stz) and os.path.isfile(png))
        after = self.wait_for("slot 0 marked used", lambda s: s.shows(140, 55, "0 - used", MAGENTA), 5)
        self.check_thumbnail(png, after)
        self.main_menu_item(M_LOAD_SLOT)
        self.tap(KEY_B)
        self.expect_message(MENU_MESSAGE, "File loaded !", YELLOW, "main menu")
        self.wait_for("the menu to close after loading the slot",
                      lambda s: s.selected(MENU_LABELS, MENU_Y) is None)
        print("slot 0 saved (" + os.path.basename(stz) + ", " + os.path.basename(png) + ") and loaded back")

        # The key mapping: X of the normal layer from "1" to "2", saved; then
        # edited again and the file read back.
        self.open_main_menu()
        self.main_menu_item(M_KEYBOARD)
        self.tap(KEY_B)
        self.wait_for("the key-mapping menu", lambda s: s.selected(KEYMAP_LABELS, KEYMAP_Y) is not None)
        self.keymap_item(K_X)
        self.wait_for('X mapped to "1"', lambda s: s.shows(120, KEYMAP_Y[K_X], "1", WHITE))
        self.tap(KEY_RIGHT)
        self.wait_for('X mapped to "2"', lambda s: s.shows(120, KEYMAP_Y[K_X], "2", WHITE))
        self.keymap_item(K_SAVE)
        self.tap(KEY_B)
        self.expect_message(KEYMAP_MESSAGE, "File saved !", YELLOW, "key-mapping menu")
        kbd = os.path.join(self.home, "kbd", GAME + ".kbd")
        lines = read_lines(kbd)
        self.check(f"{kbd} with 51 lines, X=1", len(lines) == 51 and "X=1" in lines and lines[0] == "UP=73")
        self.keymap_item(K_X)
        self.tap(KEY_RIGHT)
        self.wait_for('X mapped to "3"', lambda s: s.shows(120, KEYMAP_Y[K_X], "3", WHITE))
        self.keymap_item(K_LOAD)
        self.tap(KEY_B)
        self.browse_to(GAME + ".kbd")
        self.expect_message(KEYMAP_MESSAGE, "File loaded !", YELLOW, "key-mapping menu")
        self.keymap_item(K_X)
        self.wait_for('X mapped to "2" again', lambda s: s.shows(120, KEYMAP_Y[K_X], "2", WHITE))
        self.keymap_item(K_BACK)
        self.tap(KEY_B)
        self.wait_for("the main menu", lambda s: s.selected(MENU_LABELS, MENU_Y) == M_KEYBOARD)
        print("key mapping saved to " + os.path.basename(kbd) + " and read back")

        # The settings: the frame-rate counter on, saved; off again, and the
        # file read back.
        self.main_menu_item(M_SETTINGS)
        self.tap(KEY_B)
        self.wait_for("the settings menu", lambda s: s.selected(SETTINGS_LABELS, SETTINGS_Y) is not None)
        self.settings_item(S_FPS)
        self.wait_for("Display fps: no", lambda s: s.shows(190, SETTINGS_Y[S_FPS], "no", WHITE))
        self.tap(KEY_RIGHT)
        self.wait_for("Display fps: yes", lambda s: s.shows(190, SETTINGS_Y[S_FPS], "yes", WHITE))
        self.settings_item(S_SAVE)
        self.tap(KEY_B)
        self.expect_message(SETTINGS_MESSAGE, "File saved !", YELLOW, "settings menu")
        set_file = os.path.join(self.home, "set", GAME + ".set")
        lines = read_lines(set_file)
        self.check(f"{set_file} with 9 lines, to7_view_fps=1", len(lines) == 9 and "to7_view_fps=1" in lines)
        self.settings_item(S_FPS)
        self.tap(KEY_RIGHT)
        self.wait_for("Display fps: no", lambda s: s.shows(190, SETTINGS_Y[S_FPS], "no", WHITE))
        self.settings_item(S_LOAD)
        self.tap(KEY_B)
        self.browse_to(GAME + ".set")
        self.expect_message(SETTINGS_MESSAGE, "File loaded !", YELLOW, "settings menu")
        self.wait_for("Display fps: yes after loading",
                      lambda s: s.shows(190, SETTINGS_Y[S_FPS], "yes", CYAN))
        self.settings_item(S_BACK)
        self.tap(KEY_B)
        self.wait_for("the main menu", lambda s: s.selected(MENU_LABELS, MENU_Y) == M_SETTINGS)
        self.back_to_machine()
        counter = self.wait_for("the frame-rate counter", lambda s: re.fullmatch(
            r"336 +\d+", s.text_at(0, 0, 7, WHITE)) is not None)
        print("settings saved to " + os.path.basename(set_file) + " and read back; counter shows "
              + counter.text_at(0, 0, 7, WHITE))

        self.exit_program(b"Erreur: impossible de trouver cd90-640.rom\n")

    def exit_program(self, expected_out):
        """Exit, confirmed with B: status 0, no sanitizer report, nothing on
        standard error and expected_out on standard output."""
        self.open_main_menu()
        self.main_menu_item(M_EXIT)
        self.tap(KEY_B)
        self.expect_message(MENU_MESSAGE, "press B to confirm !", RED, "main menu")
        self.tap(KEY_B, gap=0)
        try:
            status = self.program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("Exit confirmed with B did not end the process")
        reports = [f for f in os.listdir(self.work) if f.startswith("sanitizer-" + self.name + ".")]
        for report in reports:
            print(open(os.path.join(self.work, report), errors="replace").read())
        self.check(f"no sanitizer report (got {reports})", not reports)
        self.check(f"exit status 0 (got {status})", status == 0)
        self.stdout.close()
        self.stderr.close()
        err = open(os.path.join(self.work, self.name + "-stderr.txt"), "rb").read()
        out = open(os.path.join(self.work, self.name + "-stdout.txt"), "rb").read()
        self.check(f"nothing on standard error (got {err!r})", err == b"")
        self.check(f"standard output {expected_out!r} (got {out!r})", out == expected_out)
        print("Exit ended the process with status 0")

    # --- media from archives ------------------------------------------------

    def make_media_home(self):
        self.make_home(self.args.media_rom)
        # The disk routines are the emulator's own: the disk-controller ROM's
        # bytes are never run, any 2 KB will do.
        with open(os.path.join(self.home, "cd90-640.rom"), "wb") as f:
            f.write(b"\xff" * 2048)
        with zipfile.ZipFile(os.path.join(self.home, "k7", "tapes.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("readme.txt", "the only tape of this archive loads at once\n")
            z.write(self.args.k7, "cassettes/" + os.path.basename(self.args.k7))
        with zipfile.ZipFile(os.path.join(self.home, "disk", "disks.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.write(self.args.second_sap, "other/" + os.path.basename(self.args.second_sap))
            z.write(self.args.sap, "a/" + GAME + ".sap")

    def run_media(self):
        self.make_media_home()
        self.start_x()
        self.start_program()
        first = self.wait_for("the main menu at start-up", lambda s: s.shows(50, 5, "Save Screenshot :", CYAN), 15)
        if first.selected(MENU_LABELS, MENU_Y) != 10:
            raise Failure("the first menu does not highlight Load K7")

        # The tape: its archive holds one, which loads at once.
        self.open_browser("cassette")
        self.browse_to("tapes.zip")
        title = self.expect_loaded(os.path.splitext(os.path.basename(self.args.k7))[0])
        print("tape loaded at once from tapes.zip: " + title)

        # The disk: the archive opens like a folder of its two images.
        self.main_menu_item(M_LOAD_DISK0)
        self.open_browser("disk")
        self.browse_to("disks.zip")
        entry = "a/" + GAME + ".sap"
        self.wait_for("the archive's entries", lambda s: s.shows(0, 25, entry, WHITE) or s.shows(0, 25, entry, CYAN))
        second = "other/" + os.path.basename(self.args.second_sap)
        if len(second) > 28:
            second = "..." + second[-25:]   # a long path shows its end
        self.check("the archive's second entry", self.grab().shows(0, 35, second, CYAN))
        self.browse_to(entry)
        print("disk chosen in disks.zip: " + self.expect_loaded(GAME))

        # What the firmware read, from a slot saved now.
        self.main_menu_item(M_SAVE_SLOT)
        self.tap(KEY_B)
        self.expect_message(MENU_MESSAGE, "File saved !", YELLOW, "main menu")
        with open(os.path.join(self.home, "save", f"sav_{GAME}_0.stz"), "rb") as f:
            ram = base_ram(f.read())
        at = lambda address: address - 0x6000
        tape = open(self.args.k7, "rb").read()
        end = int.from_bytes(ram[at(TAPEEND):at(TAPEEND) + 2], "big")
        self.check(f"the tape read to its end (0x{end:04X}, {len(tape)} bytes)", end == TAPE + len(tape) + 1)
        self.check("the tape's bytes as the firmware read them", ram[at(TAPE):at(TAPE) + len(tape)] == tape)
        image = open(self.args.sap, "rb").read()
        offset = 20 * 4192 + 1 * 262 - 196
        sector = bytes(b ^ 0xB3 for b in image[offset + 4:offset + 260])
        self.check(f"the sector read without error (CC 0x{ram[at(DISKCC)]:02X}, status 0x{ram[at(DISKST)]:02X})",
                   ram[at(DISKCC)] & 1 == 0 and ram[at(DISKST)] == 0)
        self.check("track 20 sector 1 of the zipped disk as the firmware read it",
                   ram[at(SECTOR):at(SECTOR) + 256] == sector)
        print(f"the firmware read the {len(tape)}-byte tape and track 20 sector 1 of the zipped disk")
        self.back_to_machine()
        self.exit_program(b"")

    # --- rewind ---------------------------------------------------------------

    def quick_save(self, stz):
        """L + B, the left layer's "C_SAVE": waits for the slot file to be
        replaced (a save renames a new file over it) and returns the frame
        counter it holds and the time it was written."""
        before = os.stat(stz) if os.path.isfile(stz) else None
        self.xdotool("keydown", KEY_L, "sleep", "0.1", "keydown", KEY_B, "sleep", "0.05", "keyup", KEY_B,
                     "sleep", "0.1", "keyup", KEY_L)
        deadline = time.time() + 10
        while True:
            if os.path.isfile(stz):
                with open(stz, "rb") as f:
                    info = os.fstat(f.fileno())
                    if before is None or (info.st_ino, info.st_mtime_ns) != (before.st_ino, before.st_mtime_ns):
                        ram = base_ram(f.read())
                        frames = int.from_bytes(ram[FRAMES - 0x6000:FRAMES - 0x6000 + 2], "big")
                        return frames, info.st_mtime_ns / 1e9
            if self.program.poll() is not None:
                raise Failure(f"septante ended with status {self.program.returncode} while saving slot 0")
            if time.time() > deadline:
                raise Failure(f"the quick save did not replace {stz}")
            time.sleep(0.02)

    def run_rewind(self):
        self.make_home(self.args.frame_rom)
        self.start_x()
        self.start_program()
        self.wait_for("the main menu at start-up", lambda s: s.shows(50, 5, "Save Screenshot :", CYAN), 15)
        self.back_to_machine()

        # Eight seconds of play kept, then a slot, the rewind button held
        # and a slot at once after its release, and one more a moment later.
        hold = 1.6
        time.sleep(8)
        stz = os.path.join(self.home, "save", "sav_default_0.stz")
        before, t1 = self.quick_save(stz)
        self.xdotool("keydown", KEY_L, "sleep", "0.1", "keydown", KEY_Y, "sleep", str(hold), "keyup", KEY_Y,
                     "sleep", "0.1", "keyup", KEY_L)
        after, t2 = self.quick_save(stz)
        time.sleep(1.5)
        later, t3 = self.quick_save(stz)
        self.wait_for("the quick save's notice", lambda s: s.shows(*NOTICE_AT("Slot 0 saved !"), "Slot 0 saved !",
                                                                   YELLOW), 2)
        print(f"frame counter {before} before holding L + Y for {hold} s, {after} after, "
              f"{later} {t3 - t2:.2f} s later")

        self.check(f"a frame counter of 8 s of play before the hold (got {before})", before >= 8 * FRAME_RATE // 2)
        self.check(f"the frame counter lower after the hold than before it ({after} after, {before} before)",
                   after < before)
        rate = (later - after) / (t3 - t2)
        self.check(f"the machine running on after the hold, paced: about {FRAME_RATE} frames a second, "
                   f"no burst (got {rate:.1f})", FRAME_RATE / 2 <= rate <= FRAME_RATE * 1.5)
        # The frames the machine ran between the first two slots, outside the
        # hold, at the rate it ran at afterwards; the rest is what rewinding
        # took back. A burst of frames at the release, before the second
        # slot, would show as a shorter step back.
        back = before + rate * (t2 - t1 - hold) - after
        expected = hold * REWIND_SPEED * FRAME_RATE
        print(f"the hold stepped back about {back:.0f} frames ({expected:.0f} at {REWIND_SPEED} times real time); "
              f"then {rate:.1f} frames a second")
        self.check(f"the hold stepping back about {expected:.0f} frames (got {back:.0f})",
                   0.7 * expected <= back <= 1.3 * expected)
        self.exit_program(b"Erreur: impossible de trouver cd90-640.rom\n")

    # --- tape recording ---------------------------------------------------------

    def slot_ram(self, game):
        """Saves slot 0 from the main menu; bank 1 of the RAM it holds."""
        self.main_menu_item(M_SAVE_SLOT)
        self.tap(KEY_B)
        self.expect_message(MENU_MESSAGE, "File saved !", YELLOW, "main menu")
        with open(os.path.join(self.home, "save", f"sav_{game}_0.stz"), "rb") as f:
            return base_ram(f.read())

    def recorder_outcome(self, game):
        """What tape_recorder.asm read and how its recording went, from a slot."""
        ram = self.slot_ram(game)
        at = lambda address: address - 0x6000
        end = int.from_bytes(ram[at(READEND):at(READEND) + 2], "big")
        read = ram[at(TAPE):at(end)] if end >= TAPE else b""
        recorded = int.from_bytes(ram[at(RECORDED):at(RECORDED) + 2], "big")
        return read, ram[at(OPENCC)] & 1, ram[at(OPENST)], recorded, ram[at(CLOSECC)] & 1

    def wait_for_bytes(self, what, path, expected, timeout=10.0):
        deadline = time.time() + timeout
        while True:
            content = open(path, "rb").read() if os.path.isfile(path) else None
            if content == expected:
                return
            if time.time() > deadline:
                size = "missing" if content is None else f"{len(content)} bytes"
                raise Failure(f"{what}: {path} does not hold the expected {len(expected)} bytes ({size})")
            time.sleep(0.05)

    def load_tape(self, name, game):
        self.main_menu_item(M_LOAD_K7)
        self.open_browser("cassette")
        self.browse_to(name)
        self.expect_loaded(game)

    def run_tape(self):
        self.make_home(self.args.tape_rom)
        k7 = os.path.join(self.home, "k7")
        existing = bytes((7 * n + 1) & 0xFF for n in range(1000))
        locked = bytes((3 * n + 2) & 0xFF for n in range(500))
        zipped = bytes((5 * n + 3) & 0xFF for n in range(400))
        with open(os.path.join(k7, "existing.k7"), "wb") as f:
            f.write(existing)
        with open(os.path.join(k7, "locked.k7"), "wb") as f:
            f.write(locked)
        os.chmod(os.path.join(k7, "locked.k7"), 0o444)
        with zipfile.ZipFile(os.path.join(k7, "zipped.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("inner/zipped.k7", zipped)
        self.start_x()
        self.start_program()
        self.wait_for("the main menu at start-up", lambda s: s.shows(50, 5, "Save Screenshot :", CYAN), 15)

        # No tape: the firmware's recording at start-up made one.
        tape = os.path.join(k7, "tape.k7")
        self.wait_for_bytes("the new tape", tape, RECORD)
        made = sorted(f for f in os.listdir(k7) if f.startswith("tape"))
        self.check(f"one new tape in k7/, no copy of it (got {made})", made == ["tape.k7"])
        print("recording with no tape attached made k7/tape.k7 with the 256 bytes")

        # Loaded through the browser: the bytes read back, the next 256
        # recorded after them, the tape as it was kept beside it.
        self.load_tape("tape.k7", "tape")
        self.wait_for_bytes("the tape recorded on", tape, RECORD + RECORD)
        self.check("tape.k7.bak holding the tape as it was", open(tape + ".bak", "rb").read() == RECORD)
        read, open_carry, _, recorded, close_carry = self.recorder_outcome("tape")
        self.check(f"the 256 bytes read back, then the 0xFF past the end (got {len(read)} bytes)",
                   read == RECORD + b"\xff")
        self.check(f"256 bytes recorded, opened and closed without error (got {recorded}, "
                   f"carry {open_carry} and {close_carry})", recorded == 256 and not open_carry and not close_carry)
        print("tape.k7 loaded: its 256 bytes read back, 256 more recorded after them, tape.k7.bak as it was")

        # Into the middle of a tape: at the position the reading reached.
        self.load_tape("existing.k7", "existing")
        path = os.path.join(k7, "existing.k7")
        self.wait_for_bytes("the tape recorded over", path, existing[:TAPE_READ] + RECORD
                            + existing[TAPE_READ + len(RECORD):])
        self.check("existing.k7.bak holding the tape as it was", open(path + ".bak", "rb").read() == existing)
        read, _, _, recorded, _ = self.recorder_outcome("existing")
        self.check("the tape's first bytes read, then 256 recorded",
                   read == existing[:TAPE_READ] and recorded == 256)
        print(f"existing.k7: 256 bytes recorded over it at byte {TAPE_READ}, existing.k7.bak as it was")

        # A read-only tape and a zipped one refuse, and stay as they were.
        for name, game, content in (("locked.k7", "locked", locked), ("zipped.zip", "zipped", zipped)):
            before = open(os.path.join(k7, name), "rb").read()
            self.load_tape(name, game)
            read, open_carry, open_status, recorded, _ = self.recorder_outcome(game)
            self.check(f"{name}: its first bytes read (got {len(read)})", read == content[:TAPE_READ])
            self.check(f"{name}: opening for writing refused with status 0x80 and the carry "
                       f"(got 0x{open_status:02X}, carry {open_carry}), nothing recorded (got {recorded})",
                       open_carry == 1 and open_status == 0x80 and recorded == 0)
            self.check(f"{name} unchanged, no copy", open(os.path.join(k7, name), "rb").read() == before
                       and not os.path.exists(os.path.join(k7, name + ".bak")))
            print(f"{name}: recording refused (status 0x80, carry set), the file unchanged")
        self.check("no other tape made", sorted(os.listdir(k7)) == sorted(
            ["tape.k7", "tape.k7.bak", "existing.k7", "existing.k7.bak", "locked.k7", "zipped.zip"]))
        self.back_to_machine()
        self.exit_program(b"Erreur: impossible de trouver cd90-640.rom\n")

    def keymap_item(self, target):
        self.select(KEYMAP_LABELS, KEYMAP_Y, target, "the key-mapping menu")

    def settings_item(self, target):
        self.select(SETTINGS_LABELS, SETTINGS_Y, target, "the settings menu")

    def check(self, what, ok):
        if not ok:
            raise Failure("expected " + what)

    def check_screenshot(self, path, window):
        """The file is the whole screen: the emulated picture as the window shows it, a black border."""
        from PIL import Image
        shot = Image.open(path).convert("RGB")
        self.check(f"a 400x240 screenshot (got {shot.size})", shot.size == (WIDTH, HEIGHT))
        pixels = shot.load()
        picture = [pixels[x, y] for y in range(20, 220) for x in range(40, 360)]
        self.check("several colours in the emulated picture", len(set(picture)) >= 3)
        border = [pixels[x, y] for y in range(20, 220) for x in list(range(40)) + list(range(360, 400))]
        self.check("a black border (no menu) in the screenshot", all(p == (0, 0, 0) for p in border))
        corner = [pixels[x, y] for y in range(220, 240) for x in range(200, 400)]
        self.check("no notice in the screenshot", all(p == (0, 0, 0) for p in corner))
        same = sum(close(pixels[x, y], window.pixel(x, y)) for y in range(20, 220) for x in range(40, 360))
        self.check(f"the screenshot's picture as shown in the window ({same} of 64000 pixels alike)",
                   same >= 0.9 * 64000)

    def check_thumbnail(self, path, menu):
        """The slot's thumbnail file, shown by the menu at (200, 40)."""
        from PIL import Image
        thumb = Image.open(path).convert("RGB")
        self.check(f"a 160x100 thumbnail (got {thumb.size})", thumb.size == (160, 100))
        pixels = thumb.load()
        same = sum(close(pixels[x, y], menu.pixel(200 + x, 40 + y)) for y in range(100) for x in range(160))
        self.check(f"the menu showing the slot's thumbnail ({same} of 16000 pixels alike)", same >= 0.9 * 16000)


def base_ram(stz):
    """Bank 1 of the RAM (0x6000-0x9FFF) in a snapshot file's bytes."""
    state = gzip.decompress(stz)
    if state[:8] == b"TO7STATE":
        at = 12
        while at + 8 <= len(state):
            size = int.from_bytes(state[at + 4:at + 8], "little")
            if state[at:at + 4] == b"RAM ":
                return state[at + 8 + 16384:at + 8 + 2 * 16384]
            at += 8 + size
        raise Failure("the snapshot holds no RAM section")
    cart_count = int.from_bytes(state[208:212], "little")
    start = 232 + 16384 * cart_count + 16384
    return state[start:start + 16384]


def read_lines(path):
    if not os.path.isfile(path):
        raise Failure(f"{path} was not written")
    with open(path, encoding="latin-1") as f:
        return f.read().splitlines()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--septante", required=True)
    parser.add_argument("--rom", required=True, help="the demo firmware, used as to770.rom")
    parser.add_argument("--sap", required=True, help="a SAP disk image")
    parser.add_argument("--media-rom", required=True, help="media_reader.asm assembled, used as to770.rom")
    parser.add_argument("--k7", required=True, help="a K7 tape image")
    parser.add_argument("--second-sap", required=True, help="another SAP disk image")
    parser.add_argument("--frame-rom", required=True, help="frame_counter.asm assembled, used as to770.rom")
    parser.add_argument("--tape-rom", required=True, help="tape_recorder.asm assembled, used as to770.rom")
    parser.add_argument("--data", required=True, help="the program's data folder")
    parser.add_argument("--font", required=True, help="src/platform/font_6x10.cpp")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--only", choices=("home", "media", "rewind", "tape"), help="run this run alone")
    args = parser.parse_args()

    missing = [tool for tool in ("Xvfb", "xdotool", "import") if shutil.which(tool) is None]
    if missing:
        print("skipped: " + ", ".join(missing) + " not installed (tools/install-deps.sh installs them)")
        return SKIP
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("FAILED: Python's PIL is missing (python3-pil, installed by tools/install-deps.sh)")
        return 1

    work = tempfile.mkdtemp(prefix="septante-e2e-")
    ok = True
    for name, scenario in (("home", Session.run), ("media", Session.run_media), ("rewind", Session.run_rewind),
                           ("tape", Session.run_tape)):
        if args.only and name != args.only:
            continue
        session = None
        try:
            session = Session(args, work, name)
            scenario(session)
        except (Failure, OSError, EOFError, subprocess.CalledProcessError, zipfile.BadZipFile) as error:
            ok = False
            print(f"FAILED ({name}): {error}")
            if session is not None and session.last is not None:
                session.last.save(os.path.join(work, name + "-last_window.png"))
            print(f"work folder kept: {work} ({name}-last_window.png, {name}-stdout.txt, {name}-stderr.txt, {name}/)")
        finally:
            if session is not None:
                session.stop()
        if not ok:
            break
    if ok and not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
