#!/usr/bin/env python3
"""Whole calls on the Windows door through the stand-in Windows host, under Wine.

Usage: standin_calls.py KESP KESP_MKBBS WINDOWS_BUILD [--every-mode]

KESP and KESP_MKBBS are the Linux door and board builder; WINDOWS_BUILD is the
folder of the Windows build, which holds kesp.exe and the stand-in's programs.
When that build or Wine is missing the test says "skipped" and exits 77; a
kesp.exe without a way to a socket has its socket calls skipped, unless
--every-mode is given (as CI gives it).

On one board from the board builder, a caller goes through a whole call
(greeting, news, the bulletin list and bulletin 1, every menu screen, Q) on the
Linux door over pipes and on the Windows door through the stand-in in each of
the host's modes, STDIO and socket; the screens are the same bytes, clock
readings aside.  Then the hang-ups: in socket mode the host kills the door at
once; in STDIO mode, where the host keeps the pipes open and stops reading,
the door ends the call by itself once its output has taken nothing for its
bound, and the stand-in's node is free soon after.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
# How long a stalled output may hold the Windows door before it takes the
# caller as gone, with room for Wine's start and the relay.
STALL_BOUND_S = float(os.environ.get("KESP_STALL_BOUND_S", "60"))


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def wine_setup(work):
    """Wine's prefix, and the folder under TMPDIR where its server keeps its
    socket, inside work: they go with it."""
    os.environ["WINEPREFIX"] = os.path.join(work, "wine")
    os.environ["WINEDEBUG"] = "-all"
    os.environ["TMPDIR"] = os.path.join(work, "tmp")
    os.mkdir(os.environ["TMPDIR"])


def wine_end():
    subprocess.run([shutil.which("wineserver") or "wineserver", "-k"], capture_output=True)


def find(folder, name):
    for root, _, files in os.walk(folder):
        if name in files:
            return os.path.join(root, name)
    return None


# The board builder's board, every call's first: only one greeting, so
# that no two calls pick different ones.
def make_board(mkbbs, path):
    subprocess.run([mkbbs, path, "--wwiv5"], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(path, "KESPGRT.TXT"), "wb") as f:
        f.write(b"1\r\n\x032Welcome, caller!\r\n")


def every_screen_call():
    """(text to wait for, keys to type) of a caller's whole first call."""
    keys = [("[PAUSE]", " "), ("[C]ontinue or [Q]uit: ", "C"), ("[C]ontinue or [Q]uit: ", "C"),
            ("View which bulletin", "1\r"), ("View which bulletin", "Q\r"), ("extended information screens? ", "Y")]
    for k in "ANPRSTUY":
        keys.append(("Which option", k))
        if k == "R":
            keys += [("[C]ontinue or [Q]uit: ", "C")] * 4 + [("View which bulletin", "Q\r")]
        if k == "T":
            keys += [("[PAUSE]", " ")] * 4
    keys.append(("Which option", "Q"))
    return [(w.encode(), s.encode()) for w, s in keys]


def strip_ansi(data):
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data)


def plain_end(data, start, text):
    """Where text, found with the ANSI sequences taken out, ends in data."""
    plain, at = bytearray(), []
    for m in re.finditer(rb"\x1b\[[0-9;?]*[A-Za-z]|[^\x1b]+|\x1b", data[start:]):
        if not m.group().startswith(b"\x1b["):
            plain += m.group()
            at += range(start + m.start(), start + m.end())
        found = plain.find(text)
        if found >= 0:
            return at[found + len(text) - 1] + 1
    return len(data)


class Caller:
    """Types each key once the text before it has come, on any byte stream."""

    def __init__(self, read, write):
        self.read, self.write = read, write
        self.data = b""
        self.mark = 0
        self.ended = False

    def expect(self, text, timeout=30):
        due = time.monotonic() + timeout
        while text not in strip_ansi(self.data[self.mark:]):
            check(not self.ended and time.monotonic() < due,
                  "no %r in the door's output:\n%s" % (text, strip_ansi(self.data[-1500:]).decode("latin-1")))
            self.pump(0.2)
        self.mark = plain_end(self.data, self.mark, text)

    def pump(self, seconds):
        chunk = self.read(seconds)
        if chunk is None:
            return
        if chunk == b"":
            self.ended = True
        self.data += chunk

    def run(self, script):
        for wait_for, send in script:
            self.expect(wait_for)
            self.write(send)

    def to_end(self, timeout=30):
        due = time.monotonic() + timeout
        while not self.ended and time.monotonic() < due:
            self.pump(0.5)
        check(self.ended, "the door's output did not end")


def socket_caller(sock):
    def read(seconds):
        sock.settimeout(seconds)
        try:
            return sock.recv(65536)
        except socket.timeout:
            return None
        except ConnectionError:
            return b""
    return Caller(read, sock.sendall)


def linux_call(kesp, board, script):
    """The Linux door on pipes, as a host's STDIO call runs it."""
    p = subprocess.Popen([kesp, "chain.txt"], cwd=board, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, start_new_session=True)
    os.set_blocking(p.stdout.fileno(), False)

    def read(seconds):
        import select
        r, _, _ = select.select([p.stdout], [], [], seconds)
        return os.read(p.stdout.fileno(), 65536) if r else None

    def write(b):
        p.stdin.write(b)
        p.stdin.flush()
    c = Caller(read, write)
    c.run(script)
    c.to_end()
    check(p.wait(10) == 0, "the Linux door's exit code")
    return c.data


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Standin:
    """The stand-in host under Wine, one call's life."""

    def __init__(self, wine, exe, board, command, socket_mode):
        args = [wine, exe, "--root", winpath(board), "--cmd", command] + (["--socket"] if socket_mode else [])
        self.p = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.lines = []
        port = self.line("port ")
        self.sock = socket.create_connection(("127.0.0.1", int(port.split()[1])))
        self.caller = socket_caller(self.sock)

    def line(self, start, timeout=STALL_BOUND_S + 60):
        due = time.monotonic() + timeout
        while time.monotonic() < due:
            l = self.p.stdout.readline()
            check(l, "the stand-in ended before %r: %r" % (start, self.lines))
            self.lines.append(l.strip())
            if l.startswith(start):
                return l.strip()
        check(False, "the stand-in never said %r: %r" % (start, self.lines))

    def close(self, abrupt=False):
        if abrupt:
            import struct
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()

    def end(self):
        try:
            self.p.wait(30)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()


def masked(data):
    """The screens, clock readings aside (the calls run seconds apart): times of
    day, time left and the spans since the network's last contacts."""
    data = re.sub(rb"\d?\d:\d\d:\d\d", b"hh:mm:ss", data)
    return re.sub(rb"\d?\d:\d\d [ap]m", b"h:mm xm", data)


def same_screens(linux, windows, what):
    a, b = masked(linux), masked(windows)
    if a == b:
        return
    at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    check(False, "%s: the screens differ from the Linux door's at byte %d of %d/%d:\nLinux:   %r\nWindows: %r"
          % (what, at, len(a), len(b), a[max(0, at - 80):at + 80], b[max(0, at - 80):at + 80]))


def has_socket_transport(wine, door, work):
    r = subprocess.run([wine, door, "--socket", "1", "chain.txt"], cwd=work, capture_output=True, text=True)
    return "not available" not in r.stderr and "unrecognized option" not in r.stderr


def whole_calls(kesp, mkbbs, wine, door, standin, work, modes):
    script = every_screen_call()
    template = os.path.join(work, "template")
    make_board(mkbbs, template)
    shutil.copytree(template, os.path.join(work, "linux"))
    linux = linux_call(kesp, os.path.join(work, "linux"), script)
    for mode, command in modes:
        board = os.path.join(work, mode)
        shutil.copytree(template, board)
        s = Standin(wine, standin, board, command, mode == "socket")
        try:
            s.caller.run(script)
            s.caller.to_end()
            check(s.line("door exited") == "door exited 0", "%s: the door's exit: %r" % (mode, s.lines))
        finally:
            s.close()
            s.end()
        same_screens(linux, s.caller.data, mode)
        print("ok: %s: a whole call through the stand-in, the same screens as on Linux" % mode)


def hang_ups(mkbbs, wine, door, standin, work, modes):
    template = os.path.join(work, "template")
    # A bulletin far larger than any pipe holds: the door is still writing
    # it when the caller has gone.
    for name in os.listdir(os.path.join(template, "bulletins")):
        with open(os.path.join(template, "bulletins", name), "wb") as f:
            f.write(b"".join(b"Line %06d of a long bulletin, read by nobody.\r\n" % i for i in range(20000)))
    # The stand-in takes an end of stream and a reset alike: one of each.
    for (mode, command), abrupt in zip(reversed(modes), (True, False)):
        board = os.path.join(work, "hangup-%s-%d" % (mode, abrupt))
        shutil.copytree(template, board)
        s = Standin(wine, standin, board, command, mode == "socket")
        try:
            s.caller.run(every_screen_call()[:3] + [(b"View which bulletin", b"1\r"),
                                                    (b"[C]ontinuous or [N]ext Page: ", b"C")])
            s.caller.expect(b"Line 000030")
            s.close(abrupt)
            free = int(s.line("node free").split()[2])
        finally:
            s.end()
        bound = 1000 if mode == "socket" else STALL_BOUND_S * 1000 + 5000
        check(0 <= free <= bound, "%s: the node was free %d ms after the hang-up (bound %d)" % (mode, free, bound))
        print("ok: %s: a hang-up%s frees the node %d ms later" % (mode, " (reset)" if abrupt else "", free))


def main():
    every_mode = sys.argv[4:] == ["--every-mode"]
    if len(sys.argv) != 4 and not every_mode:
        print(__doc__)
        return 2
    kesp, mkbbs, build = (os.path.abspath(a) for a in sys.argv[1:4])
    wine = shutil.which("wine64") or shutil.which("wine")
    if not wine:
        skip("no wine here")
    door, standin = find(build, "kesp.exe"), find(build, "standin_host.exe")
    if not door or not standin:
        skip("no Windows build with kesp.exe and standin_host.exe in " + build)
    work = tempfile.mkdtemp(prefix="kesp-standin-")
    wine_setup(work)
    try:
        modes = [("STDIO", winpath(door) + " %1")]
        if every_mode or has_socket_transport(wine, door, work):
            modes.append(("socket", winpath(door) + " --socket %Z %1"))
        else:
            print("skipped: socket mode: this kesp.exe has no way to a socket")
        whole_calls(kesp, mkbbs, wine, door, standin, work, modes)
        hang_ups(mkbbs, wine, door, standin, work, modes)
    finally:
        wine_end()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
