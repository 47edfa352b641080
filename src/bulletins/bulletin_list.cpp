// The bulletin list: its 40-slot table in memory, the access and
// new/updated rules, and the scan that builds the caller's view.  The file
// itself is board/bulletin_file's; a save tells the sysop when another
// node's save came in since this node last read or wrote the list.
// Every text taken from the file ends inside its field.
#include "bulletins/bulletin_list.h"

#include <cstring>

#include "board/bulletin_file.h"
#include "board/bytes.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "board/last_visit.h"
#include "board/user_record.h"
#include "term/output.h"

BulletinEntry bulletin_table[MAX_BULLETINS];
bool bulletins_loaded;
BulletinView bulletin_view;
bool any_new_bulletins;

namespace {

// Field offsets inside a record.
constexpr size_t TITLE_AT = 0, PATH_AT = 61, DATE_AT = 142, REQUIRED_AT = 151;
constexpr size_t STAMP_AT = 152, MIN_SL_AT = 156, MAX_SL_AT = 157, AR_MASK_AT = 158;

bool valid_slot(int slot) { return slot >= 0 && slot < MAX_BULLETINS; }

// A text field taken whole.  In a used slot its last byte always ends the
// text; an unused slot keeps its old bytes as they were, to be written
// back unchanged, and nothing reads them as text.
void take_text(const unsigned char* from, char* to, size_t width, bool used) {
    std::memcpy(to, from, width);
    if (used) to[width - 1] = '\0';
}

// The table as the file's bytes.
const unsigned char* table_image() {
    static unsigned char image[BULLETIN_FILE_BYTES];
    for (int s = 0; s < MAX_BULLETINS; ++s) encode_bulletin(bulletin_table[s], image + s * BULLETIN_ENTRY_SIZE);
    return image;
}

// A list that is there but cannot be read is neither read nor replaced:
// the caller sees what a failed open and a failed create would show.
void report_unusable_list() {
    door_println("Couldn't open KESPBULL.DAT\r\nCreating file.");
    door_println("Couldn't create KESPBULL.DAT.");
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
    const bool used = record[TITLE_AT] != 0;
    take_text(record + TITLE_AT, out->title, sizeof out->title, used);
    take_text(record + PATH_AT, out->path, sizeof out->path, used);
    take_text(record + DATE_AT, out->date_text, sizeof out->date_text, used);
    out->required = record[REQUIRED_AT];
    out->stamp = 0;
    for (int i = 0; i < 4; ++i) out->stamp |= static_cast<uint32_t>(record[STAMP_AT + i]) << (8 * i);
    out->min_sl = record[MIN_SL_AT];
    out->max_sl = record[MAX_SL_AT];
    out->ar_mask = get_le16(record + AR_MASK_AT);
}

void encode_bulletin(const BulletinEntry& e, unsigned char* record) {
    std::memcpy(record + TITLE_AT, e.title, sizeof e.title);
    std::memcpy(record + PATH_AT, e.path, sizeof e.path);
    std::memcpy(record + DATE_AT, e.date_text, sizeof e.date_text);
    record[REQUIRED_AT] = e.required;
    for (int i = 0; i < 4; ++i) record[STAMP_AT + i] = static_cast<unsigned char>(e.stamp >> (8 * i));
    record[MIN_SL_AT] = e.min_sl;
    record[MAX_SL_AT] = e.max_sl;
    record[AR_MASK_AT] = static_cast<unsigned char>(e.ar_mask);
    record[AR_MASK_AT + 1] = static_cast<unsigned char>(e.ar_mask >> 8);
}

LoadResult read_bulletin_list() {
    static unsigned char image[BULLETIN_FILE_BYTES];
    const LoadResult r = read_bulletin_file(image);
    if (r.status == LOAD_UNREADABLE) reset_bulletin_list();
    if (!load_ok(r)) return r;
    for (int s = 0; s < MAX_BULLETINS; ++s) decode_bulletin(image + s * BULLETIN_ENTRY_SIZE, &bulletin_table[s]);
    bulletins_loaded = true;
    return r;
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
    if (!save_bulletin_file(table_image()).saved) {
        door_println("Couldn't create KESPBULL.DAT.");
        return 1;
    }
    // Not loaded yet: the next load request reads the new file.
    return 0;
}

void save_bulletin_list() {
    const BulletinFileSave saved = save_bulletin_file(table_image());
    if (saved.changed_elsewhere) door_println("KESPBULL.DAT was changed on another node; saving your list over it.");
    if (!saved.saved) {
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
    return bulletin_text_time(bulletin_table[slot].path);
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
    forget_bulletin_file();
}
