// The host's record texts made safe to show.
#include "board/host_text.h"

void printable_text(const void* field, size_t size, char* out) {
    const unsigned char* from = static_cast<const unsigned char*>(field);
    size_t n = 0;
    for (; n < size && from[n]; ++n) {
        // Held unsigned so that bytes from 0x80 up pass through unchanged; in a signed char 0x82
        // would be negative, below 0x20, and become a dot.
        const unsigned char c = from[n];
        out[n] = (c < 0x20 || c == 0x7F || c == 0xFF) ? '.' : static_cast<char>(c);
    }
    out[n] = '\0';
}

void host_date_text(const unsigned char* field, char* out) { printable_text(field, HOST_DATE_FIELD, out); }
