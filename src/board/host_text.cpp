// The host's record texts made safe to show.
#include "board/host_text.h"

namespace {

bool is_c1(unsigned char c) { return c >= 0x80 && c <= 0x9F; }

}  // namespace

void printable_text(const void* field, size_t size, char* out) {
    const unsigned char* from = static_cast<const unsigned char*>(field);
    size_t n = 0;
    for (; n < size && from[n]; ++n) {
        const unsigned char c = from[n];
        // C2 then 80-9F is a C1 control to a UTF-8 terminal (CSI, OSC, DCS):
        // both bytes go, while a lone 80-9F stays the CP437 letter it is.
        if (c == 0xC2 && n + 1 < size && is_c1(from[n + 1])) {
            out[n] = out[n + 1] = '.';
            ++n;
            continue;
        }
        out[n] = (c < 0x20 || c == 0x7F || c == 0xFF) ? '.' : static_cast<char>(c);
    }
    out[n] = '\0';
}

void host_date_text(const unsigned char* field, char* out) { printable_text(field, HOST_DATE_FIELD, out); }
