// kesp --check on a WWIV 5 board's wwiv.ini: the two lines that make the
// door the host's logon event.  The host runs LOGON_CMD through the shell
// in the BBS root with %1 replaced by the drop file's path, and connects
// the door to the caller only with SPAWNOPT[LOGON] = STDIO (standard input
// and output) or a socket mode, LISTEN_SOCK or UNIX_SOCK (a socket whose
// port or path it puts in %Z, which the door reaches with --socket %Z);
// every mistake here shows the caller a stray shell error or the door's
// usage line instead of the door, so each is a problem with the line to
// write.
#include <cstring>
#include <string>

#include "control/check.h"
#include "platform/platform.h"
#include "term/text_file.h"

namespace {

constexpr const char* kIniName = "wwiv.ini";
// Far beyond a real wwiv.ini; a file that runs on is not read to its end.
constexpr int kMaxLines = 5000;
constexpr size_t kPathMax = PATH_BYTES;

std::string trimmed(const std::string& s) {
    const size_t from = s.find_first_not_of(" \t\r\n");
    if (from == std::string::npos) return "";
    return s.substr(from, s.find_last_not_of(" \t\r\n") - from + 1);
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// What the [WWIV] section says about the logon event.
struct LogonEvent {
    bool command_given = false;
    std::string command;  // LOGON_CMD
    bool options_given = false;
    std::string options;  // SPAWNOPT[LOGON]
};

// One "KEY = value ; comment" line of the [WWIV] section; the first
// setting of a key counts.
void take_setting(const std::string& line, LogonEvent* e) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = upper(trimmed(line.substr(0, eq)));
    const std::string value = trimmed(line.substr(eq + 1, line.find(';', eq) - eq - 1));
    if (key == "LOGON_CMD" && !e->command_given) {
        e->command_given = true;
        e->command = value;
    } else if (key == "SPAWNOPT[LOGON]" && !e->options_given) {
        e->options_given = true;
        e->options = value;
    }
}

bool read_logon_event(const char* path, LogonEvent* e) {
    TextFile f;
    if (!text_open(&f, path)) return false;
    char piece[1024];
    std::string line;
    bool in_wwiv = false;
    for (int lines = 0; lines < kMaxLines && text_gets(&f, piece, sizeof piece);) {
        line += piece;
        if (line.back() != '\n') continue;  // the rest of a long line follows
        ++lines;
        const std::string t = trimmed(line);
        line.clear();
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            in_wwiv = upper(t.substr(0, t.find(']') + 1)) == "[WWIV]";
            continue;
        }
        if (in_wwiv) take_setting(t, e);
    }
    if (!line.empty() && in_wwiv) take_setting(trimmed(line), e);
    text_close(&f);
    return true;
}

std::string first_word(const std::string& s) { return s.substr(0, s.find_first_of(" \t")); }

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_program(const char* a, const char* b) {
    char x[kPathMax], y[kPathMax];
    return platform.file_real_path(a, x, sizeof x) == 0 && platform.file_real_path(b, y, sizeof y) == 0 &&
           std::strcmp(x, y) == 0;
}

// The program LOGON_CMD runs; false after its problem line.
bool check_program(const std::string& command, const std::string& fix, const char* door_path) {
    const std::string program = first_word(command);
    if (program[0] == '@') {
        check_report(CHECK_PROBLEM, "%s: LOGON_CMD runs the WWIV script %s, not the door; write: %s", kIniName,
                     program.c_str(), fix.c_str());
        return false;
    }
    char found[kPathMax];
    const int r = platform.command_resolve(program.c_str(), found, sizeof found);
    if (r < 0) {
        check_report(CHECK_PROBLEM, "%s: LOGON_CMD names %s, which is not there; write: %s", kIniName,
                     program.c_str(), fix.c_str());
        return false;
    }
    if (r > 0) {
        check_report(CHECK_PROBLEM, "%s: LOGON_CMD names %s, which is not an executable file; write: %s", kIniName,
                     found, fix.c_str());
        return false;
    }
    if (program.find('/') == std::string::npos)
        check_report(CHECK_WARNING, "%s: LOGON_CMD names %s without its directory: the host looks it up on its own "
                     "search path (here %s); write: %s", kIniName, program.c_str(), found, fix.c_str());
    else if (base_name(program) != "kesp" && !same_program(found, door_path))
        check_report(CHECK_WARNING, "%s: LOGON_CMD runs %s, not this door (%s); fine when that starts the door with "
                     "the drop file", kIniName, found, door_path);
    return true;
}

// How the spawn options connect the door to the caller.
struct SpawnMode {
    bool stdio = false;
    std::string socket;       // LISTEN_SOCK or UNIX_SOCK, the first given
    std::string meaningless;  // SOCK_PORT or SOCK_UNIX: names of a chain's, not of wwiv.ini
};

SpawnMode spawn_mode(const std::string& options) {
    SpawnMode m;
    size_t at = 0;
    for (;;) {
        const size_t comma = options.find(',', at);
        const std::string word = upper(trimmed(options.substr(at, comma - at)));
        if (word == "STDIO") m.stdio = true;
        if ((word == "LISTEN_SOCK" || word == "UNIX_SOCK") && m.socket.empty()) m.socket = word;
        if ((word == "SOCK_PORT" || word == "SOCK_UNIX") && m.meaningless.empty()) m.meaningless = word;
        if (comma == std::string::npos) return m;
        at = comma + 1;
    }
}

bool passes_socket(const std::string& command) {
    return command.find("--socket %Z") != std::string::npos || command.find("--socket=%Z") != std::string::npos;
}

std::string logon_fix(const SpawnMode& m, const char* door_path) {
    const bool socket = !m.stdio && !m.socket.empty();
    return std::string("LOGON_CMD = ") + door_path + (socket ? " --socket %Z %1" : " %1");
}

void check_logon_command(const LogonEvent& e, const char* door_path) {
    const std::string fix = logon_fix(spawn_mode(e.options), door_path);
    if (e.command.empty()) {
        check_report(CHECK_PROBLEM, "%s: LOGON_CMD is %s, so the host runs no logon event; write: %s", kIniName,
                     e.command_given ? "empty" : "not set in [WWIV]", fix.c_str());
        return;
    }
    if (!check_program(e.command, fix, door_path)) return;
    if (e.command.find("%1") == std::string::npos) {
        check_report(CHECK_PROBLEM, "%s: LOGON_CMD = %s does not pass %%1, the drop file, so callers get the door's "
                     "usage line; write: %s", kIniName, e.command.c_str(), fix.c_str());
        return;
    }
    check_report(CHECK_OK, "%s: LOGON_CMD = %s", kIniName, e.command.c_str());
}

// A socket mode works on either system; on Linux STDIO serves a caller
// better, as the host's relay there is slow and ends the door at a hang-up.
void check_socket_mode(const LogonEvent& e, const SpawnMode& m, const char* door_path) {
    if (!passes_socket(e.command)) {
        check_report(CHECK_PROBLEM, "%s: SPAWNOPT[LOGON] = %s relays the caller over a socket the host names in "
                     "%%Z, but LOGON_CMD does not pass --socket %%Z, so the door never reaches the caller; write: %s",
                     kIniName, e.options.c_str(), logon_fix(m, door_path).c_str());
        return;
    }
    check_report(CHECK_OK, "%s: SPAWNOPT[LOGON] = %s: the call runs over the host's %s (--socket %%Z)", kIniName,
                 e.options.c_str(), m.socket == "UNIX_SOCK" ? "Unix socket" : "port on 127.0.0.1");
    if (std::strcmp(platform.system_name, "Linux") == 0)
        check_report(CHECK_WARNING, "%s: STDIO serves callers better on Linux: the host's socket relay moves about "
                     "10 KiB a second and kills the door when the caller hangs up; write: SPAWNOPT[LOGON] = STDIO "
                     "and LOGON_CMD = %s %%1", kIniName, door_path);
}

void check_spawn_options(const LogonEvent& e, const char* door_path) {
    const SpawnMode m = spawn_mode(e.options);
    if (m.stdio && !m.socket.empty()) {
        check_report(CHECK_PROBLEM, "%s: SPAWNOPT[LOGON] = %s names STDIO and %s together; write one: "
                     "SPAWNOPT[LOGON] = STDIO", kIniName, e.options.c_str(), m.socket.c_str());
        return;
    }
    if (m.stdio && passes_socket(e.command)) {
        check_report(CHECK_PROBLEM, "%s: LOGON_CMD passes --socket %%Z, but with SPAWNOPT[LOGON] = STDIO the "
                     "host opens no socket and %%Z is empty; write: %s", kIniName, logon_fix(m, door_path).c_str());
        return;
    }
    if (m.stdio) {
        check_report(CHECK_OK, "%s: SPAWNOPT[LOGON] = %s", kIniName, e.options.c_str());
        return;
    }
    if (!m.socket.empty()) {
        check_socket_mode(e, m, door_path);
        return;
    }
    if (!m.meaningless.empty()) {
        check_report(CHECK_PROBLEM, "%s: SPAWNOPT[LOGON] = %s: %s means nothing in wwiv.ini (its socket modes are "
                     "LISTEN_SOCK and UNIX_SOCK), so the host runs the logon event with neither STDIO nor a "
                     "socket; write: SPAWNOPT[LOGON] = STDIO", kIniName, e.options.c_str(), m.meaningless.c_str());
        return;
    }
    const std::string was = e.options_given ? "is \"" + e.options + "\"" : "is not set in [WWIV]";
    check_report(CHECK_PROBLEM, "%s: SPAWNOPT[LOGON] %s, so the host does not connect the door to the caller; "
                 "write: SPAWNOPT[LOGON] = STDIO", kIniName, was.c_str());
}

}  // namespace

void check_wwiv_ini(const char* door_path) {
    char name[kPathMax];
    if (!check_found(kIniName, name, sizeof name)) {
        check_report(CHECK_WARNING, "%s: not found here; the door cannot tell whether the host runs it (the "
                     "host reads LOGON_CMD and SPAWNOPT[LOGON] from it)", kIniName);
        return;
    }
    LogonEvent e;
    if (!read_logon_event(name, &e)) {
        check_report(CHECK_PROBLEM, "%s: cannot be read: %s", name, platform.file_error());
        return;
    }
    check_logon_command(e, door_path);
    check_spawn_options(e, door_path);
}
