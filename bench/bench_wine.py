#!/usr/bin/env python3
"""The Windows door under Wine, through the stand-in Windows host's pipes.

Usage: bench_wine.py KESP_MKBBS WINDOWS_BUILD [ROUNDS]

Beside the same stand-in relaying the trivial copying door, in paired runs
taken in turn: a key's echo at a prompt (the door's input line against the
copy's echo), and a 1 MiB bulletin shown continuously (against the copy
sending the same file); then the door idle at a prompt, whose processor
time over a few seconds must be nil.  Prints the best and the median of
each, the ratio of the bests and of the medians, and the goal beside them:
a key's echo at most twice the copy's, as a caller would not tell the two
apart; the bulletin within a second, faster than any caller's line takes
it (its ratio is shown, but no caller could see it); and no processor
time at all while idle.  Without a Windows build or Wine
it says so and does nothing.
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "standin"))
import standin_calls as sc  # noqa: E402

KEYS_PER_ROUND = 20
IDLE_SECONDS = 5


def wait_raw(caller, text, timeout=120):
    """Until text is among the bytes after the mark; the moment it came."""
    due = time.monotonic() + timeout
    while True:
        at = caller.data.find(text, caller.mark)
        if at >= 0:
            caller.mark = at + len(text)
            return time.perf_counter()
        sc.check(not caller.ended and time.monotonic() < due, "no %r" % text)
        caller.pump(1)


def door_echo(c):
    """A key typed at the bulletin prompt and erased again, each echoed."""
    times = []
    for _ in range(KEYS_PER_ROUND // 2):
        for key, echo in ((b"1", b"1"), (b"\x7f", b"\b \b")):
            c.mark = len(c.data)  # only the answer to this key counts
            t = time.perf_counter()
            c.write(key)
            times.append(wait_raw(c, echo) - t)
    return times


def copy_echo(c):
    times = []
    for _ in range(KEYS_PER_ROUND):
        c.mark = len(c.data)
        t = time.perf_counter()
        c.write(b"x")
        times.append(wait_raw(c, b"x") - t)
    return times


def door_bulletin(c):
    """From the key to the prompt after the whole bulletin; the reader goes
    on as it went the last time, continuously (see first_bulletin)."""
    c.mark = len(c.data)
    t = time.perf_counter()
    c.write(b"1\r")
    took = wait_raw(c, b"View which bulletin") - t
    wait_raw(c, b"? ")  # the whole prompt, before the next key
    return took


def first_bulletin(c):
    c.write(b"1\r")
    c.expect(b"[C]ontinuous or [N]ext Page: ")
    c.write(b"C")
    wait_raw(c, b"View which bulletin")
    wait_raw(c, b"? ")


def copy_bulletin(size):
    def run(c):
        start = len(c.data)
        t = time.perf_counter()
        c.write(b"F")
        while len(c.data) - start < size:
            sc.check(not c.ended, "the copy ended")
            c.pump(1)
        c.mark = len(c.data)
        return time.perf_counter() - t
    return run


def cpu_ms(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def process_of(program):
    """The process running program itself (not a stand-in that names it)."""
    for pid in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
            if program.encode() in cmdline and b"standin_host" not in cmdline:
                return int(pid)
        except OSError:
            pass
    return None


ECHO_GOAL_RATIO = 2.0
BULLETIN_GOAL_SECONDS = 1.0


def line(what, door, copy, goal, met):
    dm, cm = statistics.median(door), statistics.median(copy)
    best, median = min(door) / min(copy), dm / cm
    print("%-34s door best %8.3f ms median %8.3f ms | copy best %8.3f ms median %8.3f ms | "
          "ratio best %.2f median %.2f (goal: %s, %s)"
          % (what, min(door) * 1000, dm * 1000, min(copy) * 1000, cm * 1000, best, median, goal,
             "met" if met(dm, median) else "MISSED"))


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    mkbbs, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 11
    wine = shutil.which("wine64") or shutil.which("wine")
    door, standin, copy = (sc.find(build, n) for n in ("kesp.exe", "standin_host.exe", "copy_door.exe"))
    if not wine or not door or not standin or not copy:
        print("skipped: needs Wine and a Windows build with kesp.exe, standin_host.exe and copy_door.exe in " + build)
        return 0
    work = tempfile.mkdtemp(prefix="kesp-bench-wine-")
    sc.wine_setup(work)
    hosts = []
    try:
        board = os.path.join(work, "board")
        sc.make_board(mkbbs, board)
        bulletin = b"".join(b"Line %06d of a bulletin of a MiB, read as fast as it comes.%s\r\n" % (i, b" " * 4)
                            for i in range(16384))[:1 << 20]
        for name in os.listdir(os.path.join(board, "bulletins")):
            with open(os.path.join(board, "bulletins", name), "wb") as f:
                f.write(bulletin)
        big = os.path.join(board, "bulletins", sorted(os.listdir(os.path.join(board, "bulletins")))[0])
        d = sc.Standin(wine, standin, board, sc.winpath(door) + " %1", False)
        e = sc.Standin(wine, standin, board, sc.winpath(copy) + " %1", False)
        f = sc.Standin(wine, standin, board, sc.winpath(copy) + " --file " + sc.winpath(big), False)
        hosts = [d, e, f]
        d.caller.run(sc.every_screen_call()[:3])
        wait_raw(d.caller, b"View which bulletin")
        wait_raw(d.caller, b"? ")
        first_bulletin(d.caller)
        echo_d, echo_c, bull_d, bull_c = [], [], [], []
        for _ in range(rounds):
            echo_d += door_echo(d.caller)
            echo_c += copy_echo(e.caller)
            bull_d.append(door_bulletin(d.caller))
            bull_c.append(copy_bulletin(len(bulletin))(f.caller))
        line("a key's echo", echo_d, echo_c, "at most %.0fx the copy's" % ECHO_GOAL_RATIO,
             lambda _, ratio: ratio <= ECHO_GOAL_RATIO)
        line("a 1 MiB bulletin", bull_d, bull_c, "under %.0f s" % BULLETIN_GOAL_SECONDS,
             lambda seconds, _: seconds < BULLETIN_GOAL_SECONDS)
        pid = process_of(sc.winpath(door))
        if pid:
            time.sleep(1)
            before = cpu_ms(pid)
            time.sleep(IDLE_SECONDS)
            used = cpu_ms(pid) - before
            print("%-34s %.0f ms of processor time in %d s (goal: none, %s)"
                  % ("the door idle at a prompt", used, IDLE_SECONDS, "met" if used <= 0 else "MISSED"))
        d.caller.write(b"Q\r")
        for h in (e, f):
            h.caller.write(b"\x04")
    finally:
        for h in hosts:
            h.close()
            h.p.kill()
            h.p.wait()
        sc.wine_end()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
