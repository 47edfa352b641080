// The host's record texts made safe to show.
#include "board/host_text.h"

void host_date_text(const unsigned char* field, char* out) {
    size_t n = 0;
    for (; n < HOST_DATE_FIELD && field[n]; ++n) {
        const unsigned char c = field[n];
        out[n] = (c < 0x20 || c == 0x7F) ? '.' : static_cast<char>(c);
    }
    out[n] = '\0';
}
