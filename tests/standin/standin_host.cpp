// A stand-in for WWIV 5 for Windows running its logon event, for the tests
// under Wine: it takes one caller's TCP connection on 127.0.0.1 (plain
// bytes, no telnet), writes the node's chain.txt as the Windows host does
// and runs LOGON_CMD the way that host runs it.
//
// STDIO: the door's standard input and output are two anonymous pipes,
// standard error is the host's own, the console is shared (no new one)
// and the door runs in the BBS root.  The relay peeks the door's pipe and
// reads what is there, and writes the caller's keys into the other pipe.
// At a hang-up it stops relaying, keeps both pipes open and waits for the
// door to exit without a limit.
//
// Socket: the host listens on a port of its own, puts it in %Z, waits 20 s
// for the door to connect, relays up to 1 KiB each way every 100 ms and
// kills the door when the caller hangs up.
//
// Usage: standin_host --root DIR --cmd LOGON_CMD [--socket] [--port N]
//                     [--node N]
// It prints its progress on standard output, a line each, for the test
// that drives it: "port N", "door started", "hung up", "door connected",
// "door killed", "door exited CODE", "node free MS" (milliseconds from the
// hang-up to the door's end, -1 without a hang-up).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/host_layout.h"

namespace {

struct Options {
    std::string root;  // the BBS root, as given
    std::string command;
    bool socket_mode = false;
    int port = 0;
    int node = 1;
};

void say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const char* what) {
    say("error %s (%lu)", what, GetLastError());
    std::exit(1);
}

bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--socket") {
            o->socket_mode = true;
        } else if (a == "--root" && next) {
            o->root = argv[++i];
        } else if (a == "--cmd" && next) {
            o->command = argv[++i];
        } else if (a == "--port" && next) {
            o->port = std::atoi(argv[++i]);
        } else if (a == "--node" && next) {
            o->node = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return !o->root.empty() && !o->command.empty();
}

uint64_t now_ms() { return GetTickCount64(); }

// --- chain.txt.

std::string full_path(const std::string& path) {
    char out[MAX_PATH];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof out, out, nullptr);
    if (n == 0 || n >= sizeof out) fail("GetFullPathName");
    std::string s = out;
    while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    return s;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("no chain.txt template in the BBS root");
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    std::fclose(f);
    return lines;
}

// The board builder's chain.txt with the host's own directories in it:
// absolute, with backslashes and no separator at the end, each line ended
// by CR LF (written in text mode, as the host writes it).
std::string write_chain(const std::string& root, int node) {
    std::vector<std::string> lines = read_lines(root + "\\chain.txt");
    if (lines.size() < DROP_DATA_DIR) fail("chain.txt template too short");
    lines[DROP_GFILES_DIR - 1] = root + "\\gfiles";
    lines[DROP_DATA_DIR - 1] = root + "\\data";
    std::string dir = root + "\\e";
    CreateDirectoryA(dir.c_str(), nullptr);
    dir += "\\" + std::to_string(node);
    CreateDirectoryA(dir.c_str(), nullptr);
    dir += "\\temp";
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string path = dir + "\\chain.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) fail("cannot write chain.txt");
    for (const std::string& l : lines) std::fprintf(f, "%s\n", l.c_str());
    std::fclose(f);
    return path;
}

std::string expand(std::string command, const std::string& chain, const std::string& socket) {
    const struct {
        const char* code;
        std::string value;
    } codes[] = {{"%1", chain}, {"%Z", socket}};
    for (const auto& c : codes)
        for (size_t at; (at = command.find(c.code)) != std::string::npos;) command.replace(at, 2, c.value);
    return command;
}

// --- Sockets.

SOCKET listen_on(int port, int* bound) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) fail("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u_short>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fail("bind");
    if (listen(s, 1) != 0) fail("listen");
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *bound = ntohs(a.sin_port);
    return s;
}

// Whether s has bytes (or its end) within ms.
bool readable(SOCKET s, int ms) {
    fd_set r;
    FD_ZERO(&r);
    FD_SET(s, &r);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return select(0, &r, nullptr, nullptr, &tv) == 1;
}

bool send_all(SOCKET s, const char* data, int len) {
    while (len > 0) {
        const int n = send(s, data, len, 0);
        if (n <= 0) return false;
        data += n;
        len -= n;
    }
    return true;
}

// --- The door.

PROCESS_INFORMATION start_door(const Options& o, const std::string& command, STARTUPINFOA* si, BOOL inherit) {
    PROCESS_INFORMATION pi{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr, o.root.c_str(), si, &pi))
        fail("CreateProcess");
    CloseHandle(pi.hThread);
    say("door started");
    return pi;
}

bool exited(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

void report_end(HANDLE process, uint64_t hung_up_at) {
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    say("door exited %lu", code);
    say("node free %lld", hung_up_at ? static_cast<long long>(now_ms() - hung_up_at) : -1LL);
}

// Moves what the door's pipe holds to the caller; false once the pipe is
// broken (the door has gone and nothing is left).
bool relay_door_output(HANDLE out, SOCKET caller) {
    DWORD avail = 0;
    if (!PeekNamedPipe(out, nullptr, 0, nullptr, &avail, nullptr)) return false;
    char buf[4096];
    while (avail > 0) {
        DWORD n = 0;
        if (!ReadFile(out, buf, avail < sizeof buf ? avail : sizeof buf, &n, nullptr) || n == 0) return false;
        send_all(caller, buf, static_cast<int>(n));
        avail -= n;
    }
    return true;
}

void run_stdio(const Options& o, SOCKET caller, const std::string& command) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE in_read, in_write, out_read, out_write;
    if (!CreatePipe(&in_read, &in_write, &sa, 0) || !CreatePipe(&out_read, &out_write, &sa, 0)) fail("CreatePipe");
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = start_door(o, command, &si, TRUE);
    CloseHandle(in_read);
    CloseHandle(out_write);

    uint64_t hung_up_at = 0;
    char buf[4096];
    for (;;) {
        if (readable(caller, 1)) {
            const int n = recv(caller, buf, sizeof buf, 0);
            if (n <= 0) {
                hung_up_at = now_ms();
                say("hung up");
                break;  // the pipes stay open; nobody relays any more
            }
            DWORD put = 0;
            WriteFile(in_write, buf, static_cast<DWORD>(n), &put, nullptr);
        }
        const bool gone = exited(pi.hProcess);
        if (!relay_door_output(out_read, caller) || gone) {
            relay_door_output(out_read, caller);
            break;
        }
    }
    report_end(pi.hProcess, hung_up_at);
    CloseHandle(in_write);
    CloseHandle(out_read);
}

constexpr int kConnectWaitMs = 20000;
constexpr int kRelayEveryMs = 100;
constexpr int kRelayBytes = 1024;

void run_socket(const Options& o, SOCKET caller, const std::string& chain) {
    int port = 0;
    SOCKET listener = listen_on(0, &port);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = start_door(o, expand(o.command, chain, std::to_string(port)), &si, FALSE);
    if (!readable(listener, kConnectWaitMs)) {
        TerminateProcess(pi.hProcess, 1);
        say("no door connection");
        report_end(pi.hProcess, 0);
        return;
    }
    SOCKET door = accept(listener, nullptr, nullptr);
    closesocket(listener);
    say("door connected");
    uint64_t hung_up_at = 0;
    char buf[kRelayBytes];
    for (;;) {
        Sleep(kRelayEveryMs);
        if (readable(caller, 0)) {
            const int n = recv(caller, buf, sizeof buf, 0);
            if (n <= 0) {
                hung_up_at = now_ms();
                say("hung up");
                TerminateProcess(pi.hProcess, 1);
                say("door killed");
                break;
            }
            send_all(door, buf, n);
        }
        if (readable(door, 0)) {
            const int n = recv(door, buf, sizeof buf, 0);
            if (n <= 0) break;
            send_all(caller, buf, n);
        }
    }
    closesocket(door);
    report_end(pi.hProcess, hung_up_at);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: standin_host --root DIR --cmd LOGON_CMD [--socket] [--port N] [--node N]\n");
        return 2;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) fail("WSAStartup");
    o.root = full_path(o.root);
    int port = 0;
    SOCKET listener = listen_on(o.port, &port);
    say("port %d", port);
    SOCKET caller = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (caller == INVALID_SOCKET) fail("accept");
    const std::string chain = write_chain(o.root, o.node);
    if (o.socket_mode)
        run_socket(o, caller, chain);
    else
        run_stdio(o, caller, expand(o.command, chain, ""));
    shutdown(caller, SD_SEND);
    closesocket(caller);
    WSACleanup();
    return 0;
}
