// The bulletin list: the 40-slot table kept in KESPBULL.DAT, and the
// caller's view of it (which bulletins the caller may read, which of those
// are new or updated since the last visit, which are required reading).
#pragma once

#include <cstdint>

#include "board/bulletin_file.h"
#include "board/load_result.h"

constexpr int MAX_BULLETINS = BULLETIN_FILE_SLOTS;
constexpr int BULLETIN_ENTRY_SIZE = BULLETIN_RECORD_BYTES;  // bytes of one record on disk
constexpr uint8_t NO_SLOT = 99;           // a view position holding no slot

// One slot.  The texts keep every byte of their fields, so an unused
// record is written back as it was read; in a used slot they always end
// inside their fields (a title is at most 60 characters, and so on).
struct BulletinEntry {
    char title[61];  // empty: the slot is unused
    char path[81];
    char date_text[9];  // mm/dd/yy, shown only
    uint8_t required;
    uint32_t stamp;  // created, or date_text last changed
    uint8_t min_sl;
    uint8_t max_sl;
    uint16_t ar_mask;  // bit n: AR letter 'A' + n
};

// What the present caller may read, rebuilt by every scan.
struct BulletinView {
    uint8_t slots[MAX_BULLETINS];      // readable slot indexes, then NO_SLOT
    uint8_t must_read[MAX_BULLETINS];  // required and new, not yet read
    uint8_t read[MAX_BULLETINS];       // opened in the reader since the scan
};

extern BulletinEntry bulletin_table[MAX_BULLETINS];
extern bool bulletins_loaded;
extern BulletinView bulletin_view;
extern bool any_new_bulletins;

// The table from the file, changing nothing: LOAD_MISSING when there is no
// list, LOAD_UNREADABLE when there is one that cannot be read (the table
// is then empty); found holds the file's bytes.
LoadResult read_bulletin_list();
// The call's load: 0 when the table holds the file (or a new empty file was
// made), 1 when the list can be neither read nor created (said on screen).
int load_bulletin_list();
// Writes all 40 slots; reports the outcome on screen.
void save_bulletin_list();

bool bulletin_used(int slot);
bool bulletin_accessible(int slot);
uint32_t bulletin_file_time(int slot);
bool bulletin_is_new(int slot);
// Rebuilds bulletin_view and any_new_bulletins; true when a slot is in use.
bool scan_bulletins();
// The number of positions in the view.
int bulletin_view_length();

// -1, 0 or 1 as the mm/dd/yy date at the start of a is earlier than, the
// same as, or later than that of b.  Two-digit years 00-79 are 2000-2079,
// 80-99 are 1980-1999; a date without a year ("Never.") is the earliest.
int compare_dates(const char* a, const char* b);

// The number an answer names: the decimal digits at its start after blanks
// and a sign, the sign dropped; 0 when there are none.
int answer_number(const char* text);

// Record bytes <-> slot (exposed for the tests and the fuzzer).
void decode_bulletin(const unsigned char* record, BulletinEntry* out);
void encode_bulletin(const BulletinEntry& entry, unsigned char* record);

void reset_bulletin_list();
