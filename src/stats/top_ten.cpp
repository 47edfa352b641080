// Top ten: four pages, each pairing two categories of the pass's tables.
// The screen only reads user_tally; a second visit shows the same tables
// without a new pass.
#include "stats/top_ten.h"

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_text.h"
#include "stats/tally.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/sysop_log.h"

namespace {

constexpr uint8_t NOTE = 0x09;
constexpr uint8_t HEADING = 0x02;
constexpr uint8_t LABEL_COLOR = 0x0B;
constexpr uint8_t VALUE_COLOR = 0x0A;

struct TopTenPage {
    const char* header;  // right-aligns both headings in its field widths
    const char* left;
    const char* right;
    int left_category;
};

const TopTenPage PAGES[] = {
    {"%s%28s%39s", "Top Ten Posters", "Top Ten E-Mailers", 0},
    {"%s%28s%42s", "Top Ten Callers", "Top Ten Time Online", 2},
    {"%s%32s%38s", "Top Ten Uploaders (Files)", "Top Ten Uploaders (KB)", 4},
    {"%s%34s%38s", "Top Ten Downloaders (Files)", "Top Ten Downloaders (KB)", 6},
};

// Who the tables leave out, when anyone is.
void show_note() {
    if (event_config.top_ten_show_sysop) return;
    if (event_config.top_ten_show_sl255)
        door_println("%s%s not included in listing.", color(NOTE), call_info.sysop_name);
    else
        door_println("%s%s not included in listing, nor are any other SL 255 holders.", color(NOTE),
                     call_info.sysop_name);
}

void show_place(int left, int right, int place) {
    const UserTally& t = user_tally;
    char left_name[LABEL_SIZE], right_name[LABEL_SIZE];
    printable_text(t.top_names[left][place].text, LABEL_SIZE - 1, left_name);
    printable_text(t.top_names[right][place].text, LABEL_SIZE - 1, right_name);
    door_println("%s%-31s %s%7.0f %s%-31s %s%7.0f", color(LABEL_COLOR), left_name, color(VALUE_COLOR),
                 static_cast<double>(t.top_values[left][place]), color(LABEL_COLOR), right_name, color(VALUE_COLOR),
                 static_cast<double>(t.top_values[right][place]));
}

// One page; an aborted page still ends with its pause.
void show_page(const TopTenPage& page, int& abort_flag) {
    door_println(page.header, color(HEADING), page.left, page.right);
    door_newline();
    for (int place = 0; place < TOP_PLACES && !abort_flag && !call_over(); ++place) {
        show_place(page.left_category, page.left_category + 1, place);
        confirm_abort(abort_flag);
    }
    door_newline();
    pause_prompt();
    door_newline();
    door_newline();
}

}  // namespace

LoadResult show_top_ten() {
    const LoadResult tallied = user_tally_ready();
    if (!load_ok(tallied)) return tallied;
    sysop_log("   \x03" "1KESP\x03" "2: \x03" "5viewed Top Ten Statistics");
    show_note();
    int abort_flag = 0;
    for (const TopTenPage& page : PAGES) {
        if (abort_flag || call_ended) break;
        show_page(page, abort_flag);
    }
    return load_result(LOAD_OK, "");
}

bool top_ten_offered() { return event_config.top_ten_enabled != 0; }
