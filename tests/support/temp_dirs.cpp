// The register of the tests' temporary folders and their removal.  The
// register belongs to the process that made the folders: a forked child
// that ends through exit() (a death test, a helper process) leaves the
// parent's folders alone.
#include "support/temp_dirs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A test may take the write or search bit off a folder of its own; the
// owner gives them back so the folder's entries can go.
void open_up(const fs::path& dir) {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

void remove_tree(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ec) return;
    open_up(dir);
    fs::remove_all(dir, ec);
    if (ec) std::fprintf(stderr, "cannot remove %s: %s\n", dir.c_str(), ec.message().c_str());
}

struct Register {
    pid_t owner = getpid();
    std::vector<std::string> dirs;
    // Runs when the process exits, after every test of it.
    ~Register() {
        if (getpid() == owner)
            for (const std::string& d : dirs) remove_tree(d);
    }
};

Register& made() {
    static Register r;
    return r;
}

}  // namespace

// A folder of its own under TMPDIR (or the system's temporary folder),
// made under a random name that no one else holds.
std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::error_code ec;
    const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path(ec);
    static std::mt19937_64 gen(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
    const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = "kesp-test-";
        for (int i = 0; i < 6; ++i) name += letters[gen() % 62];
        const fs::path dir = root / name;
        if (!fs::create_directory(dir, ec)) {
            if (ec) break;
            continue;  // taken
        }
        made().dirs.push_back(dir.string());
        return made().dirs.back();
    }
    std::fprintf(stderr, "cannot make a temporary folder in %s: %s\n", root.string().c_str(), ec.message().c_str());
    std::abort();
}

size_t temp_dirs_made() { return made().dirs.size(); }

void remove_temp_dirs(size_t since_mark) {
    Register& r = made();
    if (getpid() != r.owner) return;
    while (r.dirs.size() > since_mark) {
        remove_tree(r.dirs.back());
        r.dirs.pop_back();
    }
}
