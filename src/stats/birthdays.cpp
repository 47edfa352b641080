// Birthday watch: three columns (tomorrow, today, yesterday) of the labels
// the pass kept.  A column holds its first BIRTHDAY_ROWS users; when the
// pass found more, a last row says how many more, so nobody is lost
// without a word.  No input, no pause.
#include "stats/birthdays.h"

#include <cstdio>

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_text.h"
#include "stats/tally.h"
#include "term/output.h"
#include "term/sysop_log.h"

namespace {

constexpr uint8_t HEADING = 0x02;
constexpr uint8_t LABEL_COLOR = 0x0B;

int kept(const BirthdayColumn& c) { return c.found < BIRTHDAY_ROWS ? c.found : BIRTHDAY_ROWS; }

int rows_in_use() {
    const UserTally& t = user_tally;
    int rows = kept(t.birthdays_tomorrow);
    if (kept(t.birthdays_today) > rows) rows = kept(t.birthdays_today);
    if (kept(t.birthdays_yesterday) > rows) rows = kept(t.birthdays_yesterday);
    return rows;
}

bool any_beyond_rows() {
    const UserTally& t = user_tally;
    return t.birthdays_tomorrow.found > BIRTHDAY_ROWS || t.birthdays_today.found > BIRTHDAY_ROWS ||
           t.birthdays_yesterday.found > BIRTHDAY_ROWS;
}

// The text of a column's cell in a row: a label (made printable in
// text, LABEL_SIZE bytes), the count of the users beyond the kept rows
// (row BIRTHDAY_ROWS), or nothing.
const char* cell(const BirthdayColumn& c, int row, char* text, size_t text_size) {
    if (row < kept(c)) {
        printable_text(c.label[row].text, LABEL_SIZE - 1, text);
        return text;
    }
    if (row == BIRTHDAY_ROWS && c.found > BIRTHDAY_ROWS) {
        std::snprintf(text, text_size, "...and %u more", static_cast<unsigned>(c.found - BIRTHDAY_ROWS));
        return text;
    }
    return nullptr;
}

void show_row(int row) {
    const UserTally& t = user_tally;
    char more[LABEL_SIZE];
    const char* text = cell(t.birthdays_tomorrow, row, more, sizeof more);
    if (text)
        door_printf("%s%-27.27s", color(LABEL_COLOR), text);
    else
        door_printf("%27s", "");
    text = cell(t.birthdays_today, row, more, sizeof more);
    if (text)
        door_printf("%s%-27.27s", color(LABEL_COLOR), text);
    else
        door_printf("%27s", "");
    text = cell(t.birthdays_yesterday, row, more, sizeof more);
    if (text)
        door_println("%s%-25.25s", color(LABEL_COLOR), text);
    else
        door_newline();
}

}  // namespace

LoadResult show_birthday_watch() {
    const LoadResult tallied = user_tally_ready();
    if (!load_ok(tallied)) return tallied;
    sysop_log("   \x03" "1KESP\x03" "2: \x03" "5viewed Users Birthdays");
    door_println("%s%-27s%-27s%-25s", color(HEADING), "Tomorrow", "Today", "Yesterday");
    int rows = rows_in_use();
    for (int row = 0; row < rows && !call_over(); ++row) show_row(row);
    if (any_beyond_rows()) show_row(BIRTHDAY_ROWS);
    return load_result(LOAD_OK, "");
}

bool birthday_watch_offered() { return event_config.birthdays_enabled != 0; }
