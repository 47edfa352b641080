#!/usr/bin/env python3
"""Whole calls on a real WWIV 5 host: the door as the board's STDIO logon event,
callers over telnet through the host's own logon.

Usage: wwiv5_live.py DOOR KIT
KIT is the host kit (its README says how it works); when it is not there, or the
machine cannot run its binaries, the test says "skipped" and exits 77.

A caller visits every screen with one key per prompt; a bulletin's 0xFF bytes
reach the caller's screen as blanks, with the rest of its text whole; arrows, F1
and the caller's function keys act on nothing; DEL erases; the greeting's places match Today's
statistics; P on a new board (no zlog.dat yet) returns to the menu; the goodbye
arrives and the host takes the line back. The sysop edits a bulletin's title
with DEL in maintenance, and the list on disk holds the mended title.

Then a day on a second board, its clock running twenty times as fast: ALICE
passes [PAUSE] with an arrow key, is held at a required bulletin and hangs up in
the reader; BOB and then SAM go through it (SAM, whom the host does not count, is
the 3rd caller today, and Today's statistics say so too); ALICE calls again and is held again, and however she
answers the reader she is gone once her ten minutes are up.

Then the host's two socket modes (UNIX_SOCK and LISTEN_SOCK, the door run as
`kesp --socket %Z %1`), each on a board of its own: a caller through every
screen as above, and a caller who hangs up in the reader, after which the
door is gone at once.
"""
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


def check(cond, what, c=None):
    if not cond:
        tail = ""
        if c is not None:
            tail = "\n--- last output:\n" + plain(c.transcript()[-1500:])
        raise AssertionError(what + tail)


def plain(data):
    from wwivcall import strip_ansi
    return strip_ansi(data).decode("latin-1")


def door_text(c):
    return plain(c.transcript()[c.door_at:])


def times_left(text):
    return [int(h) * 3600 + int(m) * 60 + int(s) for h, m, s in re.findall(r"\[(\d\d):(\d\d):(\d\d)\]", text)]


def at(c, prompt, keys):
    c.expect(prompt, plain=True)
    c.send(keys)


def menu(c, key):
    c.expect(b"Which option", 15, plain=True)
    c.expect(b": ", 5, plain=True)
    c.send(key)


def goodbye(c, over_socket=False):
    c.expect(b"Returning to Lantern Hollow BBS...", 15, plain=True)
    if over_socket:
        # The host kept the line through the event: its next screen follows.
        c.expect(b"Name/Handle", 15, plain=True)
        return
    for _ in range(100):
        if c.host_resumed():
            return
        c.pump(0.1)
    check(False, "the host took the line back after the door", c)


def caller_call(port, over_socket=False):
    from wwivcall import Call
    c = Call(port, timeout=15)
    c.login("ALICE CALLER", "ALICEPW")
    c.expect(b"[PAUSE]", plain=True)
    c.send(b"\r")  # one Enter is enough
    at(c, b"[C]ontinue or [Q]uit: ", b"C")
    at(c, b"[C]ontinue or [Q]uit: ", b"C")
    c.expect(b"(Q=Quit)? ", plain=True)
    c.send(b"2\x7f1\r")  # DEL takes the 2 back
    c.expect(b"Be kind to other callers.", plain=True)
    # The rules' 0xFF bytes arrive as blanks, and nothing after 0xFF 0xFA is
    # taken for a telnet sub-negotiation.
    c.expect(b"4. A caf  au lait for every caller.", plain=True)
    c.expect(b"5. This line is whole.", plain=True)
    c.expect(b"-- Sam Sysop", plain=True)
    at(c, b"(Q=Quit)? ", b"Q\r")
    at(c, b"extended information screens? ", b"Y")

    # Keys a terminal sends that are no menu letters, and a caller's tries
    # at the sysop's keys (xterm sequences, 0 + scan code): then About.
    c.expect(b"Which option", 15, plain=True)
    c.expect(b": ", 5, plain=True)
    c.send(b"\x1b[A\x1b[B\x1bOP\x1b[[A\x1b[19~\x1b[21~\x00B\x00D" + b"A")
    c.expect(b"Vaskirel (KESP) is a logon event", plain=True)
    menu(c, b"P")
    c.expect(re.compile(rb"ZLOG\.DAT not found\.", re.I), plain=True)  # no day change yet
    menu(c, b"R")
    at(c, b"[C]ontinue or [Q]uit: ", b"Q")
    at(c, b"(Q=Quit)? ", b"Q\r")
    menu(c, b"S")
    c.expect(b"Chat Between", plain=True)
    menu(c, b"T")
    for _ in range(4):
        c.expect(b"[PAUSE]", plain=True)
        c.send(b" ")
    menu(c, b"U")
    c.expect(b"Yesterday", plain=True)
    menu(c, b"Y")
    c.expect(b"EMail Sent", plain=True)
    menu(c, b"Q")
    goodbye(c, over_socket)
    text = door_text(c)
    c.close()

    check("Chat Mode Engaged" not in text, "a caller's F10 started chat")
    check("[21~" not in text and "[19~" not in text, "a key sequence showed as text")
    check("2\b \b1" in text, "DEL did not erase at the bulletin prompt")
    check(text.count("Bulletin Maintenance") == 0, "a caller saw bulletin maintenance")
    about = text.find("Vaskirel (KESP) is a logon event")
    first_menu = text.find("Which option")
    check(text.count("Which option", first_menu, about) == 1, "an arrow or F1 opened a screen")
    t = times_left(text[first_menu - 12:about])
    check(len(t) >= 1, "no time-left bracket at the menu")
    after = times_left(text[about:])
    check(after and after[0] <= t[0], "the caller's keys gave time: %r then %r" % (t, after))
    # The greeting's place is the host's own count of today's calls.
    m = re.search(r"Calls Today     : (\d+)", text)
    check(m is not None, "no Calls Today line")
    today = int(m.group(1))
    if today <= 1:
        check("You are the 1st to dare enter today!" in text, "first caller not told so")
    else:
        check("caller today." in text and re.search(r"You are the %d\w\w caller today\." % today, text),
              "greeting's place differs from Calls Today %d" % today)
    m2 = re.search(r"Calls to Date   : ([\d,]+)", text)
    m3 = re.search(r"You are the ([\d,]+)\w\w person to visit to date\.", text)
    check(m2 and m3 and m2.group(1) == m3.group(1), "greeting's place to date differs from Calls to Date")
    return text


def sysop_call(port, board):
    from wwivcall import Call
    c = Call(port, timeout=15)
    c.login("SAM SYSOP", "SECRET")
    at(c, b"[PAUSE]", b"\r")
    at(c, b"[C]ontinue or [Q]uit: ", b"Q")
    at(c, b"(Q=Quit)? ", b"Q\r")
    at(c, b"extended information screens? ", b"Y")
    menu(c, b"B")
    at(c, b"Your choice: ", b"M")
    at(c, b"(Q=QUIT)? ", b"1\r")
    at(c, b"Modify Board Rules? ", b"Y")
    at(c, b"(Q=Quit): ", b"1")
    at(c, b"Bulletin title", b"Board Rulez\x7fs\r")
    at(c, b"Board Rules? ", b"Y")
    at(c, b"(Q=Quit): ", b"Q")
    at(c, b"Your choice: ", b"Q")
    menu(c, b"Q")
    goodbye(c)
    c.close()
    with open(os.path.join(board, "KESPBULL.DAT"), "rb") as f:
        data = f.read()
    check(b"Board Rules\x00" in data and b"Rulezs" not in data, "the title on disk is not the mended one")


SPEED = 20  # the day's board runs its clock this many times as fast


def require_bulletin_one(board):
    """Marks bulletin 1 ("Board Rules", new to every caller) as required reading."""
    path = os.path.join(board, "KESPBULL.DAT")
    with open(path, "r+b") as f:
        f.seek(151)
        f.write(b"\x01")


def through_news(c):
    """[PAUSE], then every news section (the board has two)."""
    at(c, b"[PAUSE]", b"\r")
    at(c, b"[C]ontinue or [Q]uit: ", b"C")
    at(c, b"[C]ontinue or [Q]uit: ", b"C")


def reads_the_rules(port, name, password, statistics=False):
    """A caller who reads the required bulletin and goes on to the goodbye,
    by Today's statistics when asked."""
    from wwivcall import Call
    c = Call(port, timeout=15)
    c.login(name, password)
    through_news(c)
    c.expect(b"R[ 1]", plain=True)
    at(c, b"(Q=Quit)? ", b"1\r")
    c.expect(b"Be kind to other callers.", plain=True)
    at(c, b"(Q=Quit)? ", b"Q\r")
    if statistics:
        at(c, b"extended information screens? ", b"Y")
        menu(c, b"S")
        c.expect(b"Max. User Slots", plain=True)
        menu(c, b"Q")
    else:
        at(c, b"extended information screens? ", b"N")
    goodbye(c)
    text = door_text(c)
    c.close()
    return text


def held(c):
    c.expect(b"R[ 1]", plain=True)
    at(c, b"(Q=Quit)? ", b"Q\r")
    c.expect(b"requires you read to the following bulletin(s):", plain=True)


def a_day_of_calls(port, board):
    from wwivcall import Call
    require_bulletin_one(board)
    # ALICE: an arrow key at [PAUSE] goes on; held at bulletin 1, she hangs up.
    c = Call(port, timeout=15)
    c.login("ALICE CALLER", "ALICEPW")
    c.expect(b"[PAUSE]", plain=True)
    c.send(b"\x1b[A")
    c.expect(b"System News", 5, plain=True)
    at(c, b"[C]ontinue or [Q]uit: ", b"C")
    at(c, b"[C]ontinue or [Q]uit: ", b"C")
    held(c)
    c.close()
    print("ok: an arrow at [PAUSE] goes on; ALICE hangs up in the reader")

    reads_the_rules(port, "BOB CALLER", "BOBPW")
    sam = reads_the_rules(port, "SAM SYSOP", "SECRET", statistics=True)
    check("You are the 3rd caller today." in sam, "SAM after ALICE and BOB is not the 3rd caller:\n" + sam)
    # Today's statistics agree with his greeting, though the host never counts him.
    check(re.search(r"Calls Today     : 3\s", sam), "SAM's Calls Today is not his place, 3rd:\n" + sam)
    to_date = re.search(r"You are the ([\d,]+)\w\w person to visit to date\.", sam)
    check(to_date and re.search(r"Calls to Date   : %s\s" % to_date.group(1), sam),
          "SAM's Calls to Date is not his place to date:\n" + sam)
    with open(os.path.join(board, "KESPLAST.DAT"), "rb") as f:
        check(f.read(2) == b"\x01\x00", "KESPLAST.DAT does not hold SAM, the last through the logon block")
    print("ok: BOB and then SAM, the 3rd caller today, read the rules")

    # ALICE again: held again, and answering anything but the bulletin keeps
    # her no longer than her time.
    c = Call(port, timeout=15)
    c.login("ALICE CALLER", "ALICEPW")
    through_news(c)
    held(c)
    left = times_left(door_text(c))
    check(left and 0 < left[-1] <= 600, "no time left shown at the reader: %r" % left, c)
    due = time.monotonic() + left[-1] / SPEED
    while not c.host_resumed() and time.monotonic() < due + 5:
        c.send(b"Q\r")
        c.quiet(0.5)
    text = door_text(c)
    check("Time Expired." in text, "ALICE stayed in the reader past her time", c)
    check(c.host_resumed() and time.monotonic() < due + 3,
          "the host did not get the line back as ALICE's time ran out", c)
    c.close()
    print("ok: ALICE is held again and is gone when her time is up")


def with_host(kit, door, run, *extra, env=None):
    """Runs run(port, board) on a host of its own; says "skipped" when none starts."""
    work = tempfile.mkdtemp(prefix="kesp-live-")
    board = os.path.join(work, "board")
    host = [sys.executable, os.path.join(kit, "host")]
    try:
        start = subprocess.run(host + ["start", board, "--door", door] + list(extra), capture_output=True,
                               text=True, timeout=300, env=env)
        if start.returncode != 0:
            skip("the host did not start here: " + start.stderr.strip()[-300:])
        run(int(start.stdout.strip().split()[-1]), board)
    finally:
        subprocess.run(host + ["stop", board], capture_output=True, timeout=60)
        shutil.rmtree(work, ignore_errors=True)


def rules_with_byte_ff(board):
    """Bulletin 1 with CP437 blanks (0xFF), one of them before 0xFA, the byte
    that would open a telnet sub-negotiation; its file keeps its time."""
    path = os.path.join(board, "BULL1.TXT")
    st = os.stat(path)
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[-2:-2] = [b"4. A caf\xff au lait for every caller.", b"\xff\xfa5. This line is whole."]
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines))
    os.utime(path, (st.st_atime, st.st_mtime))


def set_ini(board, key, value):
    """KEY = value in the board's wwiv.ini, in place of the line the kit wrote."""
    path = os.path.join(board, "wwiv.ini")
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    at = [i for i, line in enumerate(lines) if line.split("=", 1)[0].strip().upper() == key.upper()]
    check(at, "no %s line in wwiv.ini" % key)
    lines[at[0]] = "%-22s = %s" % (key, value)
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(lines))


def door_processes(kit, board, door):
    out = subprocess.run([sys.executable, os.path.join(kit, "host"), "procs", board], capture_output=True,
                         text=True, timeout=30).stdout
    return [line for line in out.splitlines() if door in line]


def socket_mode(kit, door, mode):
    """A whole call and a hang-up with the host relaying the door over a socket."""
    def run(port, board):
        # Each node reads wwiv.ini as it starts, so the next call has it.
        set_ini(board, "SPAWNOPT[LOGON]", mode)
        set_ini(board, "LOGON_CMD", "%s --socket %%Z %%1" % door)
        rules_with_byte_ff(board)
        caller_call(port, over_socket=True)
        from wwivcall import Call
        c = Call(port, timeout=15)
        c.login("BOB CALLER", "BOBPW")
        through_news(c)
        c.expect(b"(Q=Quit)? ", plain=True)
        check(door_processes(kit, board, door), "no door running in the reader", c)
        c.close(abrupt=True)
        gone_by = time.monotonic() + 3
        while door_processes(kit, board, door) and time.monotonic() < gone_by:
            time.sleep(0.1)
        check(not door_processes(kit, board, door), "the door outlived a hang-up in %s mode" % mode)
        print("ok: %s: a caller through every screen, and a hang-up ends the door" % mode)
    return run


def every_screen(port, board):
    rules_with_byte_ff(board)
    caller_call(port)
    print("ok: a caller through every screen")
    sysop_call(port, board)
    print("ok: the sysop through bulletin maintenance")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    door = os.path.abspath(sys.argv[1])
    kit = os.path.abspath(os.environ.get("KESP_WWIV_HOST", sys.argv[2]))
    if not os.path.exists(os.path.join(kit, "host")):
        skip("no WWIV 5 host kit at " + kit)
    if platform.machine() not in ("x86_64", "AMD64"):
        skip("the host's binaries are x86-64")
    sys.path.insert(0, kit)
    with_host(kit, door, every_screen)
    # From noon today, so the fast clock stays inside the day; files keep
    # their real times (the board's news and bulletins were dated when it
    # was made, which a clock this fast would move weeks back).
    with_host(kit, door, a_day_of_calls, "--faketime", time.strftime("@%Y-%m-%d 12:00:00 x") + str(SPEED),
              env=dict(os.environ, NO_FAKE_STAT="1"))
    for mode in ("UNIX_SOCK", "LISTEN_SOCK"):
        with_host(kit, door, socket_mode(kit, door, mode))
    return 0


if __name__ == "__main__":
    sys.exit(main())
