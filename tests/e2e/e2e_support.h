// Shared pieces of the end-to-end calls: the day they run on, a caller who
// types one key at a time as the door waits, the terminal's view of the
// bytes as rows, and the host's ways of writing names, times and counts.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/harness.h"

namespace e2e {

// The harness's moment: Tuesday 2026-12-22 14:00:00.
inline LocalTime board_day() {
    LocalTime t{};
    t.year = 2026;
    t.month = 12;
    t.day = 22;
    t.hour = 14;
    t.weekday = 2;
    t.yday = 355;
    return t;
}

// A caller typing: each byte arrives one second after the one before, so
// it is there only once the door waits for it (type-ahead would be eaten by
// the abort check of the listing before).  at() tells when a byte arrived.
struct Typist {
    std::string bytes;
    void type(const std::string& s) { bytes += s; }
    // Seconds after the call's start at which byte i arrives.
    int at(size_t i) const { return static_cast<int>(i) + 1; }
    void queue() const {
        for (size_t i = 0; i < bytes.size(); i++) harness_key_at(1000LL * at(i), bytes.substr(i, 1));
    }
};

// Menu keys in the order the menu lists them on the sample boards, where
// every screen is on; B only for a sysop.  Written out, not read from the
// door's menu, so a screen missing from it fails the calls.
inline std::vector<char> menu_keys(bool sysop) {
    const std::string keys = sysop ? "ABNPRSTUY" : "ANPRSTUY";
    return std::vector<char>(keys.begin(), keys.end());
}
inline bool has_entry(char key) { return std::string("ABNPRSTUY").find(key) != std::string::npos; }

// kesp-mkbbs, built beside the door.
inline std::string board_tool_path() {
    const std::string door = KESP_BINARY;
    return door.substr(0, door.rfind('/') + 1) + "kesp-mkbbs";
}

// A caller's whole first call on a board from `kesp-mkbbs --wwiv5`: the
// news, bulletin 1, every screen a caller has (each to its end), then Q.
// Each key is typed once the text before it is seen.
struct CallKey {
    std::string wait_for;
    std::string send;
};
inline std::vector<CallKey> every_screen_call() {
    std::vector<CallKey> keys = {
        {"[PAUSE]", " "},
        {"[C]ontinue or [Q]uit: ", "C"},
        {"[C]ontinue or [Q]uit: ", "C"},
        {"View which bulletin", "1\r"},
        {"View which bulletin", "Q\r"},
        {"extended information screens? ", "Y"},
    };
    for (char k : menu_keys(false)) {
        keys.push_back({"Which option", std::string(1, k)});
        if (k == 'R') {
            for (int i = 0; i < 4; i++) keys.push_back({"[C]ontinue or [Q]uit: ", "C"});
            keys.push_back({"View which bulletin", "Q\r"});
        }
        if (k == 'T')
            for (int i = 0; i < 4; i++) keys.push_back({"[PAUSE]", " "});
    }
    keys.push_back({"Which option", "Q"});
    return keys;
}

inline std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char* f, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// The host's ways of writing names, clock times and spans.
inline std::string name_case(std::string s) {
    for (size_t i = 0; i < s.size(); i++) {
        bool up = i == 0 || s[i - 1] == ' ';
        char c = s[i];
        if (up && c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - 32);
        if (!up && c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c + 32);
    }
    return s;
}
inline std::string clock_text(unsigned minutes, bool twelve) {
    unsigned m = minutes % 60, h = (minutes / 60) % 60;
    const char* suffix = "";
    if (twelve) {
        suffix = h >= 12 ? "pm" : "am";
        if (h > 12) h -= 12;
        if (h == 0) h = 12;
    }
    return fmt("%2u:%02u %s", h, m, suffix);
}
inline std::string count_text(unsigned long v) {
    std::string d = std::to_string(v), out;
    for (size_t i = 0; i < d.size(); i++) {
        if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
        out += d[i];
    }
    return out;
}
inline std::string elapsed_text(int64_t now, int64_t then) {
    if (then <= 0) return " - NEVER - ";
    int64_t s = now - then;
    if (s <= 0) return "Time corrupted";
    long days = static_cast<long>(s / 86400), h = static_cast<long>(s % 86400 / 3600),
         m = static_cast<long>(s % 3600 / 60), sec = static_cast<long>(s % 60);
    return fmt("%ld day%c %2ld:%02ld:%02ld", days, days == 1 ? ' ' : 's', h, m, sec);
}

inline std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// What a terminal shows for the bytes, as rows without trailing blanks: CR,
// LF, backspace and cursor-left move the cursor, later bytes overwrite
// earlier ones, and a cleared screen starts new rows below the old ones
// (so the whole call stays readable).  Colours are dropped.
inline std::vector<std::string> render(const std::string& out) {
    std::vector<std::string> rows(1);
    size_t row = 0, col = 0;
    for (size_t i = 0; i < out.size(); i++) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
            size_t j = i + 2;
            int n = 0;
            bool any = false;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) {
                if (out[j] != ';') n = n * 10 + (out[j] - '0'), any = true;
                j++;
            }
            if (j >= out.size()) break;
            if (!any) n = 1;
            if (out[j] == 'D') col = col > static_cast<size_t>(n) ? col - n : 0;
            if (out[j] == 'C') col += static_cast<size_t>(n);
            if (out[j] == 'J') {
                rows.emplace_back();
                row = rows.size() - 1;
                col = 0;
            }
            i = j;
        } else if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            if (++row == rows.size()) rows.emplace_back();
        } else if (c == '\b') {
            if (col > 0) col--;
        } else if (c == 0x0c) {
            rows.emplace_back();
            row = rows.size() - 1;
            col = 0;
        } else if (c >= 32) {
            std::string& r = rows[row];
            if (r.size() < col) r.resize(col, ' ');
            if (col < r.size())
                r[col] = static_cast<char>(c);
            else
                r += static_cast<char>(c);
            col++;
        }
    }
    for (std::string& r : rows) r = rtrim(r);
    return rows;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == rtrim(line)) return true;
    return false;
}
inline std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}
// Index of the first line that begins with the text, or -1.
inline int find_line(const std::vector<std::string>& lines, std::string start) {
    start = rtrim(start);
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].compare(0, start.size(), start) == 0) return static_cast<int>(i);
    return -1;
}

// Everything the caller typed and when, and what each screen wrote.
struct Call {
    DoorRun run;
    std::vector<char> keys;            // menu keys pressed, in order
    std::map<char, int> pressed_at;    // second of the call each key arrived
    int logon_done_at = 0;             // second the logon block ended
    std::vector<std::vector<std::string>> segments;  // screen rows, split at the menu prompt
    std::vector<std::string> prompts;                 // the menu prompt rows
};

// Runs the call on what the typist typed and splits the screen rows at
// each menu prompt.
inline void run_typed(Call& c, const Typist& t, const std::string& dir, const std::string& drop = "chain.txt") {
    t.queue();
    harness_hangup_when_done();
    c.run = harness_run(dir, {drop});
    c.segments.emplace_back();
    for (const std::string& row : render(c.run.output)) {
        if (row.find("Which option [") != std::string::npos) {
            c.prompts.push_back(row.substr(row.find("Which option [")));
            c.segments.emplace_back();
        } else {
            c.segments.back().push_back(row);
        }
    }
}

// The logon block as the caller answers it: past the pause, through the
// news sections, the required bulletin read, the reader left.
inline void answer_logon(Call& c, Typist& t, int news_sections) {
    t.type(" ");
    t.type(std::string(news_sections, 'C'));
    t.type("1\r");
    t.type("Q\r");
    c.logon_done_at = t.at(t.bytes.size() - 1);
    t.type("Y");  // the extra screens
}

// The logon block, then every screen of the menu once in menu order (with
// what the sample boards' news and top ten ask for), then Q.
inline void type_every_screen(Call& c, Typist& t) {
    answer_logon(c, t, 2);
    for (char k : menu_keys(false)) {
        t.type(std::string(1, k));
        if (k == 'R') t.type("CCCCQ\r");
        if (k == 'T') t.type("    ");
    }
    t.type("Q");
}

// The day by the real clock, for a board the real door runs on.
inline LocalTime real_today(std::time_t now) {
    std::tm tm{};
    localtime_r(&now, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     tm.tm_wday,        tm.tm_yday};
}

}  // namespace e2e
