// What a door and `kesp --console` say to each other.  The door listens on
// a UNIX-domain socket in the BBS root named after the caller's user
// number and its own pid.  A connection's first byte says what it wants:
// CONSOLE_ASK_CALL asks for the call's line in the list of calls, to which
// the door answers one CALL line and closes; CONSOLE_ATTACH attaches, to
// which the door answers CONSOLE_ATTACHED or CONSOLE_REFUSED and a reason
// on a line of its own, and after the first the bytes each way are the
// call's screen and the sysop's keys.
#pragma once

#include <cstddef>
#include <string>

constexpr char CONSOLE_ASK_CALL = '?';
constexpr char CONSOLE_ATTACH = '@';
constexpr char CONSOLE_ATTACHED[] = "OK";
constexpr char CONSOLE_REFUSED[] = "NO";

// The longest line either side sends; a handle is cut to fit.
constexpr size_t CONSOLE_LINE_BYTES = 160;

// The socket's name for a call into out (size bytes); false when it does
// not fit.
bool console_socket_name(char* out, size_t size, int user_number, int pid);
bool is_console_socket_name(const char* name);

// The CALL line, LF included, into out (at least CONSOLE_LINE_BYTES); its
// length.  The handle must already be printable.
size_t console_call_line(char* out, int user_number, long long seconds_left, long long since, const char* handle);
// Reads a CALL line (without its LF); false when it is none.  The handle
// goes to handle (size bytes).
bool parse_console_call_line(const char* line, int* user_number, long long* seconds_left, long long* since,
                             char* handle, size_t size);
// A refusal's line, LF included, into out (at least CONSOLE_LINE_BYTES).
size_t console_refusal_line(char* out, const char* why);
// The reason a refusal line (without its LF) gives; nullptr when the line
// is no refusal.
const char* console_refusal_reason(const char* line);

// The call's recent screen, kept by the door for a console that attaches:
// what was written goes into recent, which holds at least the last
// CONSOLE_REPLAY_BYTES; the replay is the current screen as far as it is
// kept, from its last clear.
void console_keep_output(std::string* recent, const char* data, size_t len);
std::string console_replay(const std::string& recent);
