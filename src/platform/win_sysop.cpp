// What the sysop's options need from Windows beyond a call's: standard
// error for their complaints, a failed file operation in words, the full
// name of a folder, the program a host would start for a command, and the
// board's paths in the system's wide characters, and who this process
// runs as and who owns a file, for a report of what cannot be written.
#include <aclapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win_internal.h"

namespace {

// Paths and commands arrive as narrow strings, pass through win_wide to the system's wide calls,
// and come back through win_narrow and give into the caller's buffer. Those lookups return -1 on
// failure, and the command lookup also returns 1 for something found that Windows would not start.
// An error code handed to win_set_error stays here until the next one replaces it, and
// win_file_error puts the latest into words.
DWORD last_error = 0;

// The terminating null needs room too: a path of 10 bytes wants a size of at least 11. One that
// does not fit gives -1 in place of result and leaves out untouched, since a shortened path would
// name something else.
int give(const std::string& path, char* out, size_t size, int result) {
    if (path.size() >= size) return -1;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return result;
}

// A colon counts as well, so "C:game" is taken as a place and not searched for.
bool has_directory(const char* command) {
    return std::strpbrk(command, "/\\:") != nullptr;
}

// 0 a program Windows starts, 1 there but not one, -1 missing.
int runnable(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win_wide(path.c_str()).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return 1;
    // Only the last ending decides, in either case: "PLAY.BAT" gives ".bat" and 0, "game.exe.old"
    // gives ".old" and 1.
    std::string ending = path.substr(dot);
    for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ending == ".exe" || ending == ".com" || ending == ".bat" || ending == ".cmd" ? 0 : 1;
}

}  // namespace

std::wstring win_wide(const char* path) {
    if (path == nullptr || *path == '\0') return std::wstring();
    // The length -1 makes the count include the terminating null: "abc" gives n = 4, and the
    // resize below drops the null so that it does not become part of the string.
    const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, &w[0], n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

std::string win_narrow(const wchar_t* path) {
    const int n = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, path, -1, &s[0], n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

void win_set_error(DWORD error) { last_error = error; }

// WriteFile may take less than it is given, so the loop goes on from what was taken. A write that
// takes nothing counts as failed, or the loop might never end.
bool win_write_all(HANDLE h, const char* data, size_t len) {
    while (len > 0) {
        DWORD put = 0;
        const DWORD n = len > 65536 ? 65536 : static_cast<DWORD>(len);
        if (!WriteFile(h, data, n, &put, nullptr) || put == 0) return false;
        data += put;
        len -= put;
    }
    return true;
}

void win_error_write(const char* data, size_t len) {
    // The caller's waiting output goes first, so that text written earlier also appears earlier
    // where both share a screen.
    win_flush();
    std::fflush(stdout);
    win_write_all(GetStdHandle(STD_ERROR_HANDLE), data, len);
}

// The system's own sentence, without its line end, and the error's number.
const char* win_file_error() {
    // The result is valid until the next call overwrites it.
    static char text[200];
    char words[160] = "";
    // Inserts are ignored because no arguments are passed to fill them.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, last_error,
                                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), words, sizeof words, nullptr);
    size_t len = n;
    // For error 5, "Access is denied." and its line end become "Access is denied (error 5)".
    while (len > 0 && (words[len - 1] == '\n' || words[len - 1] == '\r' || words[len - 1] == ' ' ||
                       words[len - 1] == '.'))
        words[--len] = '\0';
    if (len == 0) std::snprintf(words, sizeof words, "Windows error");
    std::snprintf(text, sizeof text, "%s (error %lu)", words, static_cast<unsigned long>(last_error));
    return text;
}

int win_file_real_path(const char* path, char* out, size_t size) {
    if (path == nullptr || out == nullptr) return -1;
    const std::wstring w = win_wide(path);
    // GetFullPathNameW works on the text alone, so existence is checked first.
    if (w.empty() || GetFileAttributesW(w.c_str()) == INVALID_FILE_ATTRIBUTES) {
        win_set_error(GetLastError());
        return -1;
    }
    std::vector<wchar_t> full(32768);
    const DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A result as large as the buffer or larger is the room needed, not a length written.
    if (n == 0 || n >= full.size()) return -1;
    return give(win_narrow(full.data()), out, size, 0);
}

int win_command_resolve(const char* command, char* out, size_t size) {
    if (command == nullptr || *command == '\0' || out == nullptr) return -1;
    if (has_directory(command)) {
        const int r = runnable(command);
        if (r != 1 || std::strchr(command, '.') != nullptr) return r < 0 ? -1 : give(command, out, size, r);
        const std::string exe = std::string(command) + ".exe";
        return runnable(exe) == 0 ? give(exe, out, size, 0) : give(command, out, size, 1);
    }
    std::vector<wchar_t> found(32768);
    const std::wstring w = win_wide(command);
    // The ".exe" is added only to a name without an ending.
    const DWORD n = SearchPathW(nullptr, w.c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (n == 0 || n >= found.size()) return -1;
    const std::string path = win_narrow(found.data());
    const int r = runnable(path);
    return r < 0 ? -1 : give(path, out, size, r);
}

const char* win_user_name() {
    static std::string name;
    wchar_t buf[257];
    DWORD n = 257;
    name = GetUserNameW(buf, &n) ? win_narrow(buf) : std::string("?");
    return name.c_str();
}

int win_file_owner(const char* path, char* out, size_t size) {
    if (path == nullptr || out == nullptr) return -1;
    std::wstring at = win_wide(path);
    // Something not there yet is answered for by its folder: "C:\bbs\new.dat" by "C:\bbs",
    // "new.dat" by ".", and "\new.dat" by "\".
    if (GetFileAttributesW(at.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const size_t cut = at.find_last_of(L"/\\");
        at = cut == std::wstring::npos ? std::wstring(L".") : at.substr(0, cut == 0 ? 1 : cut);
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(at.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS)
        return -1;
    wchar_t name[257];
    wchar_t domain[257];
    DWORD name_len = 257;
    DWORD domain_len = 257;
    SID_NAME_USE use{};
    const bool named = LookupAccountSidW(nullptr, owner, name, &name_len, domain, &domain_len, &use);
    // The owner points into this descriptor, so it is freed only after the name is looked up.
    LocalFree(sd);
    return named ? give(win_narrow(name), out, size, 0) : -1;
}
