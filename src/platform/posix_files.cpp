// Files with the semantics of the DOS C library the door was written for:
// binary and text modes (a text read turns CR LF into LF, a text append
// turns LF into CR LF), seek, length and modification time, shared locks
// for reading files a host rewrites in place and exclusive ones for the
// door's own saves, new files under unique names, and names that match
// without regard to case with '\' as a separator, as DOS-era boards have
// them on a case-sensitive disk.
//
// Only regular files open as files: a FIFO, a device, a socket or a
// directory where a board file should be is refused as if it were missing,
// before anything can block on it.  The door's own files open only as
// themselves: a link at the name, or a file with a second name that may
// be someone else's, is refused too.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/text_modes.h"
#include "platform/posix_internal.h"

namespace {

// A lock another holds is tried again this often while its wait lasts.
constexpr int64_t LOCK_RETRY_MS = 20;

struct OpenFile {
    bool used = false;
    int fd = -1;
    int mode = FILE_READ;
    TextAhead text;  // of a text-mode read
};

struct FileTable {
    std::vector<OpenFile> files;
};
FileTable file_table;

OpenFile* slot(int h) {
    if (h < 0 || static_cast<size_t>(h) >= file_table.files.size()) return nullptr;
    OpenFile* f = &file_table.files[static_cast<size_t>(h)];
    return f->used ? f : nullptr;
}

bool exists_as_given(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

// The entry of dir whose name matches name without regard to case; the
// smallest such name when there are several, so the choice is stable.
std::string find_ignoring_case(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return std::string();
    std::string best;
    while (const struct dirent* e = readdir(d)) {
        if (!same_text_any_case(e->d_name, name.c_str())) continue;
        if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
    }
    closedir(d);
    return best;
}

std::string with_slashes(const std::string& path) {
    std::string s = path;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

int open_flags(int mode) {
    switch (mode) {
        case FILE_READ:
        case FILE_READ_TEXT: return O_RDONLY;
        case FILE_READ_OWN: return O_RDONLY | O_NOFOLLOW;
        case FILE_CREATE: return O_WRONLY | O_CREAT | O_TRUNC;
        case FILE_UPDATE: return O_RDWR;
        case FILE_UPDATE_OWN: return O_RDWR | O_NOFOLLOW;
        case FILE_APPEND_TEXT: return O_WRONLY | O_CREAT | O_APPEND;
        case FILE_CREATE_RW: return O_RDWR | O_CREAT | O_TRUNC;
        default: return -1;
    }
}

bool creates(int mode) {
    return mode == FILE_CREATE || mode == FILE_APPEND_TEXT || mode == FILE_CREATE_RW;
}

long read_fully(int fd, unsigned char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return got > 0 ? static_cast<long>(got) : -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

bool write_fully(int fd, const unsigned char* buf, size_t n) {
    size_t put = 0;
    while (put < n) {
        const ssize_t r = write(fd, buf + put, n - put);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        put += static_cast<size_t>(r);
    }
    return true;
}

// A text append goes to the file in one write, so that a disk that fills
// up takes all of it or none: the part a short write left is taken back,
// unless another writer has appended behind it meanwhile.
bool append_text(int fd, const unsigned char* data, size_t n) {
    const std::vector<unsigned char> text = text_with_crlf(data, n);
    if (text.empty()) return true;
    struct stat before {};
    if (fstat(fd, &before) != 0) return false;
    ssize_t r;
    do {
        r = write(fd, text.data(), text.size());
    } while (r < 0 && errno == EINTR);
    if (r == static_cast<ssize_t>(text.size())) return true;
    struct stat after {};
    if (r > 0 && fstat(fd, &after) == 0 && after.st_size == before.st_size + r) {
        while (ftruncate(fd, before.st_size) != 0 && errno == EINTR) {
        }
    }
    return false;
}

long read_some(void* file, unsigned char* buf, size_t n) {
    const int fd = *static_cast<int*>(file);
    for (;;) {
        const ssize_t r = read(fd, buf, n);
        if (r < 0 && errno == EINTR) continue;
        return static_cast<long>(r);
    }
}

int take_slot() {
    for (size_t i = 0; i < file_table.files.size(); ++i)
        if (!file_table.files[i].used) return static_cast<int>(i);
    file_table.files.emplace_back();
    return static_cast<int>(file_table.files.size() - 1);
}

// The handle of a descriptor just opened in mode.
int adopt(int fd, int mode) {
    const int h = take_slot();
    OpenFile& f = file_table.files[static_cast<size_t>(h)];
    f = OpenFile{};
    f.used = true;
    f.fd = fd;
    f.mode = mode;
    return h;
}

}  // namespace

std::string resolve_existing_path(const std::string& path) {
    if (exists_as_given(path)) return path;
    const std::string p = with_slashes(path);
    if (exists_as_given(p)) return p;
    std::string cur = (!p.empty() && p[0] == '/') ? "/" : "";
    size_t i = 0;
    bool any = false;
    while (i < p.size()) {
        size_t end = p.find('/', i);
        if (end == std::string::npos) end = p.size();
        const std::string name = p.substr(i, end - i);
        i = end + 1;
        if (name.empty()) continue;
        any = true;
        const std::string exact = join(cur, name);
        if (exists_as_given(exact)) {
            cur = exact;
            continue;
        }
        if (name == "." || name == "..") return std::string();
        const std::string found = find_ignoring_case(cur, name);
        if (found.empty()) return std::string();
        cur = join(cur, found);
    }
    return any ? cur : std::string();
}

std::string resolve_new_path(const std::string& path) {
    const std::string found = resolve_existing_path(path);
    if (!found.empty()) return found;
    const std::string p = with_slashes(path);
    const size_t cut = p.rfind('/');
    if (cut == std::string::npos || cut == 0) return p;
    const std::string dir = resolve_existing_path(p.substr(0, cut));
    if (dir.empty()) return p;
    return join(dir, p.substr(cut + 1));
}

namespace {

// -1, with the reason file_error gives for what is there instead of a
// file: a directory, or a FIFO, device or socket.
int not_a_file(const struct stat& st) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    return -1;
}

// Whether flags open a file of the door's own, which must be itself.
bool own(int flags) { return (flags & O_NOFOLLOW) != 0; }

// Opens name only when it is a regular file (of the door's own: the name
// itself, with one link).  Something else found there first is never
// opened at all (a device may act on an open); the open itself does not
// block, so a FIFO or device put in between cannot hold the door, and is
// refused once it is seen; then the file reads and writes as any other.
int open_regular(const std::string& name, int flags) {
    struct stat st {};
    const int looked = own(flags) ? lstat(name.c_str(), &st) : stat(name.c_str(), &st);
    if (looked == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (looked == 0 && !S_ISREG(st.st_mode)) return not_a_file(st);
    int fd;
    do {
        fd = open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        close(fd);
        return S_ISREG(st.st_mode) ? (errno = e, -1) : not_a_file(st);
    }
    // No link left is a file another save has just renamed over: the
    // caller's next look finds the new one.
    if (own(flags) && st.st_nlink > 1) {
        close(fd);
        errno = EMLINK;
        return -1;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

}  // namespace

int posix_file_open(const char* path, int mode) {
    const int flags = open_flags(mode);
    if (path == nullptr || flags < 0) return -1;
    const std::string name = creates(mode) ? resolve_new_path(path) : resolve_existing_path(path);
    if (name.empty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = open_regular(name, flags);
    return fd < 0 ? -1 : adopt(fd, mode);
}

long posix_file_read(int h, void* buf, size_t n) {
    OpenFile* f = slot(h);
    if (f == nullptr || f->mode == FILE_CREATE || f->mode == FILE_APPEND_TEXT) return -1;
    unsigned char* out = static_cast<unsigned char*>(buf);
    if (f->mode == FILE_READ_TEXT) return text_read(&f->text, out, n, read_some, &f->fd);
    return read_fully(f->fd, out, n);
}

long posix_file_write(int h, const void* buf, size_t n) {
    OpenFile* f = slot(h);
    if (f == nullptr || f->mode == FILE_READ || f->mode == FILE_READ_TEXT) return -1;
    const unsigned char* data = static_cast<const unsigned char*>(buf);
    const bool ok = f->mode == FILE_APPEND_TEXT ? append_text(f->fd, data, n) : write_fully(f->fd, data, n);
    return ok ? static_cast<long>(n) : -1;
}

long posix_file_seek(int h, long offset) {
    OpenFile* f = slot(h);
    if (f == nullptr || offset < 0) return -1;
    const off_t r = lseek(f->fd, static_cast<off_t>(offset), SEEK_SET);
    if (r < 0) return -1;
    text_ahead_reset(&f->text);
    return static_cast<long>(r);
}

long posix_file_length(int h) {
    OpenFile* f = slot(h);
    struct stat st {};
    if (f == nullptr || fstat(f->fd, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

int64_t posix_file_mtime(int h) {
    OpenFile* f = slot(h);
    struct stat st {};
    if (f == nullptr || fstat(f->fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtime);
}

int posix_file_close(int h) {
    OpenFile* f = slot(h);
    if (f == nullptr) return -1;
    const int r = close(f->fd);
    *f = OpenFile{};
    return r == 0 || errno == EINTR ? 0 : -1;
}

namespace {

// flock has no timeout of its own: it is tried without blocking, and
// again after each short sleep in the one wait until timeout_ms has passed.
int lock_within(int h, int operation, int timeout_ms) {
    OpenFile* f = slot(h);
    if (f == nullptr) return -1;
    const int64_t give_up = posix_monotonic_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        if (flock(f->fd, operation | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return -1;
        const int64_t now = posix_monotonic_ms();
        if (now >= give_up) return -1;
        wait_until(now + LOCK_RETRY_MS < give_up ? now + LOCK_RETRY_MS : give_up);
    }
}

// The characters of a unique name's ending, after the name it is made
// beside and a dot.
constexpr char UNIQUE_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t UNIQUE_LENGTH = 6;

// Six characters from the process, a counter and the clock: unique enough
// that a clash (which the exclusive create catches anyway) is rare.
std::string unique_ending(unsigned attempt) {
    static unsigned counter = 0;
    uint64_t v = static_cast<uint64_t>(getpid()) * 2654435761u + (++counter) * 40503u + attempt * 7919u +
                 static_cast<uint64_t>(posix_monotonic_ms());
    std::string s;
    for (size_t i = 0; i < UNIQUE_LENGTH; ++i) {
        s += UNIQUE_CHARS[v % 36];
        v /= 36;
    }
    return s;
}

// Whether name is still the open file fd (and not, say, already removed).
bool names_open_file(const std::string& name, int fd) {
    struct stat by_name {}, open_st {};
    return lstat(name.c_str(), &by_name) == 0 && fstat(fd, &open_st) == 0 && by_name.st_dev == open_st.st_dev &&
           by_name.st_ino == open_st.st_ino;
}

// Removes name unless a save holds its lock: a file a save is writing
// stays, one whose save was killed goes.  Anything else found under such
// a name but a directory (a link, a FIFO) is removed itself, never
// followed.  True when removed.
bool remove_if_unheld(const std::string& name) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (!S_ISREG(st.st_mode)) return unlink(name.c_str()) == 0;
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool stale = flock(fd, LOCK_EX | LOCK_NB) == 0 && names_open_file(name, fd);
    const bool removed = stale && unlink(name.c_str()) == 0;
    close(fd);
    return removed;
}

// Whether entry is base followed by a dot and a unique ending.
bool is_unique_name(const char* entry, const std::string& base) {
    if (std::strncmp(entry, base.c_str(), base.size()) != 0 || entry[base.size()] != '.') return false;
    const char* ending = entry + base.size() + 1;
    if (std::strlen(ending) != UNIQUE_LENGTH) return false;
    for (const char* c = ending; *c; ++c)
        if (!std::strchr(UNIQUE_CHARS, *c)) return false;
    return true;
}

}  // namespace

int posix_file_lock_shared(int h, int timeout_ms) { return lock_within(h, LOCK_SH, timeout_ms); }

int posix_file_lock_exclusive(int h, int timeout_ms) { return lock_within(h, LOCK_EX, timeout_ms); }

bool posix_file_is_current(int h, const char* path) {
    OpenFile* f = slot(h);
    if (f == nullptr || path == nullptr) return false;
    const std::string name = resolve_existing_path(path);
    struct stat open_st {}, path_st {};
    if (name.empty() || fstat(f->fd, &open_st) != 0 || stat(name.c_str(), &path_st) != 0) return false;
    return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
}

int posix_file_create_unique(const char* path, char* name, size_t size) {
    if (path == nullptr || name == nullptr || size == 0) return -1;
    const std::string base = resolve_new_path(path);
    if (base.empty()) return -1;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = base + "." + unique_ending(attempt);
        if (candidate.size() >= size) return -1;
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno == EEXIST || errno == EINTR)) continue;
        if (fd < 0) return -1;
        // Locked from the start, so that file_remove_unique never takes it
        // for a killed save's; one that cleaner got to first is left to it.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !names_open_file(candidate, fd)) {
            close(fd);
            continue;
        }
        std::memcpy(name, candidate.c_str(), candidate.size() + 1);
        return adopt(fd, FILE_CREATE);
    }
    return -1;
}

int posix_file_remove_unique(const char* path) {
    if (path == nullptr) return -1;
    const std::string base = resolve_new_path(path);
    if (base.empty()) return -1;
    const size_t cut = base.rfind('/');
    const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : base.substr(0, cut);
    const std::string name = cut == std::string::npos ? base : base.substr(cut + 1);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return -1;
    std::vector<std::string> found;
    while (const struct dirent* e = readdir(d))
        if (is_unique_name(e->d_name, name)) found.push_back(e->d_name);
    closedir(d);
    int removed = 0;
    for (const std::string& entry : found)
        if (remove_if_unheld(join(dir, entry))) ++removed;
    return removed;
}

int posix_file_sync(int h) {
    OpenFile* f = slot(h);
    if (f == nullptr) return -1;
    int r;
    do {
        r = fsync(f->fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : -1;
}

int posix_file_unlock(int h) {
    OpenFile* f = slot(h);
    if (f == nullptr) return -1;
    return flock(f->fd, LOCK_UN) == 0 ? 0 : -1;
}

int posix_file_take_mode(int to, int from) {
    OpenFile* t = slot(to);
    if (t == nullptr) return -1;
    mode_t mode = 0644;
    if (from >= 0) {
        OpenFile* f = slot(from);
        struct stat st {};
        if (f == nullptr || fstat(f->fd, &st) != 0) return -1;
        mode = st.st_mode & 0777;
    }
    return fchmod(t->fd, mode) == 0 ? 0 : -1;
}

int posix_file_kind(const char* path) {
    if (path == nullptr) return FILE_KIND_OTHER;
    const std::string name = resolve_existing_path(path);
    struct stat st {};
    if (name.empty()) return FILE_KIND_NONE;
    if (lstat(name.c_str(), &st) != 0) return errno == ENOENT ? FILE_KIND_NONE : FILE_KIND_OTHER;
    if (S_ISLNK(st.st_mode)) return FILE_KIND_LINK;
    if (!S_ISREG(st.st_mode)) return FILE_KIND_OTHER;
    return st.st_nlink == 1 ? FILE_KIND_OWN : FILE_KIND_LINK;
}

int posix_file_rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return -1;
    const std::string src = resolve_existing_path(from);
    if (src.empty()) return -1;
    const std::string dst = resolve_new_path(to);
    return std::rename(src.c_str(), dst.c_str()) == 0 ? 0 : -1;
}

int posix_file_remove(const char* path) {
    if (path == nullptr) return -1;
    const std::string name = resolve_existing_path(path);
    if (name.empty()) return -1;
    return unlink(name.c_str()) == 0 ? 0 : -1;
}

bool posix_file_exists(const char* path) {
    return path != nullptr && !resolve_existing_path(path).empty();
}

int posix_file_resolve(const char* path, char* out, size_t size) {
    if (path == nullptr || out == nullptr) return -1;
    const std::string name = resolve_existing_path(path);
    if (name.empty() || name.size() >= size) return -1;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
}

bool posix_file_writable(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    const std::string found = resolve_existing_path(path);
    if (!found.empty()) return access(found.c_str(), W_OK) == 0;
    const std::string name = resolve_new_path(path);
    const size_t cut = name.rfind('/');
    const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : name.substr(0, cut);
    return access(dir.c_str(), W_OK | X_OK) == 0;
}
