// Texts of the host's records as the door shows them.
#pragma once

#include <cstddef>

// A host file's date text (ZLOG.DAT, STATUS.DAT) as it is shown: up to
// its terminator or the whole 9-byte field, every byte below 0x20 and 0x7F
// shown as '.', since a date holds only digits and '/'.  out has room for
// HOST_DATE_FIELD + 1 bytes.
constexpr size_t HOST_DATE_FIELD = 9;
void host_date_text(const unsigned char* field, char* out);
