// The caller's I/O on Windows: the host's two anonymous pipes (standard
// input and output), a connected socket (`kesp --socket`), or the console
// window of a local call; the sysop's keys from the host's console while
// the caller is on the pipes; hang-up detection and the end of the
// program.
//
// Every wait is a turn of the one wait (win_wait.cpp).  A pipe or socket
// is read by a thread of its own that signals the wait, and written by
// another, so the door never blocks outside the wait and an idle door
// sleeps in it.  A console is waited on as it stands and read as key
// events, which become the bytes a terminal would send.
//
// A hang-up reaches the door as the end of its input or a broken pipe or
// socket, except on the host's pipes: at a hang-up the Windows host stops
// relaying but keeps both pipes open.  The door then learns it only from
// its output, which stops being taken: a write that has taken nothing for
// OUTPUT_STALL_MS ends the call as the end of input does.  At a prompt the
// idle time-out ends it, and its goodbye meets the same bound.
#include "platform/win_internal.h"

#include <ws2tcpip.h>

#include <afunix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// How long a write to the caller may take nothing before the caller
// counts as gone.  A reader on the slowest line still takes a piece of
// WRITE_PIECE_BYTES within it (512 bytes in 60 s is under 90 bits a
// second), and a host that relays its pipe stops only at a hang-up: 60 s
// is far beyond any slow line and short enough that the node is free
// again about a minute after the caller left.
constexpr int64_t OUTPUT_STALL_MS = 60000;
// Output goes to a pipe or socket in pieces of at most this many bytes,
// each of which must be taken within OUTPUT_STALL_MS.
constexpr DWORD WRITE_PIECE_BYTES = 512;
// While the door is busy it looks at its sources at most this often.
constexpr int64_t LOOK_EVERY_MS = 10;
// Console code page of the BBS's box and block characters.
constexpr UINT BOARD_CODE_PAGE = 437;

enum class InKind { none, console, reader };
enum class OutKind { unknown, direct, writer };

struct ConsoleModes {
    HANDLE handle = nullptr;
    DWORD mode = 0;
    bool saved = false;
};

struct TermState {
    // Output.
    char out[WIN_OUTPUT_BUFFER_BYTES];
    size_t out_len = 0;
    bool output_dead = false;
    HANDLE out_handle = INVALID_HANDLE_VALUE;
    OutKind out_kind = OutKind::unknown;
    WinWriter writer;
    bool piece_out = false;  // the last piece handed over is out
    WinSource output;        // the writer's `done` while a piece waits
    // Input.
    InKind in_kind = InKind::none;
    HANDLE in_handle = INVALID_HANDLE_VALUE;
    WinReader reader;
    WinKeySource caller;
    WinKeySource local;  // the host's console in a remote call; no handle when none
    HANDLE local_in = INVALID_HANDLE_VALUE;
    // The call.
    SOCKET socket = INVALID_SOCKET;
    int remote = 1;
    bool gone = false;
    bool started = false;
    bool sources_added = false;
    bool console_usable = false;  // standard error is the host's console, not the caller's
    int64_t looked_at_ms = -1;
    int64_t looked_at_coarse_ms = -1;
    ConsoleModes in_modes;
    ConsoleModes out_modes;
    ConsoleModes local_modes;
    UINT saved_input_cp = 0;
    UINT saved_output_cp = 0;
};
TermState term;

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

void set_console_mode(ConsoleModes* m, HANDLE h, DWORD clear, DWORD set) {
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode)) return;
    if (!m->saved) {
        m->handle = h;
        m->mode = mode;
        m->saved = true;
    }
    SetConsoleMode(h, (mode & ~clear) | set);
}

void restore_console_mode(ConsoleModes* m) {
    if (!m->saved) return;
    SetConsoleMode(m->handle, m->mode);
    m->saved = false;
}

void restore_consoles() {
    restore_console_mode(&term.local_modes);
    restore_console_mode(&term.in_modes);
    restore_console_mode(&term.out_modes);
    if (term.saved_input_cp) SetConsoleCP(term.saved_input_cp);
    if (term.saved_output_cp) SetConsoleOutputCP(term.saved_output_cp);
    term.saved_input_cp = term.saved_output_cp = 0;
}

// Keys are read as events: no line editing, no echo, and Ctrl-C a key.
void console_keys_raw(ConsoleModes* m, HANDLE h) {
    set_console_mode(m, h, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_QUICK_EDIT_MODE,
                     ENABLE_EXTENDED_FLAGS);
}

void mark_gone() { term.gone = true; }

// --- Input.

void on_reader(WinSource* w, int64_t now) {
    WinReader* r = &term.reader;
    if (r->count > 0) win_key_source_feed(&term.caller, r->bytes, r->count, now);
    if (r->ended) {
        w->handle = nullptr;
        mark_gone();
    }
    win_reader_next(r);
}

// Reads the console's waiting events; false when the console is gone.
bool read_console_keys(WinKeySource* s, HANDLE h, int64_t now) {
    INPUT_RECORD events[64];
    DWORD n = 0;
    if (!ReadConsoleInputA(h, events, 64, &n)) return false;
    for (DWORD i = 0; i < n; ++i) {
        if (events[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& k = events[i].Event.KeyEvent;
        unsigned char bytes[16];
        const size_t len = win_console_key_bytes(k, bytes, sizeof bytes);
        for (WORD r = 0; len > 0 && r < (k.wRepeatCount ? k.wRepeatCount : 1); ++r)
            win_key_source_feed(s, bytes, len, now);
    }
    return true;
}

void on_console_caller(WinSource* w, int64_t now) {
    if (read_console_keys(&term.caller, term.in_handle, now)) return;
    w->handle = nullptr;
    mark_gone();
}

void close_local_keyboard() {
    if (term.local_in == INVALID_HANDLE_VALUE) return;
    restore_console_mode(&term.local_modes);
    CloseHandle(term.local_in);
    term.local_in = INVALID_HANDLE_VALUE;
    term.local.wait.handle = nullptr;
}

void on_local_keys(WinSource*, int64_t now) {
    if (!read_console_keys(&term.local, term.local_in, now)) close_local_keyboard();
}

// The host's console, when the caller's bytes come from somewhere else:
// the door shares the host's console window, whose keys are the sysop's.
void open_local_keyboard() {
    if (term.in_kind == InKind::console) return;
    const HANDLE h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    if (!is_console(h)) {
        CloseHandle(h);
        return;
    }
    term.local_in = h;
    console_keys_raw(&term.local_modes, h);
    FlushConsoleInputBuffer(h);  // what was typed at the host before the call is not for us
    key_decoder_reset(&term.local.decoder, true);
    term.local.escape_until = -1;
    term.local.wait.handle = h;
}

// --- Output.

void on_piece_out(WinSource* w, int64_t) {
    term.piece_out = true;
    w->handle = nullptr;
    w->deadline = -1;
}

void on_output_stalled(WinSource* w, int64_t) {
    term.output_dead = true;
    w->handle = nullptr;
    w->deadline = -1;
    mark_gone();
}

void add_sources() {
    if (term.sources_added) return;
    term.sources_added = true;
    win_source_add(&term.caller.wait);
    win_source_add(&term.local.wait);
    win_source_add(&term.output);
}

void take_turn(int64_t until) {
    add_sources();
    if (!win_wait_turn(until)) mark_gone();
    term.looked_at_ms = win_monotonic_ms();
}

void look_if_due() {
    if (term.gone) return;
    const int64_t now = static_cast<int64_t>(GetTickCount64());
    if (term.looked_at_coarse_ms >= 0 && now - term.looked_at_coarse_ms < LOOK_EVERY_MS) return;
    term.looked_at_coarse_ms = now;
    take_turn(win_monotonic_ms());
}

// A file or the console takes what it is given at once; a pipe or a
// socket goes through the writer thread.
void choose_output() {
    if (term.out_kind != OutKind::unknown) return;
    term.out_kind = OutKind::direct;
    if (term.socket != INVALID_SOCKET) {
        term.writer.socket = static_cast<uintptr_t>(term.socket);
    } else {
        term.out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
        if (GetFileType(term.out_handle) != FILE_TYPE_PIPE) return;
        term.writer.to = term.out_handle;
    }
    if (win_writer_start(&term.writer)) term.out_kind = OutKind::writer;
}

bool write_direct(const char* data, size_t len) { return win_write_all(term.out_handle, data, len); }

// One piece through the writer, waiting in the one wait: false when the
// caller goes first or the piece is not taken within the bound.
bool write_piece(const char* data, DWORD n) {
    term.piece_out = false;
    win_writer_put(&term.writer, data, n);
    term.output = WinSource{};
    term.output.handle = term.writer.done;
    term.output.deadline = win_monotonic_ms() + OUTPUT_STALL_MS;
    term.output.on_ready = on_piece_out;
    term.output.on_deadline = on_output_stalled;
    while (!term.piece_out && !term.output_dead && !term.gone) take_turn(-1);
    term.output.handle = nullptr;
    term.output.deadline = -1;
    return term.piece_out && !term.writer.failed;
}

bool send_output(const char* data, size_t len) {
    choose_output();
    if (term.out_kind == OutKind::direct) return write_direct(data, len);
    while (len > 0) {
        const DWORD n = len > WRITE_PIECE_BYTES ? WRITE_PIECE_BYTES : static_cast<DWORD>(len);
        if (!write_piece(data, n)) return false;
        data += n;
        len -= n;
    }
    return true;
}

void start_caller_input() {
    term.caller.wait.handle = nullptr;
    if (term.in_kind == InKind::console) {
        term.caller.wait.handle = term.in_handle;
        term.caller.wait.on_ready = on_console_caller;
        return;
    }
    if (term.in_kind != InKind::reader) return;
    if (!win_reader_start(&term.reader)) {
        mark_gone();
        return;
    }
    term.caller.wait.handle = term.reader.ready;
    term.caller.wait.on_ready = on_reader;
}

BOOL WINAPI on_console_event(DWORD) {
    restore_consoles();
    return FALSE;  // the next handler (the system's) ends the program
}

void at_exit_restore() {
    win_flush();
    win_console_close();
    restore_consoles();
}

// The sysop's text is not worth holding the caller up for longer than this.
constexpr int64_t SYSOP_TEXT_WAIT_MS = 1000;

// Standard error, for the sysop.  A console takes it at once; a pipe
// (a host or a script that took standard error) may not be read at all,
// so it goes through a writer thread of its own, waited for in the one
// wait for at most SYSOP_TEXT_WAIT_MS: what a stuck pipe does not take is
// dropped, and so is what comes while it is still stuck.
struct SysopText {
    WinWriter writer;
    bool started = false;
    std::string piece;  // what the writer holds
    bool out = false;
    WinSource done;
};
SysopText sysop_text;

void on_sysop_text_out(WinSource* w, int64_t) {
    sysop_text.out = true;
    w->handle = nullptr;
}

void write_sysop_text(const char* data, size_t len) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (GetFileType(err) != FILE_TYPE_PIPE) {
        win_write_all(err, data, len);
        return;
    }
    SysopText& t = sysop_text;
    if (!t.started) {
        t.writer.to = err;
        t.started = win_writer_start(&t.writer);
        if (!t.started) return;
    }
    if (WaitForSingleObject(t.writer.done, 0) != WAIT_OBJECT_0 || t.writer.failed) return;
    t.piece.assign(data, len);
    win_writer_put(&t.writer, t.piece.data(), static_cast<DWORD>(t.piece.size()));
    if (win_wait_turn_running()) return;  // a handler cannot wait: the thread writes it when it can
    t.out = false;
    t.done = WinSource{};
    t.done.handle = t.writer.done;
    t.done.on_ready = on_sysop_text_out;
    win_source_add(&t.done);
    const int64_t until = win_monotonic_ms() + SYSOP_TEXT_WAIT_MS;
    while (!t.out && !term.gone && win_monotonic_ms() < until) win_wait_turn(until);
    win_source_remove(&t.done);
}

}  // namespace

void win_write(const char* data, size_t len) {
    while (len > 0) {
        if (term.output_dead) return;
        const size_t room = WIN_OUTPUT_BUFFER_BYTES - term.out_len;
        const size_t n = len < room ? len : room;
        std::memcpy(term.out + term.out_len, data, n);
        term.out_len += n;
        data += n;
        len -= n;
        if (term.out_len == WIN_OUTPUT_BUFFER_BYTES) win_flush();
    }
}

void win_flush() {
    if (term.out_len == 0) return;
    if (!term.output_dead && !send_output(term.out, term.out_len)) {
        term.output_dead = true;
        mark_gone();
    }
    win_console_caller_output(term.out, term.out_len);
    // A piece still held by a stalled writer keeps the buffer: nothing is
    // written to it once the output is dead.
    term.out_len = 0;
}

int win_read_key(int timeout_ms) {
    win_flush();
    const int64_t deadline = timeout_ms < 0 ? -1 : win_monotonic_ms() + timeout_ms;
    KeyQueue& keys = win_decoded_keys();
    for (;;) {
        const int key = key_queue_pop(&keys);
        if (key >= 0) return key;
        if (term.gone) return KEY_GONE;
        take_turn(deadline);
        if (keys.count == 0 && !term.gone && deadline >= 0 && term.looked_at_ms >= deadline) return KEY_TIMEOUT;
    }
}

bool win_key_ready() {
    if (win_decoded_keys().count == 0 && !term.gone) look_if_due();
    return win_decoded_keys().count > 0 || term.gone;
}

bool win_caller_gone() {
    if (!term.gone) look_if_due();
    return term.gone;
}

// A pipe that stopped taking bytes or broke leaves no error worth naming.
int win_output_error() { return term.output_dead ? -1 : 0; }

void win_set_remote(int remote) {
    term.remote = remote ? 1 : 0;
    key_decoder_reset(&term.caller.decoder, !term.remote);
    close_local_keyboard();
    if (term.remote) open_local_keyboard();
}

void win_console_write(const char* data, size_t len) {
    if (term.console_usable) write_sysop_text(data, len);
    win_console_text(data, len);
}

int win_socket_connect(const char* address) {
    WSADATA wsa{};
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        win_set_error(ERROR_NOT_SUPPORTED);
        return -1;
    }
    bool digits = address != nullptr && *address != '\0';
    unsigned long port = 0;
    for (const char* p = address; digits && *p; ++p) {
        digits = *p >= '0' && *p <= '9' && port <= 65535;
        port = port * 10 + static_cast<unsigned long>(*p - '0');
    }
    SOCKET s = INVALID_SOCKET;
    if (digits) {
        if (port == 0 || port > 65535) {
            win_set_error(ERROR_INVALID_PARAMETER);
            return -1;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            win_set_error(static_cast<DWORD>(WSAGetLastError()));
            closesocket(s);
            return -1;
        }
    } else {
        sockaddr_un a{};
        const size_t n = address ? std::strlen(address) : 0;
        if (n == 0 || n >= sizeof a.sun_path) {
            win_set_error(n == 0 ? ERROR_FILE_NOT_FOUND : ERROR_FILENAME_EXCED_RANGE);
            return -1;
        }
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, address, n + 1);
        s = socket(AF_UNIX, SOCK_STREAM, 0);
        if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            win_set_error(static_cast<DWORD>(WSAGetLastError()));
            closesocket(s);
            return -1;
        }
    }
    if (s == INVALID_SOCKET) {
        win_set_error(static_cast<DWORD>(WSAGetLastError()));
        return -1;
    }
    // The socket is the caller's from here on; a console that was standard
    // input is the sysop's again.
    win_flush();
    restore_console_mode(&term.in_modes);
    term.socket = s;
    term.in_kind = InKind::reader;
    term.reader.socket = static_cast<uintptr_t>(s);
    term.out_kind = OutKind::unknown;
    term.console_usable = true;
    start_caller_input();
    return 0;
}

// The C library's exit waits for nothing, but the system's own end of a
// process does not come while a thread is still blocked reading the
// host's pipe, which the Windows host keeps open: once everything is out
// and put back, the process ends itself outright.
void win_exit_program(int code) {
    win_flush();
    win_console_close();
    restore_consoles();
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::exit(code);  // not reached
}

void win_term_start() {
    if (term.started) return;
    term.started = true;
    term.in_handle = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(term.in_handle)) {
        term.in_kind = InKind::console;
        console_keys_raw(&term.in_modes, term.in_handle);
        term.saved_input_cp = GetConsoleCP();
        SetConsoleCP(BOARD_CODE_PAGE);
    } else if (term.in_handle != nullptr && term.in_handle != INVALID_HANDLE_VALUE) {
        term.in_kind = InKind::reader;
        term.reader.from = term.in_handle;
    }
    if (is_console(out)) {
        set_console_mode(&term.out_modes, out, 0, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        term.saved_output_cp = GetConsoleOutputCP();
        SetConsoleOutputCP(BOARD_CODE_PAGE);
    }
    // The sysop reads standard error when it is not where the caller is:
    // a console beside the caller's pipes, say, but not the console of a
    // local call, which is the caller's screen.
    term.console_usable = err != nullptr && err != INVALID_HANDLE_VALUE && !(is_console(err) && is_console(out));
    key_decoder_reset(&term.caller.decoder, false);
    win_key_source_watch(&term.caller, nullptr, on_reader);
    win_key_source_watch(&term.local, nullptr, on_local_keys);
    start_caller_input();
    SetConsoleCtrlHandler(on_console_event, TRUE);
    add_sources();
    std::atexit(at_exit_restore);
}
