// The check of the fuzz targets whose screens show text from records, run
// without ANSI so that the door writes no escape of its own: the output may
// hold line ends, the pause's backspaces and the clear-screen form feed,
// and no other control byte, DEL or 0xFF, since a record's bytes are all
// shown as '.'.
#pragma once

#include <string>

inline bool record_byte_obeyed(const std::string& out) {
    for (char ch : out) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\r' || c == '\n' || c == '\b' || c == '\f') continue;
        if (c < 0x20 || c == 0x7F || c == 0xFF) return true;
    }
    return false;
}
