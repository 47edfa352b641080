// The trivial Windows logon event the benchmarks hold the door beside: it
// copies its input to its output until the input ends, over the host's
// pipes or, with --socket PORT, over a connection to that port on
// 127.0.0.1.  With --file F it answers each of the caller's bytes with
// F's bytes instead, as the door answers a key with a bulletin.  A ^D ends it,
// as Q ends a call (a Windows host never ends the door's input).
//
// Usage: copy_door [--socket PORT] [--file F] [ignored...]
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

SOCKET conn = INVALID_SOCKET;

int get(char* buf, int size) {
    if (conn != INVALID_SOCKET) return recv(conn, buf, size, 0);
    DWORD n = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, static_cast<DWORD>(size), &n, nullptr)) return -1;
    return static_cast<int>(n);
}

bool put(const char* buf, int len) {
    while (len > 0) {
        int n;
        if (conn != INVALID_SOCKET) {
            n = send(conn, buf, len, 0);
        } else {
            DWORD w = 0;
            n = WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buf, static_cast<DWORD>(len), &w, nullptr) ? static_cast<int>(w) : -1;
        }
        if (n <= 0) return false;
        buf += n;
        len -= n;
    }
    return true;
}

bool put_file(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buf, 1, sizeof buf, f)) > 0) ok = put(buf, static_cast<int>(n));
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--file") == 0) file = argv[++i];
        else if (std::strcmp(argv[i], "--socket") == 0) {
            WSADATA wsa;
            WSAStartup(MAKEWORD(2, 2), &wsa);
            conn = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<u_short>(std::atoi(argv[++i])));
            if (connect(conn, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
        }
    }
    char buf[4096];
    for (int n; (n = get(buf, sizeof buf)) > 0;) {
        if (std::memchr(buf, 4, static_cast<size_t>(n))) return 0;
        for (int i = 0; file && i < n; ++i)
            if (!put_file(file)) return 1;
        if (!file && !put(buf, n)) return 1;
    }
    return 0;
}
