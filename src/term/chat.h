// Chat mode: the sysop breaks in with F10.
#pragma once

// The partial word taken from the end of a full chat line, shown again at
// the start of the next one (kept between chats, emptied at start-up).
extern char chat_carry[81];

// Where chat takes its keys: the key wait that F10 interrupted, handed in
// by it, since chat runs inside that wait and reads through it.
struct ChatKeys {
    int (*get)();  // the next key, or 0 once the call has ended
    // Whether a key comes within ms (one already there counts), waiting
    // for it no longer; false once the call has ended.
    bool (*within)(int ms);
};

// Runs chat to its end: F10 again, "/quitchat" with no key for 4 seconds,
// or the end of the call.  Gives the caller back the time it took.
void chat(const ChatKeys& keys);
// Reads one chat line into line (256 bytes), carrying its last word on
// when the line fills up or chat ends before Enter.
void chat_input_line(char* line, const ChatKeys& keys);
void reset_chat();
