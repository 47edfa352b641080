// kesp-mkbbs: lays out the sample board that `make demo` runs the door on.
//
//   kesp-mkbbs [--wwiv5] [--force] DIR
//
// The board is built for the present moment, so its birthdays, history and
// news sit around today and the caller has an hour left.  It writes a
// user list, a configuration and the door's own files: a directory that
// already holds anything (a sysop's real BBS root, say) is refused unless
// --force says so.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "board/board.h"

namespace fs = std::filesystem;

namespace {

const char* const USAGE =
    "Usage: kesp-mkbbs [--wwiv5] [--force] DIR\n"
    "\n"
    "Lays out a sample board for the kesp door in DIR, dated around today:\n"
    "about 40 users, news, bulletins, 40 days of history and one network.\n"
    "\n"
    "  --wwiv5   the layout of a WWIV 5 board: config.json, lower-case file\n"
    "            names, chain.txt with LF line ends (else WWIV 4.x: CONFIG.DAT,\n"
    "            CHAIN.TXT with CR LF).\n"
    "  --force   write into DIR even when it holds files; those of the same\n"
    "            names are overwritten.\n"
    "  --help    this text.\n";

int refuse(const char* fmt, const char* what) {
    std::fprintf(stderr, "kesp-mkbbs: ");
    std::fprintf(stderr, fmt, what);
    std::fprintf(stderr, "\nTry 'kesp-mkbbs --help' for more information.\n");
    return 2;
}

// 0 when the board may go into dir: missing, or an empty directory, or
// anything at all with force; otherwise the complaint and 1.
int may_write(const std::string& dir, bool force) {
    std::error_code e;
    const fs::file_status st = fs::status(dir, e);
    if (!fs::exists(st)) return 0;
    if (!fs::is_directory(st)) {
        std::fprintf(stderr, "kesp-mkbbs: %s is there and is not a directory\n", dir.c_str());
        return 1;
    }
    if (force || fs::is_empty(dir, e)) return 0;
    std::fprintf(stderr,
                 "kesp-mkbbs: %s is not empty; the sample board would write its own USER.LST, KESP.CFG\n"
                 "and more over what is there.  Name a new or empty directory, or add --force.\n",
                 dir.c_str());
    return 1;
}

// What the board holds, a line per directory, so the sysop sees what was made.
void list_board(const std::string& dir) {
    std::map<std::string, std::vector<std::string>> files;
    size_t count = 0;
    std::error_code e;
    for (auto it = fs::recursive_directory_iterator(dir, e); !e && it != fs::recursive_directory_iterator();
         it.increment(e)) {
        if (!it->is_regular_file(e)) continue;
        const fs::path rel = fs::relative(it->path(), dir, e);
        const std::string parent = rel.parent_path().empty() ? "." : rel.parent_path().string();
        files[parent].push_back(rel.filename().string());
        ++count;
    }
    std::printf("%zu files:\n", count);
    for (auto& [parent, names] : files) {
        std::sort(names.begin(), names.end());
        std::string line = "  " + parent + "/";
        line.resize(std::max<size_t>(line.size() + 1, 16), ' ');
        const size_t indent = line.size();
        for (const std::string& n : names) {
            if (line.size() + n.size() > 79 && line.size() > indent) {
                std::printf("%s\n", line.substr(0, line.size() - 1).c_str());
                line.assign(indent, ' ');
            }
            line += n + " ";
        }
        std::printf("%s\n", line.substr(0, line.size() - 1).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool wwiv5 = false, force = false;
    const char* dir = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(a, "--wwiv5") == 0)
            wwiv5 = true;
        else if (std::strcmp(a, "--force") == 0)
            force = true;
        else if (a[0] == '-' && a[1] != '\0')
            return refuse("unrecognized option '%s'", a);
        else if (dir)
            return refuse("unexpected argument '%s'", a);
        else
            dir = a;
    }
    if (!dir) return refuse("%s", "no directory given");
    if (may_write(dir, force) != 0) return 1;
    std::time_t now = std::time(nullptr);
    const std::tm tm = *std::localtime(&now);  // one thread: the shared result is ours
    LocalTime today{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday,
                    tm.tm_yday};
    Board b = wwiv5 ? wwiv5_board(today, now) : demo_board(today, now);
    if (write_board(b, dir) != 0) {
        std::fprintf(stderr, "kesp-mkbbs: cannot write the board in %s\n", dir);
        return 1;
    }
    std::printf("A sample board in the %s layout, for today, is in %s; ", wwiv5 ? "WWIV 5" : "WWIV 4.x", dir);
    list_board(dir);
    std::printf("Run the door there as a local caller: cd %s && kesp %s\n", dir, b.drop_name.c_str());
    return 0;
}
