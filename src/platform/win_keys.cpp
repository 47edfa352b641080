// A Windows console's key events as the bytes a terminal sends for them,
// so that one key decoder serves every source: letters as themselves,
// arrows, editing and function keys as xterm's escape sequences (which
// the decoder makes into 0 + scan code on the sysop's keyboard).
#include <cstring>

#include "platform/win_internal.h"

namespace {

struct KeyBytes {
    WORD virtual_key;
    const char* plain;
    const char* with_ctrl;  // nullptr: as plain
};

const KeyBytes KEYS[] = {
    {VK_UP, "\x1b[A", nullptr},       {VK_DOWN, "\x1b[B", nullptr},     {VK_RIGHT, "\x1b[C", nullptr},
    {VK_LEFT, "\x1b[D", nullptr},     {VK_HOME, "\x1b[H", nullptr},     {VK_END, "\x1b[F", nullptr},
    {VK_INSERT, "\x1b[2~", nullptr},  {VK_DELETE, "\x1b[3~", nullptr},  {VK_PRIOR, "\x1b[5~", nullptr},
    {VK_NEXT, "\x1b[6~", nullptr},    {VK_F1, "\x1bOP", nullptr},       {VK_F2, "\x1bOQ", nullptr},
    {VK_F3, "\x1bOR", nullptr},       {VK_F4, "\x1bOS", nullptr},       {VK_F5, "\x1b[15~", nullptr},
    {VK_F6, "\x1b[17~", nullptr},     {VK_F7, "\x1b[18~", nullptr},     {VK_F8, "\x1b[19~", nullptr},
    {VK_F9, "\x1b[20~", nullptr},     {VK_F10, "\x1b[21~", "\x1b[21;5~"}, {VK_F11, "\x1b[23~", nullptr},
    {VK_F12, "\x1b[24~", nullptr},
};

}  // namespace

size_t win_console_key_bytes(const KEY_EVENT_RECORD& key, unsigned char* out, size_t size) {
    if (!key.bKeyDown || size == 0) return 0;
    const bool ctrl = (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    for (const KeyBytes& k : KEYS) {
        if (k.virtual_key != key.wVirtualKeyCode) continue;
        const char* bytes = ctrl && k.with_ctrl ? k.with_ctrl : k.plain;
        const size_t n = std::strlen(bytes);
        if (n > size) return 0;
        std::memcpy(out, bytes, n);
        return n;
    }
    const unsigned char c = static_cast<unsigned char>(key.uChar.AsciiChar);
    if (c == 0) return 0;  // a shift, an Alt alone, a key of no character
    out[0] = c;
    return 1;
}
