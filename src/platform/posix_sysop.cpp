// What the sysop's options need from the system beyond a call's: standard
// error for their complaints, a failed file operation in words, the real
// name of a directory, and the program a shell would run for a command.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix_internal.h"

namespace {

// The error's symbolic name where the C library can tell it.
const char* error_name(int e) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    const char* name = strerrorname_np(e);
    return name ? name : "";
#else
    (void)e;
    return "";
#endif
}

// 0 executable, 1 there but not executable (or not a file), -1 missing.
int executable(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    return S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0 ? 0 : 1;
}

int give(const std::string& path, char* out, size_t size, int result) {
    if (path.size() >= size) return -1;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return result;
}

}  // namespace

void posix_error_write(const char* data, size_t len) {
    posix_flush();
    std::fflush(stdout);
    while (len > 0) {
        const ssize_t r = write(2, data, len);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        data += r;
        len -= static_cast<size_t>(r);
    }
}

const char* posix_file_error() {
    static char text[160];
    const int e = errno;
    const char* name = error_name(e);
    if (*name)
        std::snprintf(text, sizeof text, "%s (%s)", std::strerror(e), name);
    else
        std::snprintf(text, sizeof text, "%s", std::strerror(e));
    return text;
}

int posix_file_real_path(const char* path, char* out, size_t size) {
    if (path == nullptr || out == nullptr) return -1;
    const std::string found = resolve_existing_path(path);
    if (found.empty()) return -1;
    char* real = realpath(found.c_str(), nullptr);
    if (real == nullptr) return -1;
    const int r = give(real, out, size, 0);
    std::free(real);
    return r;
}

int posix_command_resolve(const char* command, char* out, size_t size) {
    if (command == nullptr || *command == '\0' || out == nullptr) return -1;
    if (std::strchr(command, '/')) {
        const int r = executable(command);
        return r < 0 ? -1 : give(command, out, size, r);
    }
    const char* search = std::getenv("PATH");
    const std::string dirs = search && *search ? search : "/usr/local/bin:/usr/bin:/bin";
    std::string seen;  // one that is there but cannot be run
    size_t at = 0;
    for (;;) {
        const size_t end = dirs.find(':', at);
        std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + command;
        const int r = executable(candidate);
        if (r == 0) return give(candidate, out, size, 0);
        if (r == 1 && seen.empty()) seen = candidate;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return seen.empty() ? -1 : give(seen, out, size, 1);
}

namespace {

std::string name_of_user(uid_t uid) {
    struct passwd pw {}, *found = nullptr;
    char buf[4096];
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) return found->pw_name;
    return std::to_string(static_cast<unsigned long>(uid));
}

}  // namespace

const char* posix_user_name() {
    static std::string name;
    name = name_of_user(geteuid());
    return name.c_str();
}

int posix_file_owner(const char* path, char* out, size_t size) {
    if (path == nullptr || out == nullptr) return -1;
    char real[PATH_MAX];
    const int saved = errno;  // the reason a caller is about to report
    std::string at = path;
    struct stat st {};
    if (stat(at.c_str(), &st) != 0) {
        const size_t cut = at.rfind('/');
        at = cut == std::string::npos ? "." : cut == 0 ? "/" : at.substr(0, cut);
        if (stat(at.c_str(), &st) != 0 && (realpath(".", real) == nullptr || stat(real, &st) != 0)) {
            errno = saved;
            return -1;
        }
    }
    errno = saved;
    return give(name_of_user(st.st_uid), out, size, 0);
}
