// The screens' shared text formatters: names in name case, counts with
// thousands separators, clock times and spans, durations and the time since
// a moment.  None of them prints or reads a file; each returns its text by
// value, so two of them can stand in one printf call:
//     door_println("%s and %s", format_clock(a, true).text, format_clock(b, true).text);
#pragma once

#include <cstddef>
#include <cstdint>

struct FormatText {
    char text[40];
};

// Capitalises the first letter and each letter after a space, lowers the
// rest (ASCII letters only).  Changes text in place and returns it.
char* name_case(char* text);

// 1234567 -> "1,234,567" (at most 13 characters).
FormatText format_count(uint32_t value);

// The ordinal suffix of n: "st", "nd", "rd" or "th" (11-13 and 111-113 take "th").
const char* ordinal_suffix(uint32_t n);

// Minutes as "%2d:%02d " (hours modulo 60), with "am"/"pm" appended when
// twelve_hour is set: 725 -> "12:05 pm", 65 -> " 1:05 ".
FormatText format_clock(uint16_t minutes, bool twelve_hour);

// Seconds as "hh:mm:ss" or "N day(s) hh:mm:ss"; 0 or less -> " - NEVER - ".
FormatText format_duration(int32_t seconds);

// Time from moment (seconds since 1970) to now as "N day(s) h:mm:ss";
// " - NEVER - " for 0 or less, "Time corrupted" when not in the past.
FormatText format_elapsed_since(int32_t moment);

// Text that someone other than the sysop wrote (a user record, a network
// file, a host date) as the caller may see it: at most size bytes, up to
// the first NUL, with every byte below 0x20, DEL (0x7F) and 0xFF shown as
// '.', so that no record can move the caller's cursor, colour the screen
// or talk to their terminal or telnet client.  out has room for size + 1
// bytes.  The sysop's own texts (news, bulletins, greetings, KESP.CFG)
// never pass through here: their colour codes are meant.
void printable_text(const void* field, size_t size, char* out);

// A host file's date text (ZLOG.DAT, STATUS.DAT) as it is shown: up to
// its terminator or the whole 9-byte field, made printable.  out has room
// for HOST_DATE_FIELD + 1 bytes.
constexpr size_t HOST_DATE_FIELD = 9;
void host_date_text(const unsigned char* field, char* out);

// The share of a day's 1440 minutes that the system was in use, in percent:
// 330 -> 22.916...
double active_percent(uint16_t minutes);
