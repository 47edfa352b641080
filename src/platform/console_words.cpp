// What `kesp --console` says of the calls it finds (console_words.h),
// shared by the POSIX and the Windows client.
#include "platform/console_words.h"

#include <cstdio>
#include <ctime>

std::string console_shown(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        const bool c1_next = i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                             static_cast<unsigned char>(out[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c == 0xC2 && c1_next)) out[i] = '.';
    }
    return out;
}

std::string console_call_name(int user_number, const std::string& handle) {
    return "the call of " + (handle.empty() ? "user #" + std::to_string(user_number)
                                            : handle + " (user #" + std::to_string(user_number) + ")");
}

std::string console_named(char how, long number) {
    const char* what = how == 'n' ? "node " : how == 'p' ? "process " : "user #";
    return what + std::to_string(number);
}

std::string console_list_heading(const char* line_end) {
    return std::string("Calls in progress:") + line_end +
           "  Node  Process  User    Handle                          Left      On since" + line_end;
}

std::string console_list_row(const std::string& node, long pid, int user_number, const std::string& handle,
                             long long seconds_left, long long since, const char* line_end) {
    const long long left = seconds_left < 0 ? 0 : seconds_left;
    // The client is one thread: the library's own broken-down time serves.
    const time_t now = std::time(nullptr);
    const struct tm today = *std::localtime(&now);
    const time_t started = static_cast<time_t>(since);
    const struct tm tm = *std::localtime(&started);
    char when[32];
    const bool same_day = tm.tm_year == today.tm_year && tm.tm_yday == today.tm_yday;
    std::strftime(when, sizeof when, same_day ? "%H:%M" : "%m-%d %H:%M", &tm);
    const std::string user = "#" + std::to_string(user_number);
    char row[200];
    const int n = std::snprintf(row, sizeof row, "  %-4s  %-7ld  %-6s  %-30.30s  %02lld:%02lld:%02lld  %s%s",
                                node.c_str(), pid, user.c_str(), handle.c_str(), left / 3600, left / 60 % 60,
                                left % 60, when, line_end);
    return n > 0 ? std::string(row, static_cast<size_t>(n) < sizeof row ? static_cast<size_t>(n) : sizeof row - 1)
                 : std::string();
}
