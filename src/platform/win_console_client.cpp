// `kesp --console` on Windows: the sysop's side of the console of a call
// in progress.  Run in the BBS root, it finds the calls by their doors'
// marker files there, asks each door's named pipe for its call, then
// attaches to the only one, or to the one named by user number or process
// id: the console shows what the caller sees (VT output on) and every key
// typed goes to the door as the local keyboard's, but Ctrl-], which
// detaches and leaves the call as it was.  The console's modes are given
// back on every way out.
//
// Anyone who can write the BBS root can put a marker there, so a pipe is
// taken for a call only when the process that serves it runs as this
// user; and whatever the client prints of a door's words shows its control
// bytes as '.', while the mirrored screen goes out byte for byte.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/console_protocol.h"
#include "platform/console_words.h"
#include "platform/win_internal.h"

namespace {

constexpr unsigned char DETACH_KEY = 0x1d;  // Ctrl-]
constexpr int64_t ANSWER_WAIT_MS = 3000;     // a door answers at its next look at its sources
constexpr DWORD BUSY_WAIT_MS = 2000;         // another client's greeting goes first
constexpr UINT BOARD_CODE_PAGE = 437;

struct CallEntry {
    std::wstring pipe;
    int user_number = 0;
    long long seconds_left = 0;
    long long since = 0;
    std::string handle;
    long pid = -1;
};

std::string call_name(const CallEntry& call) { return console_call_name(call.user_number, call.handle); }

// A door's pipe, read overlapped in the one wait.
struct Door {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED reading{};
    char in[4096];
    bool read_pending = false;
};

int others_calls = 0;

void say(const std::string& text) { win_error_write(text.data(), text.size()); }

void out(const char* data, size_t len) { win_write_all(GetStdHandle(STD_OUTPUT_HANDLE), data, len); }

void out(const std::string& text) { out(text.data(), text.size()); }


void close_door(Door* d) {
    if (d->pipe == INVALID_HANDLE_VALUE) return;
    if (d->read_pending) {
        CancelIoEx(d->pipe, nullptr);
        DWORD n = 0;
        GetOverlappedResult(d->pipe, &d->reading, &n, TRUE);
    }
    CloseHandle(d->pipe);
    if (d->reading.hEvent) CloseHandle(d->reading.hEvent);
    *d = Door{};
}

bool start_read(Door* d) {
    const HANDLE ev = d->reading.hEvent;
    d->reading = OVERLAPPED{};
    d->reading.hEvent = ev;
    ResetEvent(ev);
    d->read_pending = ReadFile(d->pipe, d->in, sizeof d->in, nullptr, &d->reading) || GetLastError() == ERROR_IO_PENDING;
    return d->read_pending;
}

// The bytes of a finished read; -1 at the door's end.
long finish_read(Door* d) {
    DWORD n = 0;
    d->read_pending = false;
    if (!GetOverlappedResult(d->pipe, &d->reading, &n, FALSE)) return -1;
    return static_cast<long>(n);
}

bool send_to(Door* d, const void* data, DWORD len) {
    OVERLAPPED ov{};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD put = 0;
    bool ok = WriteFile(d->pipe, data, len, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING;
    ok = ok && GetOverlappedResult(d->pipe, &ov, &put, TRUE) && put == len;
    CloseHandle(ov.hEvent);
    return ok;
}

// Whether the process runs as this user.
bool process_is_ours(DWORD pid) {
    const HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (p == nullptr) return false;
    HANDLE theirs = nullptr, mine = nullptr;
    unsigned char a[256], b[256];
    DWORD len = 0;
    const bool same = OpenProcessToken(p, TOKEN_QUERY, &theirs) && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &mine) &&
                      GetTokenInformation(theirs, TokenUser, a, sizeof a, &len) &&
                      GetTokenInformation(mine, TokenUser, b, sizeof b, &len) &&
                      EqualSid(reinterpret_cast<TOKEN_USER*>(a)->User.Sid, reinterpret_cast<TOKEN_USER*>(b)->User.Sid);
    if (theirs) CloseHandle(theirs);
    if (mine) CloseHandle(mine);
    CloseHandle(p);
    return same;
}

enum class Reach { ok, gone, others, failed };

// Opens a door's pipe when the process that serves it is this user's.
Reach open_door(const std::wstring& pipe, Door* d, long* pid) {
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 2 && h == INVALID_HANDLE_VALUE; ++tries) {
        h = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(pipe.c_str(), BUSY_WAIT_MS);
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        return err == ERROR_ACCESS_DENIED ? Reach::others : err == ERROR_FILE_NOT_FOUND ? Reach::gone : Reach::failed;
    }
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(h, &server) || !process_is_ours(server)) {
        CloseHandle(h);
        return Reach::others;
    }
    *pid = static_cast<long>(server);
    d->pipe = h;
    d->reading.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return Reach::ok;
}

// One line of the door's, without its LF, and what came after it into
// rest; false when none came in time.
bool read_line(Door* d, std::string* line, std::string* rest) {
    line->clear();
    int64_t until = win_monotonic_ms() + ANSWER_WAIT_MS;
    std::string got;
    while (got.find('\n') == std::string::npos) {
        if (!d->read_pending && !start_read(d)) return false;
        const int64_t left = until - win_monotonic_ms();
        if (left <= 0 || WaitForSingleObject(d->reading.hEvent, static_cast<DWORD>(left)) != WAIT_OBJECT_0) return false;
        const long n = finish_read(d);
        if (n < 0) return false;
        got.append(d->in, static_cast<size_t>(n));
        if (got.size() > 256 && got.find('\n') == std::string::npos) return false;
        until = win_monotonic_ms() + ANSWER_WAIT_MS;
    }
    const size_t lf = got.find('\n');
    *line = got.substr(0, lf);
    if (rest) *rest = got.substr(lf + 1);
    return true;
}

bool ask_call(const std::wstring& pipe, CallEntry* call) {
    Door d;
    const Reach r = open_door(pipe, &d, &call->pid);
    if (r == Reach::others) ++others_calls;
    if (r == Reach::failed) say("kesp: " + console_shown(win_narrow(pipe.c_str())) + ": cannot be opened\n");
    if (r != Reach::ok) return false;
    std::string line;
    const bool answered = send_to(&d, &CONSOLE_ASK_CALL, 1) && read_line(&d, &line, nullptr);
    close_door(&d);
    char handle[128] = "";
    if (answered && parse_console_call_line(line.c_str(), &call->user_number, &call->seconds_left, &call->since,
                                            handle, sizeof handle)) {
        call->pipe = pipe;
        call->handle = console_shown(handle);
        return true;
    }
    say("kesp: " + console_shown(win_narrow(pipe.c_str())) + ": " + (answered ? console_shown(line) : "no answer") + "\n");
    return false;
}

// The markers in the BBS root name the pipes of its calls.
std::vector<CallEntry> calls_in_progress() {
    std::vector<std::wstring> pipes;
    WIN32_FIND_DATAW f;
    const HANDLE find = FindFirstFileW(WIN_CONSOLE_MARKERS, &f);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring pipe;
            if (win_console_marker_pipe(f, &pipe)) pipes.push_back(pipe);
        } while (FindNextFileW(find, &f));
        FindClose(find);
    }
    std::vector<CallEntry> calls;
    for (const std::wstring& p : pipes) {
        CallEntry c;
        if (ask_call(p, &c)) calls.push_back(c);
    }
    std::sort(calls.begin(), calls.end(),
              [](const CallEntry& a, const CallEntry& b) { return a.user_number < b.user_number; });
    return calls;
}


// --- Watching.

struct Modes {
    HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
    DWORD in_mode = 0, out_mode = 0;
    bool in_saved = false, out_saved = false;
    UINT out_cp = 0;
};
Modes modes;

void restore_modes() {
    if (modes.in_saved) SetConsoleMode(modes.in, modes.in_mode);
    if (modes.out_saved) SetConsoleMode(modes.out, modes.out_mode);
    if (modes.out_cp) SetConsoleOutputCP(modes.out_cp);
    modes = Modes{};
}

BOOL WINAPI on_console_event(DWORD) {
    restore_modes();
    return FALSE;
}

// Keys as events, the screen's escapes obeyed, the board's code page.
void enter_watch_modes() {
    modes.in = GetStdHandle(STD_INPUT_HANDLE);
    modes.out = GetStdHandle(STD_OUTPUT_HANDLE);
    modes.in_saved = GetConsoleMode(modes.in, &modes.in_mode) != 0;
    modes.out_saved = GetConsoleMode(modes.out, &modes.out_mode) != 0;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    if (modes.in_saved)
        SetConsoleMode(modes.in, (modes.in_mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                                    ENABLE_QUICK_EDIT_MODE)) | ENABLE_EXTENDED_FLAGS);
    if (modes.out_saved) {
        SetConsoleMode(modes.out, modes.out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        modes.out_cp = GetConsoleOutputCP();
        SetConsoleOutputCP(BOARD_CODE_PAGE);
    }
}

enum class Ending { detached, call_ended };

struct Relay {
    Door* door;
    WinReader keys_pipe;  // the sysop's keys when standard input is no console
    bool over = false;
    Ending how = Ending::detached;
};
Relay* relaying = nullptr;

void end_relay(Ending how) {
    relaying->over = true;
    relaying->how = how;
}

// The door's side first: what it sent before it closed is shown.
void on_door_bytes(WinSource*, int64_t) {
    const long n = finish_read(relaying->door);
    if (n < 0) return end_relay(Ending::call_ended);
    out(relaying->door->in, static_cast<size_t>(n));
    if (!start_read(relaying->door)) end_relay(Ending::call_ended);
}

void send_keys(const unsigned char* keys, size_t n) {
    if (relaying->over) return;
    const void* stop = std::memchr(keys, DETACH_KEY, n);
    const size_t upto = stop ? static_cast<size_t>(static_cast<const unsigned char*>(stop) - keys) : n;
    if (upto > 0 && !send_to(relaying->door, keys, static_cast<DWORD>(upto))) return end_relay(Ending::call_ended);
    if (stop) end_relay(Ending::detached);
}

void on_console_keys(WinSource* w, int64_t) {
    INPUT_RECORD events[64];
    DWORD n = 0;
    if (!ReadConsoleInputA(w->handle, events, 64, &n)) return end_relay(Ending::detached);
    for (DWORD i = 0; i < n; ++i) {
        if (events[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& k = events[i].Event.KeyEvent;
        unsigned char bytes[16];
        const size_t len = win_console_key_bytes(k, bytes, sizeof bytes);
        for (WORD r = 0; len > 0 && r < (k.wRepeatCount ? k.wRepeatCount : 1); ++r) send_keys(bytes, len);
    }
}

void on_piped_keys(WinSource*, int64_t) {
    WinReader* r = &relaying->keys_pipe;
    if (r->count > 0) send_keys(r->bytes, r->count);
    if (r->ended) end_relay(Ending::detached);
    win_reader_next(r);
}

// Relays until the sysop detaches or the door closes the console.
Ending relay(Door* d, const std::string& first) {
    Relay r{};
    r.door = d;
    relaying = &r;
    out(first);
    WinSource door{}, keys{};
    door.handle = d->reading.hEvent;
    door.on_ready = on_door_bytes;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(in, &mode)) {
        keys.handle = in;
        keys.on_ready = on_console_keys;
    } else {
        r.keys_pipe.from = in;
        if (win_reader_start(&r.keys_pipe)) keys.handle = r.keys_pipe.ready;
        keys.on_ready = on_piped_keys;
    }
    win_source_add(&door);
    win_source_add(&keys);
    if (!d->read_pending && !start_read(d)) end_relay(Ending::call_ended);
    while (!r.over && win_wait_turn(-1)) {
    }
    win_source_remove(&door);
    win_source_remove(&keys);
    relaying = nullptr;
    return r.how;
}


int attach(const CallEntry& call) {
    Door d;
    long pid = -1;
    const Reach r = open_door(call.pipe, &d, &pid);
    std::string answer, rest;
    const bool ok = r == Reach::ok && send_to(&d, &CONSOLE_ATTACH, 1) && read_line(&d, &answer, &rest) &&
                    answer == CONSOLE_ATTACHED;
    if (!ok) {
        const char* why = console_refusal_reason(answer.c_str());
        const std::string reason = r == Reach::others ? "it is not this user's"
                                   : r != Reach::ok   ? "the door is gone"
                                   : answer.empty()   ? "the door did not answer"
                                                      : console_shown(why != nullptr ? why : answer);
        say("kesp: cannot watch " + call_name(call) + ": " + reason + ".\n");
        close_door(&d);
        return 1;
    }
    out("Watching " + call_name(call) + ".\r\nF7/F8 take or give five minutes, F10 chats, Ctrl-] detaches.\r\n");
    enter_watch_modes();
    const Ending how = relay(&d, rest);
    close_door(&d);
    restore_modes();
    std::string name = call_name(call);
    if (how == Ending::detached) {
        out("\r\nConsole detached; " + name + " goes on.\r\n");
    } else {
        name[0] = 'T';
        out("\r\n" + name + " has ended; the console is closed.\r\n");
    }
    return 0;
}

void print_calls(const std::vector<CallEntry>& calls) {
    std::string text = console_list_heading("\r\n");
    // The door's node is not known on this system.
    for (const CallEntry& c : calls)
        text += console_list_row("-", c.pid, c.user_number, c.handle, c.seconds_left, c.since, "\r\n");
    out(text);
}

bool matches(const CallEntry& c, char how, long number) {
    switch (how) {
        case 'u': return c.user_number == number;
        case 'n': return false;  // the host's node is not known on this system
        case 'p': return c.pid == number;
        default: return true;
    }
}


}  // namespace

int win_console_client(char how, long number) {
    others_calls = 0;
    const std::vector<CallEntry> calls = calls_in_progress();
    if (calls.empty()) return others_calls > 0 ? CONSOLE_OTHERS_CALL : CONSOLE_NO_CALL;
    print_calls(calls);
    std::vector<const CallEntry*> chosen;
    for (const CallEntry& c : calls)
        if (matches(c, how, number)) chosen.push_back(&c);
    if (chosen.size() == 1) return attach(*chosen.front());
    if (chosen.empty())
        say("kesp: no call of " + console_named(how, number) + " is in progress" +
            (how == 'n' ? " that is known by its node here; name it by USER or --pid P.\n" : ".\n"));
    else if (how == 0)
        say("kesp: " + std::to_string(chosen.size()) +
            " calls are in progress; name one: kesp --console USER or --pid P.\n");
    else
        say("kesp: " + std::to_string(chosen.size()) + " calls are of " + console_named(how, number) +
            "; name one by --pid P.\n");
    return 1;
}
