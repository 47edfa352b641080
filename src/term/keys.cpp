// Key input: every key the door reads comes through get_key, which runs the
// inactivity timeout and the caller's time limit, hands the sysop's
// function keys to sysop_key, and lets check_abort pause or cut short long
// output.  A key wait ends when the caller's time runs out, whatever keys
// come meanwhile: no prompt can hold a node past the caller's time.
//
// An arrow or function key (KEY_SEQUENCE) stands for no character: it ends
// a wait for any key (a pause) and is dropped everywhere else, leaving the
// wait and its idle clock as they were.
//
// The marks of a wait and the end of the caller's time are read from the
// call's clock: setting the calendar during a call moves none of them.
//
// The platform's read_key consumes what it returns, so a key seen by
// key_waiting is held back here until read_key_raw takes it.
#include "term/keys.h"

#include "board/call_info.h"
#include "platform/platform.h"
#include "serial/uart.h"
#include "term/call_clock.h"
#include "term/chat.h"
#include "term/output.h"
#include "term/sysop_log.h"
#include "term/time_left.h"

namespace {

struct KeyState {
    int held;              // a key read ahead by key_waiting, or -1
    int64_t time_checked;  // the second key_waiting last looked at the time
};
KeyState keys{-1, -1};

constexpr int BELL_AFTER = 90;      // seconds of silence before the bell
constexpr int HANG_UP_AFTER = 180;  // seconds of silence before the call ends
constexpr int SCAN_CODE_WAIT_MS = 2000;

constexpr int SCAN_F7 = 65;
constexpr int SCAN_F8 = 66;
constexpr int SCAN_F10 = 68;
constexpr int SCAN_CTRL_F10 = 103;

// Waits up to timeout_ms for a key and holds it.  Returns true when a key
// is held.  The caller hanging up ends the call without a word.
bool wait_for_key(int timeout_ms) {
    if (keys.held >= 0) return true;
    int k = platform.read_key(timeout_ms);
    if (k >= 0) {
        keys.held = k;
        return true;
    }
    if (k == KEY_GONE) call_ended = true;
    return false;
}

int take_held_key() {
    int k = keys.held;
    keys.held = -1;
    return k;
}

void time_out() {
    door_newline();
    door_println("Call back when you are there.");
    call_ended = true;
    if (call_info.remote) modem_hangup();
    sysop_log("!-! Timeout !-!");
}

// How long to sleep on the way to the second `mark` of the call's clock:
// it gives milliseconds, so the sleep ends as the mark is reached.
int wait_before_mark(int64_t mark) {
    const int64_t left = mark * 1000 - call_clock_ms();
    if (left <= 0) return 0;
    return left > 3600000 ? 3600000 : static_cast<int>(left);
}

// The second at which the caller's time runs out, -1 when it cannot
// (chat gives its time back).  Time left is counted in whole seconds, so
// with r seconds left it has run out floor(r) + 1 seconds from now.
int64_t time_up_mark() {
    if (chat_active) return -1;
    const double left = seconds_remaining();
    if (!(left < 86400.0 * 365)) return -1;  // far beyond any wait, or no number
    return call_clock_now() + (left < 0 ? 0 : static_cast<int64_t>(left) + 1);
}

// Ends the call with "Time Expired." once the caller's time has run out.
bool time_ran_out() {
    if (!chat_active && seconds_remaining() < 0) check_time_expired();
    return call_ended;
}

// Drops a held key sequence unless any key will do.
bool usable_key_held(bool any_key) {
    if (keys.held != KEY_SEQUENCE || any_key) return true;
    keys.held = -1;
    return false;
}

// Asked between the characters of long output: the platform looks for a
// key without flushing that output, and only a key that is there is read.
bool key_ready(bool any_key) {
    while (!call_ended && (keys.held >= 0 || platform.key_ready()) && wait_for_key(0))
        if (usable_key_held(any_key)) return !call_ended;
    return false;
}

int64_t earlier(int64_t a, int64_t b) { return b >= 0 && b < a ? b : a; }

// get_key, and the wait for any key at all.
int wait_key(bool any_key) {
    if (call_ended || time_ran_out()) return 0;
    if (key_ready(any_key)) return read_key_raw();

    const int64_t start = call_clock_now();
    bool bell_rung = false;
    for (;;) {
        if (call_ended) return 0;
        // Sleep until a key arrives or the next mark: the bell, the
        // time-out, or the end of the caller's time.
        const int64_t idle_mark = start + (bell_rung ? HANG_UP_AFTER : BELL_AFTER) + 1;
        if (wait_for_key(wait_before_mark(earlier(idle_mark, time_up_mark()))) && !call_ended &&
            usable_key_held(any_key)) {
            int k = read_key_raw();
            // A sysop key (0) is no answer: the wait goes on, its clock unchanged.
            if (k != 0) return k;
        }
        if (call_ended || time_ran_out()) return 0;
        int64_t elapsed = call_clock_now() - start;
        if (elapsed > HANG_UP_AFTER) {
            time_out();
            return 0;
        }
        if (elapsed > BELL_AFTER && !bell_rung) {
            door_printf("\a");
            bell_rung = true;
        }
    }
}

// Whether a key any prompt would take comes within ms; it is held for
// the get_key that follows.
bool key_within(int ms) {
    const int64_t until = platform.monotonic_ms() + ms;
    for (;;) {
        if (call_ended) return false;
        if (key_ready(false)) return true;
        const int64_t left = until - platform.monotonic_ms();
        if (left <= 0) return false;
        if (wait_for_key(static_cast<int>(left)) && !call_ended && usable_key_held(false)) return true;
    }
}

bool is_abort_key(int k) { return k == 3 || k == 11 || k == 14 || k == 24 || k == 32; }
bool is_pause_key(int k) { return k == 19 || k == 'P' || k == 'p'; }

}  // namespace

namespace {

// Between the rows of a listing: whether the caller's time has run out,
// looked at once a second of the clock, so a row costs no more than a
// clock read.  Chat gives its time back, so none runs out in it.
bool time_up_between_rows() {
    const int64_t now = call_clock_now();
    if (now == keys.time_checked || chat_active) return false;
    if (seconds_remaining() < 0) return true;  // until get_key has ended the call
    keys.time_checked = now;
    return false;
}

}  // namespace

// A key, or the end of the caller's time, which the get_key of the pause
// and abort check then acts on: a listing streams no further than the
// next row once the time is up.
bool key_waiting() { return key_ready(false) || (!call_ended && time_up_between_rows()); }

int read_key_raw() {
    if (!wait_for_key(-1)) return 0;
    int k = take_held_key();
    if (k != 0) return k;
    // An extended key: its scan code follows at once.
    if (!wait_for_key(SCAN_CODE_WAIT_MS)) return 0;
    int scan = take_held_key();
    sysop_key(scan);
    return (scan == SCAN_F10 || scan == SCAN_CTRL_F10) ? 2 : 0;
}

void sysop_key(int scan_code) {
    switch (scan_code) {
    case SCAN_F7:
        call_info.seconds_left -= 300;
        break;
    case SCAN_F8:
        call_info.seconds_left += 300;
        break;
    case SCAN_F10:
        if (chat_active) {
            // The chat that is ending gives its time back first; the check
            // follows it in the sysop_key call that started the chat.
            chat_active = false;
            return;
        }
        chat(chat_key_source());
        break;
    default:
        break;
    }
    check_time_expired();
}

int get_key() { return wait_key(false); }

int get_any_key() { return wait_key(true); }

void check_abort(int& abort_flag) {
    while (abort_flag == 0 && !call_ended && key_waiting()) {
        int k = get_key();
        if (is_abort_key(k))
            abort_flag = 1;
        else if (is_pause_key(k))
            get_any_key();
    }
}

ChatKeys chat_key_source() { return ChatKeys{get_key, key_within}; }

void reset_keys() { keys = KeyState{-1, -1}; }
