// The door's end of the sysop's console (`kesp --console`) on Windows: a
// named pipe, \\.\pipe\kesp-<user>-<pid>, that only the door's own user
// may open and no other machine may reach, and a marker file of the same
// name in the BBS root, by which the client finds the calls of this board.
// What is said on the pipe is in console_protocol.h.
//
// Every pipe instance is overlapped and each of its waits (a connection,
// a greeting, the attached console's keys, a write) is an event in the one
// wait, so the call never blocks on the console; a console that stops
// reading loses output past a bounded buffer, with a notice.
#include "platform/win_internal.h"

#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console_protocol.h"

namespace {

constexpr size_t CONSOLE_BUFFER_BYTES = 64 * 1024;
constexpr int64_t HELLO_WAIT_MS = 2000;    // a connection says what it wants within this
constexpr int64_t FAREWELL_WAIT_MS = 500;  // the console's last bytes at the door's exit
constexpr DWORD PIPE_BUFFER_BYTES = 4096;
constexpr char MISSED_NOTICE[] = "\r\n[kesp: this console fell behind; some of the call's output was missed]\r\n";

// One instance of the pipe with its overlapped read and write.
struct PipeEnd {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED reading{};
    OVERLAPPED writing{};
    unsigned char in[256];
    std::string sending;  // the write in flight
    bool read_pending = false;
    bool write_pending = false;
};

struct ConsoleState {
    bool listening = false;
    std::wstring pipe_name;
    std::wstring marker;  // in the BBS root; empty when none was made
    void* security = nullptr;
    PipeEnd listen_end;  // waits for a connection
    PipeEnd hello_end;   // connected, has yet to say what it wants
    PipeEnd peer_end;    // the attached console
    WinSource listener;
    WinSource pending;
    WinKeySource peer;
    WinSource peer_out;
    // The call, for the list.
    int user_number = 0;
    std::string handle;
    int64_t since = 0;
    int64_t left_seconds = 0;
    int64_t left_told_ms = 0;
    std::string out;  // waits for the peer, at most CONSOLE_BUFFER_BYTES
    bool missed = false;
    std::string recent;  // the caller's latest output, replayed on attach
};
ConsoleState console;

void close_end(PipeEnd* e) {
    if (e->pipe == INVALID_HANDLE_VALUE) return;
    // The system still writes into the buffers of what is in flight.
    if (e->read_pending || e->write_pending) {
        CancelIoEx(e->pipe, nullptr);
        DWORD n = 0;
        if (e->read_pending) GetOverlappedResult(e->pipe, &e->reading, &n, TRUE);
        if (e->write_pending) GetOverlappedResult(e->pipe, &e->writing, &n, TRUE);
    }
    CloseHandle(e->pipe);
    e->pipe = INVALID_HANDLE_VALUE;
    e->read_pending = e->write_pending = false;
    e->sending.clear();
}

// Moves an instance with its events from one role to another.
void move_end(PipeEnd* to, PipeEnd* from) {
    std::swap(to->pipe, from->pipe);
    std::swap(to->reading.hEvent, from->reading.hEvent);
    std::swap(to->writing.hEvent, from->writing.hEvent);
    to->read_pending = to->write_pending = false;
}

bool make_events(PipeEnd* e) {
    e->reading.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    e->writing.hEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return e->reading.hEvent != nullptr && e->writing.hEvent != nullptr;
}

// Starts a read into e->in; false when the pipe is broken.
bool start_read(PipeEnd* e) {
    const HANDLE ev = e->reading.hEvent;
    e->reading = OVERLAPPED{};
    e->reading.hEvent = ev;
    ResetEvent(ev);
    if (ReadFile(e->pipe, e->in, sizeof e->in, nullptr, &e->reading) || GetLastError() == ERROR_IO_PENDING) {
        e->read_pending = true;
        return true;
    }
    return false;
}

// The bytes of a finished read; -1 when the pipe broke.
long finish_read(PipeEnd* e) {
    DWORD n = 0;
    e->read_pending = false;
    if (!GetOverlappedResult(e->pipe, &e->reading, &n, FALSE)) return GetLastError() == ERROR_MORE_DATA ? n : -1;
    return static_cast<long>(n);
}

bool start_write(PipeEnd* e, std::string data) {
    e->sending = std::move(data);
    const HANDLE ev = e->writing.hEvent;
    e->writing = OVERLAPPED{};
    e->writing.hEvent = ev;
    ResetEvent(ev);
    if (WriteFile(e->pipe, e->sending.data(), static_cast<DWORD>(e->sending.size()), nullptr, &e->writing) ||
        GetLastError() == ERROR_IO_PENDING) {
        e->write_pending = true;
        return true;
    }
    return false;
}

// Only the door's own user, and nobody reaching in from another machine.
void* owner_only_security() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    unsigned char buf[256];
    DWORD len = 0;
    wchar_t* sid = nullptr;
    void* sd = nullptr;
    if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &len) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &sid)) {
        const std::wstring sddl = std::wstring(L"O:") + sid + L"D:P(A;;GA;;;" + sid + L")";
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
            sd = nullptr;
        LocalFree(sid);
    }
    CloseHandle(token);
    return sd;
}

// A new instance waiting for a connection; false when none can be had.
bool listen_anew(bool first) {
    PipeEnd* e = &console.listen_end;
    SECURITY_ATTRIBUTES sa{sizeof sa, console.security, FALSE};
    const DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    e->pipe = CreateNamedPipeW(console.pipe_name.c_str(), open_mode,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                               PIPE_UNLIMITED_INSTANCES, PIPE_BUFFER_BYTES, PIPE_BUFFER_BYTES, 0, &sa);
    if (e->pipe == INVALID_HANDLE_VALUE) return false;
    const HANDLE ev = e->reading.hEvent;
    e->reading = OVERLAPPED{};
    e->reading.hEvent = ev;
    ResetEvent(ev);
    const bool now = ConnectNamedPipe(e->pipe, &e->reading) != 0;
    const DWORD err = now ? ERROR_PIPE_CONNECTED : GetLastError();
    if (err == ERROR_PIPE_CONNECTED) SetEvent(ev);
    if (err != ERROR_PIPE_CONNECTED && err != ERROR_IO_PENDING) {
        close_end(e);
        return false;
    }
    console.listener.handle = e->reading.hEvent;
    return true;
}

// --- Output to the attached console.

bool attached() { return console.peer_end.pipe != INVALID_HANDLE_VALUE; }

void detach() {
    close_end(&console.peer_end);
    console.peer.wait.handle = nullptr;
    console.peer_out.handle = nullptr;
    console.out.clear();
    console.missed = false;
}

// Hands the writer what waits, once the piece before is out.
void flush_console() {
    PipeEnd* e = &console.peer_end;
    if (!attached() || e->write_pending) return;
    if (console.out.empty()) {
        if (!console.missed) return;
        console.missed = false;
        console.out.assign(MISSED_NOTICE, sizeof MISSED_NOTICE - 1);
    }
    std::string piece;
    piece.swap(console.out);
    if (!start_write(e, std::move(piece))) return detach();
    console.peer_out.handle = e->writing.hEvent;
}

void on_peer_written(WinSource* w, int64_t) {
    PipeEnd* e = &console.peer_end;
    DWORD n = 0;
    e->write_pending = false;
    w->handle = nullptr;
    if (!GetOverlappedResult(e->pipe, &e->writing, &n, FALSE)) return detach();
    flush_console();
}

void queue_for_console(const char* data, size_t len) {
    if (!attached() || len == 0) return;
    if (!console.missed && console.out.size() + len <= CONSOLE_BUFFER_BYTES)
        console.out.append(data, len);
    else
        console.missed = true;
    flush_console();
}

void on_peer_keys(WinSource*, int64_t now) {
    PipeEnd* e = &console.peer_end;
    const long n = finish_read(e);
    if (n < 0) return detach();  // the sysop detached; the call goes on
    if (n > 0) win_key_source_feed(&console.peer, e->in, static_cast<size_t>(n), now);
    if (!start_read(e)) detach();
}

// --- Connections.

std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

void end_hello() {
    close_end(&console.hello_end);
    console.pending.handle = nullptr;
    console.pending.deadline = -1;
    console.listener.handle = console.listen_end.reading.hEvent;
}

// A pipe's answer outlives its handle: the client reads it before the end.
void answer_and_close(PipeEnd* e, const char* line, size_t len) {
    DWORD put = 0;
    OVERLAPPED ov{};
    ov.hEvent = e->writing.hEvent;
    ResetEvent(ov.hEvent);
    if (WriteFile(e->pipe, line, static_cast<DWORD>(len), &put, &ov) || GetLastError() == ERROR_IO_PENDING) {
        // The line fits in the pipe's buffer: this does not wait on the client.
        if (WaitForSingleObject(ov.hEvent, 0) != WAIT_OBJECT_0) CancelIoEx(e->pipe, &ov);
        GetOverlappedResult(e->pipe, &ov, &put, TRUE);
    }
}

void answer_listing(PipeEnd* e) {
    char line[CONSOLE_LINE_BYTES];
    const int64_t left = console.left_seconds - (win_monotonic_ms() - console.left_told_ms) / 1000;
    answer_and_close(e, line,
                     console_call_line(line, console.user_number, static_cast<long long>(left),
                                       static_cast<long long>(console.since), printable(console.handle).c_str()));
}

void attach(const unsigned char* rest, size_t n, int64_t now) {
    if (attached()) {
        char line[CONSOLE_LINE_BYTES];
        answer_and_close(&console.hello_end, line, console_refusal_line(line, "another console is attached to this call"));
        return;
    }
    move_end(&console.peer_end, &console.hello_end);
    key_decoder_reset(&console.peer.decoder, true);
    console.peer.escape_until = -1;
    console.peer.wait.handle = console.peer_end.reading.hEvent;
    if (n > 0) win_key_source_feed(&console.peer, rest, n, now);
    if (!start_read(&console.peer_end)) return detach();
    console.out = std::string(CONSOLE_ATTACHED) + "\n" + console_replay(console.recent);
    console.missed = false;
    flush_console();
}

void on_hello(WinSource*, int64_t now) {
    PipeEnd* e = &console.hello_end;
    const long n = finish_read(e);
    if (n > 0 && e->in[0] == CONSOLE_ATTACH) attach(e->in + 1, static_cast<size_t>(n - 1), now);
    else if (n > 0 && e->in[0] == CONSOLE_ASK_CALL) answer_listing(e);
    end_hello();
}

void on_hello_overdue(WinSource*, int64_t) { end_hello(); }

// A connection: it says what it wants on its own instance while a new
// one waits for the next; one greeting at a time.
void on_connection(WinSource* w, int64_t now) {
    PipeEnd* e = &console.listen_end;
    DWORD n = 0;
    const bool ok = GetOverlappedResult(e->pipe, &e->reading, &n, FALSE) || GetLastError() == ERROR_PIPE_CONNECTED;
    if (!ok) {
        close_end(e);
        if (!listen_anew(false)) w->handle = nullptr;
        return;
    }
    move_end(&console.hello_end, e);
    if (!start_read(&console.hello_end)) {
        close_end(&console.hello_end);
    } else {
        console.pending.handle = console.hello_end.reading.hEvent;
        console.pending.deadline = now + HELLO_WAIT_MS;
    }
    if (!listen_anew(false)) w->handle = nullptr;
    if (console.pending.handle != nullptr) w->handle = nullptr;  // heard once the greeting is done
}

// --- The marker file.

// A marker whose pipe is gone is a door's that was killed before it could
// remove it.
void remove_stale_markers() {
    WIN32_FIND_DATAW f;
    const HANDLE find = FindFirstFileW(WIN_CONSOLE_MARKERS, &f);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring pipe;
        if (!win_console_marker_pipe(f, &pipe) || (f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (!WaitNamedPipeW(pipe.c_str(), 1) && GetLastError() == ERROR_FILE_NOT_FOUND) DeleteFileW(f.cFileName);
    } while (FindNextFileW(find, &f));
    FindClose(find);
}

// Made new, never over what is there, so never through a link.
bool make_marker(const std::wstring& name) {
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

void add_sources() {
    win_key_source_watch(&console.peer, nullptr, on_peer_keys);
    console.peer_out = WinSource{};
    console.peer_out.on_ready = on_peer_written;
    console.pending = WinSource{};
    console.pending.on_ready = on_hello;
    console.pending.on_deadline = on_hello_overdue;
    console.listener = WinSource{};
    console.listener.on_ready = on_connection;
    win_source_add(&console.peer.wait);
    win_source_add(&console.peer_out);
    win_source_add(&console.pending);
    win_source_add(&console.listener);
}

void remove_sources() {
    win_source_remove(&console.peer.wait);
    win_source_remove(&console.peer_out);
    win_source_remove(&console.pending);
    win_source_remove(&console.listener);
}

}  // namespace

std::wstring win_console_pipe_name(int user_number, int pid) {
    wchar_t name[64];
    std::swprintf(name, 64, L"\\\\.\\pipe\\kesp-%d-%d", user_number, pid);
    return name;
}

std::wstring win_console_marker_name(int user_number, int pid) {
    wchar_t name[64];
    std::swprintf(name, 64, L"kesp-%d-%d.console", user_number, pid);
    return name;
}

bool win_console_marker_pipe(const WIN32_FIND_DATAW& found, std::wstring* pipe) {
    int user = 0, pid = 0;
    if (std::swscanf(found.cFileName, L"kesp-%d-%d.console", &user, &pid) != 2) return false;
    if (win_console_marker_name(user, pid) != found.cFileName || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *pipe = win_console_pipe_name(user, pid);
    return true;
}

void win_console_listen(int user_number, const char* handle) {
    if (console.listening) return;
    console.user_number = user_number;
    console.handle = handle != nullptr ? handle : "";
    console.since = win_now();
    const int pid = static_cast<int>(GetCurrentProcessId());
    console.pipe_name = win_console_pipe_name(user_number, pid);
    console.security = owner_only_security();
    if (console.security == nullptr) return;
    for (PipeEnd* e : {&console.listen_end, &console.hello_end, &console.peer_end})
        if (!make_events(e)) return;
    remove_stale_markers();
    add_sources();
    if (!listen_anew(true)) return remove_sources();
    console.listening = true;
    const std::wstring marker = win_console_marker_name(user_number, pid);
    if (make_marker(marker)) console.marker = marker;
}

void win_console_time_left(int64_t seconds) {
    console.left_seconds = seconds;
    console.left_told_ms = win_monotonic_ms();
}

void win_console_caller_output(const char* data, size_t len) {
    if (!console.listening) return;
    console_keep_output(&console.recent, data, len);
    queue_for_console(data, len);
}

void win_console_text(const char* data, size_t len) { queue_for_console(data, len); }

// What waits for the attached console goes out in the one wait, until all
// is out or the farewell's time is up.
void win_console_close() {
    if (!console.listening) return;
    const int64_t until = win_monotonic_ms() + FAREWELL_WAIT_MS;
    while (attached() && (console.peer_end.write_pending || !console.out.empty()) && !win_wait_turn_running() &&
           win_monotonic_ms() < until)
        win_wait_turn(until);
    remove_sources();
    detach();
    close_end(&console.hello_end);
    close_end(&console.listen_end);
    if (!console.marker.empty()) DeleteFileW(console.marker.c_str());
    console.marker.clear();
    console.listening = false;
}
