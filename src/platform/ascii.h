// Letter case the way the host's files and a caller's keys use it: ASCII
// letters only, whatever the locale (bytes above 127 keep their case).
#pragma once

inline int ascii_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
inline int ascii_lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Whether two texts are the same but for the case of their letters.
inline bool same_text_any_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_lower(static_cast<unsigned char>(*a)) != ascii_lower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}
