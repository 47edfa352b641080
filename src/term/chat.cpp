// Chat mode: the sysop breaks in with F10 from inside any key wait and both
// sides type lines into the same merged key stream.  Owns the chat line
// editor, the word carried from a full line to the next, and giving the
// caller back the time chat took.
#include "term/chat.h"

#include <cctype>
#include <cstring>

#include "board/call_info.h"
#include "platform/ascii.h"
#include "serial/uart.h"
#include "term/call_clock.h"
#include "term/output.h"

char chat_carry[81];

namespace {

constexpr size_t LINE_BUF = 256;
constexpr size_t CARRY_MAX = sizeof(chat_carry) - 1;
constexpr int QUIT_GRACE_MS = 4000;  // a key within this keeps chat going

constexpr int KEY_ENTER = 13;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_DEL = 127;  // what terminals send for Backspace
constexpr int KEY_TAB = 9;
constexpr int KEY_CTRL_W = 23;
constexpr int KEY_CTRL_X = 24;

// Characters a chat line holds before it is full.  The screen width is
// never below 2, so a line always holds at least one character; the line
// buffer caps it for very wide screens.
size_t line_limit() {
    size_t limit = static_cast<size_t>(screen_width() - 1);
    return limit < LINE_BUF - 1 ? limit : LINE_BUF - 1;
}

void rub_out() { door_write("\b \b"); }

void append_char(char* line, size_t& len, char c) {
    line[len++] = c;
    line[len] = '\0';
    door_printf("%c", c);
}

void tab(char* line, size_t& len) {
    size_t spaces = 4 - len % 4;
    if (len + spaces >= line_limit()) return;
    for (size_t i = 0; i < spaces; ++i) append_char(line, len, ' ');
}

// Erases back to and including the last space, or the whole line.
void erase_word(char* line, size_t& len) {
    while (len > 0) {
        char gone = line[--len];
        line[len] = '\0';
        rub_out();
        if (gone == ' ') break;
    }
}

void erase_line(char* line, size_t& len) {
    for (size_t i = 0; i < len; ++i) rub_out();
    len = 0;
    line[0] = '\0';
}

bool is_break(char c) { return c == ' ' || c == '\b'; }

// A line that filled up (or was cut off by the end of chat or of the call)
// gives its last word to the next line, when the word starts in the line's
// second half and fits the carry.
void carry_last_word(char* line, size_t len) {
    size_t b = 0;
    for (size_t i = len > 0 ? len - 1 : 0; i >= 1; --i) {
        if (is_break(line[i])) {
            b = i;
            break;
        }
    }
    if (b <= len / 2 || b + 1 >= len) return;
    size_t word = len - 1 - b;
    if (word > CARRY_MAX) return;  // a word longer than the carry stays put

    std::memcpy(chat_carry, line + b + 1, word);
    chat_carry[word] = '\0';
    size_t erased = len - b;
    for (size_t i = 0; i < erased; ++i) door_write("\b");
    for (size_t i = 0; i < erased; ++i) door_write(" ");
    line[b] = '\0';
}

// After "/quitchat": a key within the grace time keeps chat going (that key
// starts the next line); none ends it, and so does the end of the call.
bool quit_confirmed(const ChatKeys& keys) { return !keys.within(QUIT_GRACE_MS); }

}  // namespace

void chat_input_line(char* line, const ChatKeys& keys) {
    size_t len = 0;
    line[0] = '\0';
    if (chat_carry[0] != '\0') {
        door_printf("%s", chat_carry);
        // A carry never exceeds the line buffer, whatever the width.
        std::strcpy(line, chat_carry);
        len = std::strlen(line);
        chat_carry[0] = '\0';
    }

    bool ended_on_enter = false;
    while (chat_active && len < line_limit() && !call_ended) {
        int k = keys.get();
        if (k == KEY_ENTER) {
            ended_on_enter = true;
            break;
        }
        switch (k) {
        case KEY_BACKSPACE:
        case KEY_DEL:
            if (len > 0) {
                rub_out();
                line[--len] = '\0';
            }
            break;
        case KEY_TAB:
            tab(line, len);
            break;
        case KEY_CTRL_W:
            erase_word(line, len);
            break;
        case KEY_CTRL_X:
            erase_line(line, len);
            break;
        default:
            if (k >= 32 && k <= 255) append_char(line, len, static_cast<char>(k));
            break;
        }
    }

    if (!ended_on_enter) carry_last_word(line, len);
    door_newline();
}

void chat(const ChatKeys& keys) {
    chat_active = true;
    char saved_line[sizeof line_copy];
    std::memcpy(saved_line, line_copy, sizeof saved_line);
    saved_line[sizeof saved_line - 1] = '\0';
    const int64_t start = call_clock_now();

    door_newline();
    door_newline();
    door_println("%sChat Mode Engaged - %s%s%s is here.", color(0x0F), color(0x0B),
                 call_info.sysop_name, color(0x0F));
    door_newline();
    door_newline();

    char line[LINE_BUF];
    while (chat_active && !call_ended) {
        chat_input_line(line, keys);
        if (same_text_any_case(line, "/quitchat") && quit_confirmed(keys)) chat_active = false;
    }

    // A call that ended during chat ends the chat too.
    chat_active = false;
    door_println("%sChat Mode Disengaged.", color(0x0F));
    door_newline();
    // The caller sees the interrupted line again, and the screen's copy of
    // it is as it was before chat.
    door_printf("%s", saved_line);
    std::memcpy(line_copy, saved_line, sizeof line_copy);

    call_info.seconds_left += static_cast<double>(call_clock_now() - start);
}

void reset_chat() { chat_carry[0] = '\0'; }
