// Files on Windows with the semantics of the DOS C library the door was
// written for: binary and text modes (a text read turns CR LF into LF, a
// text append turns LF into CR LF), seek, length and modification time,
// shared locks for reading files a host rewrites in place and exclusive
// ones for the door's own saves (LockFileEx over the whole file), new
// files under unique names, and the atomic save by a rename that replaces
// the old file.  Names are the system's own: case-blind, with '\' and '/'
// alike, drive letters and all.
//
// Only files on a disk open as files: a device name (CON, NUL, COM1...),
// a pipe or a folder where a board file should be is refused as if it
// were missing, before anything can act on an open of it.  Every file is
// opened sharing reads, writes and deletes, as the host's own C library
// does, so that a rename over it and the host's writes are never refused
// because the door has it open.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/text_modes.h"
#include "platform/win_internal.h"

namespace {

// Between tries for a lock that another process holds.
constexpr int LOCK_RETRY_MS = 20;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct FileSlot {
    bool used = false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    int mode = FILE_READ;
    std::string unique_name;  // a file of file_create_unique: its name
    TextAhead text;           // of a text-mode read
};

struct FileTable {
    std::vector<FileSlot> files;
};
FileTable file_table;

FileSlot* slot(int h) {
    if (h < 0 || static_cast<size_t>(h) >= file_table.files.size()) return nullptr;
    FileSlot* f = &file_table.files[static_cast<size_t>(h)];
    return f->used ? f : nullptr;
}

int fail(DWORD error) {
    win_set_error(error);
    return -1;
}

// The last component's name before its first dot, as DOS devices are
// known whatever the folder and the extension.
bool names_device(const std::string& path) {
    size_t start = path.find_last_of("/\\:");
    start = start == std::string::npos ? 0 : start + 1;
    std::string base = path.substr(start, path.find('.', start) == std::string::npos
                                              ? std::string::npos
                                              : path.find('.', start) - start);
    while (!base.empty() && (base.back() == ' ')) base.pop_back();
    static const char* const DEVICES[] = {"CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM1", "COM2",
                                           "COM3", "COM4", "COM5", "COM6", "COM7",   "COM8",    "COM9", "LPT1",
                                           "LPT2", "LPT3", "LPT4", "LPT5", "LPT6",   "LPT7",    "LPT8", "LPT9"};
    for (const char* d : DEVICES)
        if (same_text_any_case(base.c_str(), d)) return true;
    // \\.\ and \\?\GLOBALROOT name devices and pipes directly.
    return path.size() >= 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
           (path[2] == '.' || path[2] == '?') && (path[3] == '\\' || path[3] == '/') &&
           !(path.size() >= 6 && path[2] == '?' && path[5] == ':');
}

DWORD attributes_of(const char* path) {
    if (path == nullptr || *path == '\0' || names_device(path)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(win_wide(path).c_str());
}

bool is_file(const char* path) {
    const DWORD a = attributes_of(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

struct OpenWay {
    DWORD access;
    DWORD disposition;
};

bool open_way(int mode, OpenWay* way) {
    switch (mode) {
        case FILE_READ:
        case FILE_READ_TEXT: *way = {GENERIC_READ, OPEN_EXISTING}; return true;
        case FILE_CREATE: *way = {GENERIC_WRITE, CREATE_ALWAYS}; return true;
        case FILE_UPDATE: *way = {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING}; return true;
        case FILE_APPEND_TEXT: *way = {FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS}; return true;
        case FILE_CREATE_RW: *way = {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS}; return true;
        case FILE_READ_OWN: *way = {GENERIC_READ, OPEN_EXISTING}; return true;
        case FILE_UPDATE_OWN: *way = {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING}; return true;
        default: return false;
    }
}

// Opens path only when it is a file on a disk; something else there is
// refused before it is opened, and once more if it was put there between
// the look and the open.
HANDLE open_regular(const char* path, DWORD access, DWORD disposition, DWORD share) {
    const DWORD a = attributes_of(path);
    if (names_device(path)) {
        win_set_error(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
        win_set_error(ERROR_DIRECTORY);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = CreateFileW(win_wide(path).c_str(), access, share, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        win_set_error(GetLastError());
        return h;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        win_set_error(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// What the handle of a name opened as itself (a reparse point not
// followed) stands for, as file_kind tells it.
int kind_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) return FILE_KIND_OTHER;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FILE_KIND_LINK;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FILE_KIND_OTHER;
    return info.nNumberOfLinks == 1 ? FILE_KIND_OWN : FILE_KIND_LINK;
}

// A file of the door's own: the name itself, never what a reparse point
// there leads to, and only while the file has no other name.
HANDLE open_own(const char* path, DWORD access) {
    if (names_device(path)) {
        win_set_error(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = CreateFileW(win_wide(path).c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        win_set_error(GetLastError());
        return h;
    }
    if (kind_of(h) != FILE_KIND_OWN) {
        CloseHandle(h);
        win_set_error(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

long read_fully(HANDLE h, unsigned char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        DWORD r = 0;
        const DWORD want = n - got > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n - got);
        if (!ReadFile(h, buf + got, want, &r, nullptr)) {
            win_set_error(GetLastError());
            return got > 0 ? static_cast<long>(got) : -1;
        }
        if (r == 0) break;
        got += r;
    }
    return static_cast<long>(got);
}

bool write_fully(HANDLE h, const unsigned char* buf, size_t n) {
    size_t put = 0;
    while (put < n) {
        DWORD w = 0;
        const DWORD want = n - put > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n - put);
        if (!WriteFile(h, buf + put, want, &w, nullptr) || w == 0) {
            win_set_error(GetLastError());
            return false;
        }
        put += w;
    }
    return true;
}

int64_t file_size(HANDLE h) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(h, &size) ? size.QuadPart : -1;
}

// A text append goes to the file in one write, so that a disk that fills
// up takes all of it or none: the part a short write left is taken back,
// unless another writer has appended behind it meanwhile.
bool append_text(HANDLE h, const unsigned char* data, size_t n) {
    const std::vector<unsigned char> text = text_with_crlf(data, n);
    if (text.empty()) return true;
    const int64_t before = file_size(h);
    DWORD put = 0;
    const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    if (ok && put == text.size()) return true;
    win_set_error(ok ? ERROR_DISK_FULL : GetLastError());
    if (put > 0 && before >= 0 && file_size(h) == before + put) {
        // The append handle cannot cut the file: a second opening of it can.
        wchar_t name[MAX_PATH * 4];
        const DWORD len = GetFinalPathNameByHandleW(h, name, MAX_PATH * 4, FILE_NAME_NORMALIZED);
        if (len > 0 && len < MAX_PATH * 4) {
            const HANDLE cut = CreateFileW(name, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
            if (cut != INVALID_HANDLE_VALUE) {
                LARGE_INTEGER at{};
                at.QuadPart = before;
                if (SetFilePointerEx(cut, at, nullptr, FILE_BEGIN)) SetEndOfFile(cut);
                CloseHandle(cut);
            }
        }
    }
    return false;
}

long read_some(void* file, unsigned char* buf, size_t n) {
    DWORD r = 0;
    const DWORD want = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
    return ReadFile(*static_cast<HANDLE*>(file), buf, want, &r, nullptr) ? static_cast<long>(r) : -1;
}

int take_slot() {
    for (size_t i = 0; i < file_table.files.size(); ++i)
        if (!file_table.files[i].used) return static_cast<int>(i);
    file_table.files.emplace_back();
    return static_cast<int>(file_table.files.size() - 1);
}

int adopt(HANDLE handle, int mode) {
    const int h = take_slot();
    FileSlot& f = file_table.files[static_cast<size_t>(h)];
    f = FileSlot{};
    f.used = true;
    f.handle = handle;
    f.mode = mode;
    return h;
}

bool same_file(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

// Tries for the lock until timeout_ms has passed.
int lock_within(int h, DWORD flags, int timeout_ms) {
    FileSlot* f = slot(h);
    if (f == nullptr) return -1;
    const int64_t give_up = win_monotonic_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(f->handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at)) return 0;
        const DWORD e = GetLastError();
        if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) return fail(e);
        const int64_t left = give_up - win_monotonic_ms();
        if (left <= 0) return fail(e);
        // In the one wait, where the caller's keys and a hang-up are heard.
        win_wait_turn(win_monotonic_ms() + (left < LOCK_RETRY_MS ? left : LOCK_RETRY_MS));
    }
}

constexpr char UNIQUE_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t UNIQUE_LENGTH = 6;

std::string unique_ending(unsigned attempt) {
    static unsigned counter = 0;
    uint64_t v = static_cast<uint64_t>(GetCurrentProcessId()) * 2654435761u + (++counter) * 40503u +
                 attempt * 7919u + static_cast<uint64_t>(win_monotonic_ms());
    std::string s;
    for (size_t i = 0; i < UNIQUE_LENGTH; ++i) {
        s += UNIQUE_CHARS[v % 36];
        v /= 36;
    }
    return s;
}

bool is_unique_name(const std::string& entry, const std::string& base) {
    if (entry.size() != base.size() + 1 + UNIQUE_LENGTH) return false;
    if (!same_text_any_case(entry.substr(0, base.size()).c_str(), base.c_str()) || entry[base.size()] != '.')
        return false;
    for (size_t i = base.size() + 1; i < entry.size(); ++i)
        if (!std::strchr(UNIQUE_CHARS, entry[i])) return false;
    return true;
}

bool delete_pending(HANDLE h) {
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

// Removes name unless a save holds its lock: a file a save is writing
// stays, one whose save was killed goes.  True when removed.
bool remove_if_unheld(const std::string& name) {
    const std::wstring w = win_wide(name.c_str());
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at{};
    bool removed = false;
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at)) {
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        removed = SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) != 0;
        UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
    }
    CloseHandle(h);
    return removed;
}

std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

std::string name_of(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos) return path.substr(cut + 1);
    return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
}

// Renames the open file of a unique name over target, replacing it even
// while it is open (POSIX semantics); false where the system cannot.
bool rename_by_handle(const char* from, const std::wstring& target) {
    constexpr DWORD REPLACE_IF_EXISTS = 0x1, POSIX_SEMANTICS = 0x2;
    constexpr int FILE_RENAME_INFO_EX = 22;  // FILE_INFO_BY_HANDLE_CLASS of Windows 10
    for (const FileSlot& f : file_table.files) {
        if (!f.used || f.unique_name.empty() || !same_text_any_case(f.unique_name.c_str(), from)) continue;
        std::vector<unsigned char> info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
        FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
        const DWORD flags = REPLACE_IF_EXISTS | POSIX_SEMANTICS;
        std::memcpy(info.data(), &flags, sizeof flags);
        rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
        std::memcpy(rename->FileName, target.c_str(), target.size() * sizeof(wchar_t));
        return SetFileInformationByHandle(f.handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(FILE_RENAME_INFO_EX),
                                          rename, static_cast<DWORD>(info.size())) != 0;
    }
    return false;
}

}  // namespace

int win_file_open(const char* path, int mode) {
    OpenWay way{};
    if (path == nullptr || !open_way(mode, &way)) return -1;
    const bool own = mode == FILE_READ_OWN || mode == FILE_UPDATE_OWN;
    const HANDLE h = own ? open_own(path, way.access) : open_regular(path, way.access, way.disposition, SHARE_ALL);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // Once open, a file of the door's own reads and writes as any other.
    return adopt(h, mode == FILE_READ_OWN ? FILE_READ : mode == FILE_UPDATE_OWN ? FILE_UPDATE : mode);
}

long win_file_read(int h, void* buf, size_t n) {
    FileSlot* f = slot(h);
    if (f == nullptr || f->mode == FILE_CREATE || f->mode == FILE_APPEND_TEXT) return -1;
    unsigned char* out = static_cast<unsigned char*>(buf);
    if (f->mode == FILE_READ_TEXT) return text_read(&f->text, out, n, read_some, &f->handle);
    return read_fully(f->handle, out, n);
}

long win_file_write(int h, const void* buf, size_t n) {
    FileSlot* f = slot(h);
    if (f == nullptr || f->mode == FILE_READ || f->mode == FILE_READ_TEXT) return -1;
    const unsigned char* data = static_cast<const unsigned char*>(buf);
    const bool ok = f->mode == FILE_APPEND_TEXT ? append_text(f->handle, data, n) : write_fully(f->handle, data, n);
    return ok ? static_cast<long>(n) : -1;
}

long win_file_seek(int h, long offset) {
    FileSlot* f = slot(h);
    if (f == nullptr || offset < 0) return -1;
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    if (!SetFilePointerEx(f->handle, at, nullptr, FILE_BEGIN)) return fail(GetLastError());
    text_ahead_reset(&f->text);
    return offset;
}

long win_file_length(int h) {
    FileSlot* f = slot(h);
    if (f == nullptr) return -1;
    // A long holds 2 GiB here: a file larger than that reads as that
    // long, and a reader that goes on reading finds the rest anyway.
    const int64_t size = file_size(f->handle);
    if (size < 0) return fail(GetLastError());
    return size > LONG_MAX ? LONG_MAX : static_cast<long>(size);
}

int64_t win_file_mtime(int h) {
    FileSlot* f = slot(h);
    FILETIME written{};
    if (f == nullptr || !GetFileTime(f->handle, nullptr, nullptr, &written)) return -1;
    const int64_t ticks = (static_cast<int64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return (ticks - 116444736000000000LL) / 10000000;
}

int win_file_close(int h) {
    FileSlot* f = slot(h);
    if (f == nullptr) return -1;
    const BOOL ok = CloseHandle(f->handle);
    *f = FileSlot{};
    return ok ? 0 : -1;
}

int win_file_lock_shared(int h, int timeout_ms) { return lock_within(h, 0, timeout_ms); }

int win_file_lock_exclusive(int h, int timeout_ms) { return lock_within(h, LOCKFILE_EXCLUSIVE_LOCK, timeout_ms); }

int win_file_unlock(int h) {
    FileSlot* f = slot(h);
    if (f == nullptr) return -1;
    OVERLAPPED at{};
    return UnlockFileEx(f->handle, 0, MAXDWORD, MAXDWORD, &at) ? 0 : -1;
}

bool win_file_is_current(int h, const char* path) {
    FileSlot* f = slot(h);
    if (f == nullptr || !is_file(path)) return false;
    const HANDLE by_name =
        CreateFileW(win_wide(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (by_name == INVALID_HANDLE_VALUE) return false;
    const bool same = same_file(f->handle, by_name);
    CloseHandle(by_name);
    return same;
}

int win_file_create_unique(const char* path, char* name, size_t size) {
    if (path == nullptr || *path == '\0' || name == nullptr || size == 0) return -1;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = std::string(path) + "." + unique_ending(attempt);
        if (candidate.size() >= size) return -1;
        const HANDLE h = CreateFileW(win_wide(candidate.c_str()).c_str(), GENERIC_WRITE | GENERIC_READ | DELETE, SHARE_ALL,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
            return fail(e);
        }
        // Locked from the start, so that file_remove_unique never takes it
        // for a killed save's; one that cleaner got to first is left to it.
        OVERLAPPED at{};
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) ||
            delete_pending(h)) {
            CloseHandle(h);
            continue;
        }
        std::memcpy(name, candidate.c_str(), candidate.size() + 1);
        const int slot_at = adopt(h, FILE_CREATE);
        file_table.files[static_cast<size_t>(slot_at)].unique_name = candidate;
        return slot_at;
    }
    return -1;
}

int win_file_remove_unique(const char* path) {
    if (path == nullptr || *path == '\0') return -1;
    const std::string dir = folder_of(path);
    const std::string base = name_of(path);
    const std::string pattern = dir + "\\" + base + ".*";
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(win_wide(pattern.c_str()).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND ? 0 : fail(e);
    }
    std::vector<std::string> names;
    do {
        const std::string entry = win_narrow(found.cFileName);
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_unique_name(entry, base)) names.push_back(entry);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    int removed = 0;
    for (const std::string& entry : names)
        if (remove_if_unheld(dir + "\\" + entry)) ++removed;
    return removed;
}

int win_file_sync(int h) {
    FileSlot* f = slot(h);
    if (f == nullptr) return -1;
    return FlushFileBuffers(f->handle) ? 0 : fail(GetLastError());
}

// The atomic save: the new file takes the old one's name in one step.
// Windows refuses to replace a file that is open, and a save renames its
// new file over the old one while it still holds the old one open and
// locked.  A new file of file_create_unique is renamed through its own
// handle with the replace that leaves open handles on the old file alone
// (Windows 10 and later); where that is not to be had, the old file steps
// aside under a unique name of its own first, and goes once the new one
// is in: the one moment with no file there is a rename long.
int win_file_rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr || !is_file(from) || names_device(to)) return -1;
    const std::wstring wide_from = win_wide(from), wide_to = win_wide(to);
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD refused = GetLastError();
    if (refused != ERROR_ACCESS_DENIED || !is_file(to)) return fail(refused);
    if (rename_by_handle(from, wide_to)) return 0;
    const std::string aside = std::string(to) + "." + unique_ending(0);
    const std::wstring wide_aside = win_wide(aside.c_str());
    if (!MoveFileExW(wide_to.c_str(), wide_aside.c_str(), MOVEFILE_WRITE_THROUGH)) return fail(refused);
    if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD e = GetLastError();
        MoveFileExW(wide_aside.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH);
        return fail(e);
    }
    // Open elsewhere, it goes when its last handle is closed.
    DeleteFileW(wide_aside.c_str());
    return 0;
}

int win_file_remove(const char* path) {
    if (!is_file(path)) return -1;
    return DeleteFileW(win_wide(path).c_str()) ? 0 : fail(GetLastError());
}

// Windows keeps no permission bits a save could carry over: the new file
// takes its folder's rights as the old one did.
int win_file_take_mode(int, int) { return 0; }

int win_file_kind(const char* path) {
    if (path == nullptr || *path == '\0') return FILE_KIND_NONE;
    if (names_device(path)) return FILE_KIND_OTHER;
    const HANDLE h = CreateFileW(win_wide(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? FILE_KIND_NONE : FILE_KIND_OTHER;
    }
    const int kind = kind_of(h);
    CloseHandle(h);
    return kind;
}

bool win_file_exists(const char* path) { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; }

int win_file_resolve(const char* path, char* out, size_t size) {
    if (path == nullptr || out == nullptr || attributes_of(path) == INVALID_FILE_ATTRIBUTES) return -1;
    const size_t n = std::strlen(path);
    if (n >= size) return -1;
    std::memcpy(out, path, n + 1);
    return 0;
}

bool win_file_writable(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    const DWORD a = attributes_of(path);
    if (a != INVALID_FILE_ATTRIBUTES) return !(a & FILE_ATTRIBUTE_READONLY) || (a & FILE_ATTRIBUTE_DIRECTORY);
    const DWORD dir = attributes_of(folder_of(path).c_str());
    return dir != INVALID_FILE_ATTRIBUTES && (dir & FILE_ATTRIBUTE_DIRECTORY);
}
