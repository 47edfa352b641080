// The caller's connection when the host relays the call over a socket: a
// TCP port of this machine's loopback address or a Unix socket path, as
// the host puts it on the command line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_internal.h"

namespace {

// A port is 1..65535 in digits alone; anything else names a path.
bool port_number(const char* text, unsigned* port) {
    unsigned n = 0;
    if (!*text) return false;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || n > 65535) return false;
        n = n * 10 + static_cast<unsigned>(*p - '0');
    }
    *port = n;
    return true;
}

// -1 with errno when the connection is not made.
int connect_to(int family, const sockaddr* addr, socklen_t len) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int r;
    do {
        r = connect(fd, addr, len);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return fd;
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
}

int connect_tcp(unsigned port) {
    if (port == 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect_to(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int connect_unix(const char* path) {
    sockaddr_un a{};
    const size_t n = std::strlen(path);
    if (n == 0 || n >= sizeof a.sun_path) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return -1;
    }
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path, n + 1);
    return connect_to(AF_UNIX, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

}  // namespace

int posix_socket_connect(const char* address) {
    unsigned port = 0;
    const int fd = port_number(address, &port) ? connect_tcp(port) : connect_unix(address);
    if (fd < 0) return -1;
    posix_term_use_socket(fd);
    return 0;
}
