// The bulletin list: KESPBULL.DAT and its 40-slot table in memory, the
// access and new/updated rules, and the scan that builds the caller's view.
//
// The file is the sysop's work, so it is never written in place: a save
// writes a whole new file of its own beside it and renames it over the old
// one, and a list that exists but cannot be read is left alone rather than
// replaced; what a save killed half-way left beside it, the next save
// clears.  Several nodes share the file: loads hold a shared lock, saves
// an exclusive one, and a save tells the sysop when another node's save
// came in since this node last read or wrote the list.
// Every text taken from the file ends inside its field.
#include "bulletins/bulletin_list.h"

#include <cstring>

#include "board/bytes.h"
#include "board/event_config.h"
#include "board/file_lock.h"
#include "board/host_files.h"
#include "board/last_visit.h"
#include "board/user_record.h"
#include "platform/platform.h"
#include "term/output.h"

BulletinEntry bulletin_table[MAX_BULLETINS];
bool bulletins_loaded;
BulletinView bulletin_view;
bool any_new_bulletins;

namespace {

constexpr const char* kListFile = "KESPBULL.DAT";
constexpr size_t kFileBytes = static_cast<size_t>(MAX_BULLETINS) * BULLETIN_ENTRY_SIZE;
// A save on another node may rename a new list in while this one waits;
// the lock is then taken again on the new file, this often at most.
constexpr int kLockTries = 5;

// Field offsets inside a record.
constexpr size_t kTitleAt = 0, kPathAt = 61, kDateAt = 142, kRequiredAt = 151;
constexpr size_t kStampAt = 152, kMinSlAt = 156, kMaxSlAt = 157, kArMaskAt = 158;

// The list as this node last read or wrote it: a save that finds other
// bytes on disk knows that another node saved in between.
struct KnownList {
    bool known;
    long length;
    unsigned char image[kFileBytes];
};
KnownList known_list;

bool valid_slot(int slot) { return slot >= 0 && slot < MAX_BULLETINS; }

// A text field taken whole.  In a used slot its last byte always ends the
// text; an unused slot keeps its old bytes as they were, to be written
// back unchanged, and nothing reads them as text.
void take_text(const unsigned char* from, char* to, size_t width, bool used) {
    std::memcpy(to, from, width);
    if (used) to[width - 1] = '\0';
}

void encode_table(unsigned char* image) {
    for (int s = 0; s < MAX_BULLETINS; ++s) encode_bulletin(bulletin_table[s], image + s * BULLETIN_ENTRY_SIZE);
}

void remember(const unsigned char* image, long length) {
    known_list.known = true;
    known_list.length = length;
    std::memcpy(known_list.image, image, kFileBytes);
}

// The list, locked shared to read or exclusive to save.
int open_locked(bool exclusive, bool* locked) { return open_current_locked(kListFile, exclusive, kLockTries, locked); }

// Reads the first 40 records into image (zero beyond the file's end).
// The bytes read, or -1 on a read error.
long read_image(int h, unsigned char* image) {
    std::memset(image, 0, kFileBytes);
    size_t got = 0;
    while (got < kFileBytes) {
        long r = platform.file_read(h, image + got, kFileBytes - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

// Whether the open list differs from the one this node knows.
bool changed_on_disk(int h) {
    static unsigned char image[kFileBytes];
    if (!known_list.known) return false;
    const long length = platform.file_length(h);
    // A list that cannot be read now is not taken for another node's save.
    if (length < 0 || read_image(h, image) < 0) return false;
    return length != known_list.length || std::memcmp(image, known_list.image, kFileBytes) != 0;
}

// Writes the table to a new file of its own, flushed to the disk, and
// renames it over the list, so the old list stays whole until the new one
// is complete and no other node's save can touch it.  0, or -1.
int write_list_file() {
    static unsigned char image[kFileBytes];
    encode_table(image);
    char temp[512];
    int h = platform.file_create_unique(kListFile, temp, sizeof temp);
    if (h < 0) return -1;
    bool ok = platform.file_write(h, image, kFileBytes) == static_cast<long>(kFileBytes);
    if (ok && platform.file_sync(h) != 0) ok = false;
    // Renamed while still open: until then its lock tells any other save
    // that it is no killed save's left-over.
    if (ok && platform.file_rename(temp, kListFile) == 0) {
        platform.file_close(h);
        remember(image, static_cast<long>(kFileBytes));
        return 0;
    }
    platform.file_close(h);
    platform.file_remove(temp);
    return -1;
}

// A list that is there but cannot be read is neither read nor replaced:
// the caller sees what a failed open and a failed create would show.
void report_unusable_list() {
    door_println("Couldn't open KESPBULL.DAT\r\nCreating file.");
    door_println("Couldn't create KESPBULL.DAT.");
}

// Reads up to 40 records; missing bytes of a short last record read as 0.
LoadResult read_list_file(int h, bool locked) {
    static unsigned char image[kFileBytes];
    const long got = read_image(h, image);
    const long length = platform.file_length(h);
    close_locked(h, locked);
    if (got < 0) {
        // Half a list must not become the list a later save writes back.
        reset_bulletin_list();
        return load_result(LOAD_UNREADABLE, kListFile);
    }
    for (int s = 0; s < MAX_BULLETINS; ++s) decode_bulletin(image + s * BULLETIN_ENTRY_SIZE, &bulletin_table[s]);
    remember(image, length);
    bulletins_loaded = true;
    return load_result(LOAD_OK, kListFile, length);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The standard text-to-integer reading, also telling whether digits came.
long leading_number(const char* s, bool* had_digits) {
    while (is_blank(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = (*s++ == '-');
    long v = 0;
    *had_digits = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        *had_digits = true;
        if (v < 100000000L) v = v * 10 + (*s - '0');
    }
    return negative ? -v : v;
}

struct DateParts {
    long year, month, day;
};

// A year written out whole (mm/dd/yyyy): exactly four digits after the
// second slash.  Only those make a date longer than its eight characters.
bool four_digit_year(const char* text) {
    size_t n = 0;
    while (n < 6 && text[n]) ++n;
    if (n < 6) return false;
    for (int i = 6; i < 10; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return text[10] < '0' || text[10] > '9';
}

// mm/dd/yy as the sortable (year, month, day); a two-digit year in the
// 00-79 / 80-99 window, so dates from 2000 on sort after the 1990s, and a
// four-digit year as itself (01/03/2027 is 2027, not 2020).
DateParts date_parts(const char* text) {
    const bool whole_year = four_digit_year(text);
    char copy[11];
    std::strncpy(copy, text, whole_year ? 10 : 8);
    copy[whole_year ? 10 : 8] = '\0';
    size_t len = std::strlen(copy);
    bool digits = false, year_digits = false;
    DateParts d{};
    d.month = leading_number(copy, &digits);
    d.day = len > 3 ? leading_number(copy + 3, &digits) : 0;
    d.year = len > 6 ? leading_number(copy + 6, &year_digits) : 0;
    if (whole_year) return d;
    if (year_digits && d.year >= 0 && d.year <= 79)
        d.year += 2000;
    else if (year_digits && d.year >= 80 && d.year <= 99)
        d.year += 1900;
    return d;
}

int order(long a, long b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

void decode_bulletin(const unsigned char* record, BulletinEntry* out) {
    const bool used = record[kTitleAt] != 0;
    take_text(record + kTitleAt, out->title, sizeof out->title, used);
    take_text(record + kPathAt, out->path, sizeof out->path, used);
    take_text(record + kDateAt, out->date_text, sizeof out->date_text, used);
    out->required = record[kRequiredAt];
    out->stamp = 0;
    for (int i = 0; i < 4; ++i) out->stamp |= static_cast<uint32_t>(record[kStampAt + i]) << (8 * i);
    out->min_sl = record[kMinSlAt];
    out->max_sl = record[kMaxSlAt];
    out->ar_mask = get_le16(record + kArMaskAt);
}

void encode_bulletin(const BulletinEntry& e, unsigned char* record) {
    std::memcpy(record + kTitleAt, e.title, sizeof e.title);
    std::memcpy(record + kPathAt, e.path, sizeof e.path);
    std::memcpy(record + kDateAt, e.date_text, sizeof e.date_text);
    record[kRequiredAt] = e.required;
    for (int i = 0; i < 4; ++i) record[kStampAt + i] = static_cast<unsigned char>(e.stamp >> (8 * i));
    record[kMinSlAt] = e.min_sl;
    record[kMaxSlAt] = e.max_sl;
    record[kArMaskAt] = static_cast<unsigned char>(e.ar_mask);
    record[kArMaskAt + 1] = static_cast<unsigned char>(e.ar_mask >> 8);
}

LoadResult read_bulletin_list() {
    bool locked = false;
    int h = open_locked(false, &locked);
    if (h >= 0) return read_list_file(h, locked);
    return load_result(platform.file_exists(kListFile) ? LOAD_UNREADABLE : LOAD_MISSING, kListFile);
}

int load_bulletin_list() {
    const LoadResult list = read_bulletin_list();
    if (load_ok(list)) return 0;
    if (list.status == LOAD_UNREADABLE) {
        // There is a list, only not readable now: never replace it.
        report_unusable_list();
        return 1;
    }
    door_println("Couldn't open KESPBULL.DAT\r\nCreating file.");
    if (write_list_file() != 0) {
        door_println("Couldn't create KESPBULL.DAT.");
        return 1;
    }
    // Not loaded yet: the next load request reads the new file.
    return 0;
}

void save_bulletin_list() {
    bool locked = false;
    const int h = open_locked(true, &locked);
    // A new list beside the file that no save holds is one a killed save
    // left behind; looked for only under the lock, when no other save of
    // ours is about to make one.
    if (h >= 0 && locked) platform.file_remove_unique(kListFile);
    if (h >= 0 && changed_on_disk(h))
        door_println("KESPBULL.DAT was changed on another node; saving your list over it.");
    const int written = write_list_file();
    if (h >= 0) close_locked(h, locked);
    if (written != 0) {
        door_println("Couldn't create KESPBULL.DAT");
        return;
    }
    door_println("%sBulletin data saved.", color(0x4F));
}

bool bulletin_used(int slot) { return valid_slot(slot) && bulletin_table[slot].title[0] != '\0'; }

bool bulletin_accessible(int slot) {
    if (!valid_slot(slot)) return false;
    const BulletinEntry& e = bulletin_table[slot];
    unsigned level = user_u8(caller_record, USER_SECURITY_LEVEL);
    unsigned ar = user_u16(caller_record, USER_AR_FLAGS);
    if (e.min_sl <= level && level <= e.max_sl) return true;
    return e.ar_mask != 0 && (e.ar_mask & ar) != 0;
}

uint32_t bulletin_file_time(int slot) {
    if (!event_config.check_file_dates || !bulletin_used(slot)) return 0;
    int h = platform.file_open(bulletin_table[slot].path, FILE_READ);
    if (h < 0) return 0;
    int64_t t = platform.file_mtime(h);
    platform.file_close(h);
    return t < 0 ? 0 : static_cast<uint32_t>(t);
}

bool bulletin_is_new(int slot) {
    if (!valid_slot(slot)) return false;
    uint32_t visit = last_visit.visit_time;
    if (bulletin_file_time(slot) > visit) return true;
    if (bulletin_table[slot].stamp > visit) return true;
    char last_on[10];
    user_text(caller_record, USER_LAST_ON_DATE, last_on);
    return std::strcmp(last_on, "Never.") == 0;
}

bool scan_bulletins() {
    any_new_bulletins = false;
    std::memset(bulletin_view.slots, NO_SLOT, sizeof bulletin_view.slots);
    std::memset(bulletin_view.must_read, 0, sizeof bulletin_view.must_read);
    std::memset(bulletin_view.read, 0, sizeof bulletin_view.read);
    bool any_used = false;
    int n = 0;
    for (int s = 0; s < MAX_BULLETINS; ++s) {
        if (!bulletin_used(s)) continue;
        any_used = true;
        if (!bulletin_accessible(s)) continue;
        bulletin_view.slots[n] = static_cast<uint8_t>(s);
        if (bulletin_is_new(s)) {
            any_new_bulletins = true;
            if (bulletin_table[s].required) bulletin_view.must_read[n] = 1;
        }
        ++n;
    }
    return any_used;
}

int bulletin_view_length() {
    int n = 0;
    while (n < MAX_BULLETINS && bulletin_view.slots[n] != NO_SLOT) ++n;
    return n;
}

int compare_dates(const char* a, const char* b) {
    if (std::strcmp(a, b) == 0) return 0;
    DateParts da = date_parts(a), db = date_parts(b);
    if (int c = order(da.year, db.year)) return c;
    if (int c = order(da.month, db.month)) return c;
    return order(da.day, db.day);
}

int answer_number(const char* text) {
    bool digits = false;
    long v = leading_number(text, &digits);
    return static_cast<int>(v < 0 ? -v : v);
}

void reset_bulletin_list() {
    std::memset(bulletin_table, 0, sizeof bulletin_table);
    bulletins_loaded = false;
    std::memset(&bulletin_view, 0, sizeof bulletin_view);
    std::memset(bulletin_view.slots, NO_SLOT, sizeof bulletin_view.slots);
    any_new_bulletins = false;
    known_list.known = false;
}
