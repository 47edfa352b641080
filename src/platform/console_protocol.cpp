// The console's wire format (see console_protocol.h), written once for the
// door and the client alike, with the door's memory of the screen it
// replays to a console that attaches.
#include "platform/console_protocol.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char SOCKET_PREFIX[] = "kesp-";
constexpr char SOCKET_SUFFIX[] = ".sock";

// snprintf returns the length it wanted, not what it stored: 200 wanted in 160 bytes gives 159
// here. The size must not be 0.
size_t clamp_length(int n, size_t size) {
    if (n < 0) return 0;
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

}  // namespace

bool console_socket_name(char* out, size_t size, int user_number, int pid) {
    const int n = std::snprintf(out, size, "%s%d-%d%s", SOCKET_PREFIX, user_number, pid, SOCKET_SUFFIX);
    return n > 0 && static_cast<size_t>(n) < size;
}

bool is_console_socket_name(const char* name) {
    const size_t len = std::strlen(name);
    const size_t prefix = sizeof SOCKET_PREFIX - 1, suffix = sizeof SOCKET_SUFFIX - 1;
    return len > prefix + suffix && std::strncmp(name, SOCKET_PREFIX, prefix) == 0 &&
           std::strcmp(name + len - suffix, SOCKET_SUFFIX) == 0;
}

size_t console_call_line(char* out, int user_number, long long seconds_left, long long since, const char* handle) {
    const int n = std::snprintf(out, CONSOLE_LINE_BYTES, "CALL %d %lld %lld %s\n", user_number, seconds_left, since,
                                handle);
    size_t len = clamp_length(n, CONSOLE_LINE_BYTES);
    // A handle cut short still leaves a whole line.
    if (len > 0 && out[len - 1] != '\n') out[len - 1] = '\n';
    return len;
}

bool parse_console_call_line(const char* line, int* user_number, long long* seconds_left, long long* since,
                             char* handle, size_t size) {
    char name[CONSOLE_LINE_BYTES] = "";
    if (std::sscanf(line, "CALL %d %lld %lld %159[^\n]", user_number, seconds_left, since, name) < 3) return false;
    std::snprintf(handle, size, "%s", name);
    return true;
}

size_t console_refusal_line(char* out, const char* why) {
    return clamp_length(std::snprintf(out, CONSOLE_LINE_BYTES, "%s %s\n", CONSOLE_REFUSED, why), CONSOLE_LINE_BYTES);
}

const char* console_refusal_reason(const char* line) {
    const size_t n = sizeof CONSOLE_REFUSED - 1;
    if (std::strncmp(line, CONSOLE_REFUSED, n) != 0 || line[n] != ' ') return nullptr;
    return line + n + 1;
}

namespace {

constexpr size_t CONSOLE_REPLAY_BYTES = 4096;
constexpr char CLEAR_SCREEN[] = "\x1b[2J";

}  // namespace

void console_keep_output(std::string* recent, const char* data, size_t len) {
    recent->append(data, len);
    if (recent->size() > 2 * CONSOLE_REPLAY_BYTES) recent->erase(0, recent->size() - CONSOLE_REPLAY_BYTES);
}

std::string console_replay(const std::string& recent) {
    size_t from = recent.size() > CONSOLE_REPLAY_BYTES ? recent.size() - CONSOLE_REPLAY_BYTES : 0;
    const size_t clear = recent.rfind(CLEAR_SCREEN);
    if (clear != std::string::npos && clear >= from) from = clear;
    return recent.substr(from);
}
