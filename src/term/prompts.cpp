// The question forms every screen uses: one key from a set, yes/no with
// either default, abort-the-listing, continue-or-quit, pause, and the line
// editor with its length and time limits.  All of them go quiet once the
// call has ended, and every one of them ends with the caller's time (see
// get_key).
#include "term/prompts.h"

#include <cstring>

#include "board/call_info.h"
#include "platform/ascii.h"
#include "serial/uart.h"
#include "term/call_clock.h"
#include "term/keys.h"
#include "term/output.h"

namespace {

constexpr int LINE_TIME_LIMIT = 300;  // seconds for one line of input


// A key of the set.  The value 0 (a sysop key that was already waiting)
// never counts as a choice, though it matches the set's terminator, nor
// does anything that is no character.
bool in_set(int key, const char* keys) { return key > 0 && key < 256 && std::strchr(keys, key) != nullptr; }

void erase_back(int count) {
    for (int i = 0; i < count; ++i) door_printf("\b \b");
}

// Waits for a key of the set (letters in upper case), taken in either
// case; 0 when the call ends first.
int key_of(const char* keys) {
    while (!call_ended) {
        const int k = ascii_upper(get_key());
        if (in_set(k, keys)) return k;
    }
    return 0;
}

int yes_no_key() { return key_of("YN\r"); }

void say_yes() { door_println("%sYes", color(0x0E)); }
void say_no() { door_println("%sNo", color(0x0E)); }

}  // namespace

char get_one_of(const char* keys) {
    if (call_ended) return 0;
    const int k = key_of(keys);
    char answer = call_ended ? keys[0] : static_cast<char>(k);
    door_println("%c", answer);
    return answer;
}

bool yes_no() {
    if (yes_no_key() == 'Y') {
        say_yes();
        return true;
    }
    say_no();
    return false;
}

bool no_yes() {
    if (yes_no_key() == 'N') {
        say_no();
        return true;
    }
    say_yes();
    return false;
}

void prompt_text(const char* text) { door_printf("%s%s", color(0x02), text); }

bool ask_yes_no(const char* text) {
    prompt_text(text);
    return yes_no();
}

int confirm_abort(int& abort_flag) {
    check_abort(abort_flag);
    if (abort_flag) {
        door_printf("%sDo you wish to abort listing? ", color(0x09));
        if (no_yes()) abort_flag = 0;  // No: the listing goes on
    }
    return abort_flag;
}

int continue_or_quit(int& quit_flag) {
    door_printf("%s[C]ontinue or [Q]uit: ", color(0x0B));
    const int k = key_of("CQ");
    door_printf("%c", k);
    quit_flag = (k == 'Q') ? 1 : 0;
    erase_back(23);
    door_printf("%s", color(0x07));
    return quit_flag;
}

void pause_prompt() {
    door_printf("%s[PAUSE]%s", color(0x0D), color(0x07));
    if (call_info.ansi) door_printf("\x1b[7D");
    get_any_key();
    if (call_info.ansi) {
        for (int i = 0; i < 7; ++i) door_printf(" ");
        door_printf("\x1b[7D");
    } else {
        erase_back(7);
    }
}

char* input_line(char* buf, int max_len, bool upper_case, bool line_end) {
    buf[0] = '\0';
    int len = 0;
    bool done = false;
    // One limit for the whole line: a key that restarted it would let a
    // caller hold the node for as long as they liked.
    const int64_t start = call_clock_now();
    while (!done && !call_ended) {
        int k = get_key();
        if (k >= 32 && k <= 126) {
            if (len < max_len) {
                if (upper_case) k = ascii_upper(k);
                buf[len++] = static_cast<char>(k);
                buf[len] = '\0';
                door_printf("%c", k);
            }
        } else if (k == 8 || k == 127) {  // terminals send DEL for Backspace
            if (len > 0) {
                buf[--len] = '\0';
                door_printf("\b \b");
            }
        } else if (k == 13 || k == 14) {
            done = true;
            if (line_end) door_newline();
        } else if (k == 24) {
            erase_back(len);
            len = 0;
            buf[0] = '\0';
        }
        if (call_clock_now() - start > LINE_TIME_LIMIT) call_ended = true;
    }
    return buf;
}
