// What `kesp --console` says of the calls it finds, the same on every
// system: another user's bytes made harmless, a call's name, the rows of
// the list.
#pragma once

#include <string>

// text with every control byte shown as '.': C0, DEL, and C1 alone or in
// its UTF-8 form (C2 80..9F), so a handle cannot steer the sysop's terminal.
std::string console_shown(const std::string& text);
// "the call of HANDLE (user #N)", or "the call of user #N" without a handle.
std::string console_call_name(int user_number, const std::string& handle);
// How the sysop named a call: "node N", "process P" or "user #N".
std::string console_named(char how, long number);
// The list's heading and one row of it, each ending with line_end.
std::string console_list_heading(const char* line_end);
std::string console_list_row(const std::string& node, long pid, int user_number, const std::string& handle,
                             long long seconds_left, long long since, const char* line_end);
