// KESPBULL.DAT on disk.  The list is the sysop's work, so it is never
// written in place: a save replaces it whole (save_file), and a list that
// is there but cannot be read is left alone.  Several nodes share it:
// reads hold a shared lock, saves an exclusive one.
#include "board/bulletin_file.h"

#include <cstring>

#include "board/file_lock.h"
#include "board/save_file.h"
#include "platform/platform.h"

namespace {

constexpr const char* LIST_FILE = "KESPBULL.DAT";
// A save on another node may rename a new list in while this one waits;
// the lock is then taken again on the new file, this often at most.
constexpr int LOCK_TRIES = 5;

// The list as this node last read or wrote it.
struct KnownList {
    bool known;
    long length;
    unsigned char image[BULLETIN_FILE_BYTES];
};
KnownList known_list;

void remember(const unsigned char* image, long length) {
    known_list.known = true;
    known_list.length = length;
    std::memcpy(known_list.image, image, BULLETIN_FILE_BYTES);
}

// Reads the first 40 records into image (zero beyond the file's end).
// The bytes read, or -1 on a read error.
long read_image(int h, unsigned char* image) {
    std::memset(image, 0, BULLETIN_FILE_BYTES);
    return read_up_to(h, image, BULLETIN_FILE_BYTES);
}

struct ListSave {
    const unsigned char* image;
    bool changed_elsewhere;
};

// Whether the open list differs from the one this node knows.  A list
// that cannot be read now is not taken for another node's save.
void look_for_change(int old_h, void* context) {
    static unsigned char image[BULLETIN_FILE_BYTES];
    ListSave& s = *static_cast<ListSave*>(context);
    if (old_h < 0 || !known_list.known) return;
    const long length = platform.file_length(old_h);
    if (length < 0 || read_image(old_h, image) < 0) return;
    s.changed_elsewhere = length != known_list.length || std::memcmp(image, known_list.image, BULLETIN_FILE_BYTES) != 0;
}

bool fill_list(int new_h, int, void* context) {
    const ListSave& s = *static_cast<const ListSave*>(context);
    return platform.file_write(new_h, s.image, BULLETIN_FILE_BYTES) == static_cast<long>(BULLETIN_FILE_BYTES);
}

}  // namespace

LoadResult read_bulletin_file(unsigned char* image) {
    std::memset(image, 0, BULLETIN_FILE_BYTES);
    bool locked = false;
    const int h = open_own_locked(LIST_FILE, false, LOCK_TRIES, &locked);
    if (h < 0) return load_result(own_file_replaceable(LIST_FILE) ? LOAD_MISSING : LOAD_UNREADABLE, LIST_FILE);
    const long got = read_image(h, image);
    const long length = platform.file_length(h);
    close_locked(h, locked);
    if (got < 0) {
        // Half a list must not become the list a later save writes back.
        std::memset(image, 0, BULLETIN_FILE_BYTES);
        forget_bulletin_file();
        return load_result(LOAD_UNREADABLE, LIST_FILE);
    }
    remember(image, length);
    return load_result(LOAD_OK, LIST_FILE, length);
}

BulletinFileSave save_bulletin_file(const unsigned char* image) {
    ListSave s{image, false};
    const bool saved = save_file(FileSave{LIST_FILE, LOCK_TRIES, look_for_change, fill_list, &s}) == 0;
    if (saved) remember(image, static_cast<long>(BULLETIN_FILE_BYTES));
    return BulletinFileSave{saved, s.changed_elsewhere};
}

void forget_bulletin_file() { known_list.known = false; }

uint32_t bulletin_text_time(const char* path) {
    const int h = platform.file_open(path, FILE_READ);
    if (h < 0) return 0;
    const int64_t t = platform.file_mtime(h);
    platform.file_close(h);
    return t < 0 ? 0 : static_cast<uint32_t>(t);
}
