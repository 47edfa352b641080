// The system news and the bulletin reader, and the two places they run:
// the logon block and the main menu's R entry.
//
// News sections start at a line beginning with '~' followed by the
// section's date; at logon a section shows when the file changed since the
// caller's last visit and the section is dated from the caller's last-on
// day.  The reader lets the caller go only once every new required
// bulletin in the list has been opened.
#include "bulletins/reader.h"

#include <cstring>

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/last_visit.h"
#include "board/user_record.h"
#include "bulletins/bulletin_list.h"
#include "term/display.h"
#include "term/format.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/sysop_log.h"
#include "term/text_file.h"
#include "term/time_left.h"

namespace {

// A read of at most 254 characters; centring pads a line to at most 255,
// then show_line may add CR LF, then the terminator.
constexpr int LINE_READ = 255;
constexpr int LINE_ROOM = 255 + 2 + 1;

bool read_news_line(TextFile* f, char* line) { return text_gets(f, line, LINE_READ); }

void show_news_line(char* line, int& abort_flag) {
    if (line[0] == 0x02) center_text(line);
    show_line(line, abort_flag);
}

// Shows one section from its header line (already without its '~') up to
// the next section; the abort flag is left set when the caller quit.
void show_section(TextFile* f, char* line, bool* more, int& abort_flag, bool* shown_any) {
    set_color(4);
    while (*more && line[0] != '~' && !abort_flag && !call_ended) {
        *shown_any = true;
        show_news_line(line, abort_flag);
        *more = read_news_line(f, line);
    }
    door_newline();
    // The answer decides alone: Continue also takes back an abort typed
    // during the section.
    continue_or_quit(abort_flag);
}

// The legend and the list; returns true when no listed bulletin is still
// required reading.
bool list_view(int n) {
    door_println("%s'%s*%s'%s Denotes new/updated bulletin.  %s'%sR%s'%s Denotes a required reading bulletin.",
                 color(0x02), color(0x0F), color(0x02), color(0x0B), color(0x02), color(0x0F), color(0x02),
                 color(0x0B));
    bool all_read = true;
    for (int p = 0; p < n && !call_over(); ++p) {
        const BulletinEntry& e = bulletin_table[bulletin_view.slots[p]];
        char mark = (bulletin_is_new(bulletin_view.slots[p]) && !bulletin_view.read[p]) ? '*' : ' ';
        char flag = bulletin_view.must_read[p] ? 'R' : ' ';
        if (bulletin_view.must_read[p]) all_read = false;
        if (n < 21) {
            door_println("%s%c %c%s[%s%2d%s]%s %-8.8s%s %-60.60s ", color(0x0F), mark, flag, color(0x02),
                         color(0x0F), p + 1, color(0x02), color(0x04), e.date_text, color(0x0A), e.title);
        } else if (p % 2 == 0) {
            door_printf("%s[%s%2d%s]%s %-20.20s %s%-9s %s%c %c", color(0x02), color(0x0F), p + 1, color(0x02),
                        color(0x0A), e.title, color(0x04), e.date_text, color(0x0F), mark, flag);
        } else {
            door_println(" %s[%s%2d%s]%s %-20.20s %s%-9s %s%c %c", color(0x02), color(0x0F), p + 1, color(0x02),
                         color(0x0A), e.title, color(0x04), e.date_text, color(0x0F), mark, flag);
        }
    }
    return all_read;
}

void open_bulletin(int p) {
    clear_screen();
    bulletin_view.read[p] = 1;
    const char* path = bulletin_table[bulletin_view.slots[p]].path;
    if (bulletin_view.must_read[p]) {
        show_file(path);
        bulletin_view.must_read[p] = 0;
    } else {
        show_text_file(path);
    }
}

void tell_required(int n) {
    door_newline();
    door_println("%s%s requires you read to the following bulletin(s):", color(0x0D), name_case(call_info.sysop_name));
    bool first = true;
    for (int p = 0; p < n; ++p) {
        if (!bulletin_view.must_read[p]) continue;
        if (first)
            door_printf("%s%d", color(0x0F), p + 1);
        else
            door_printf("%s, %s%d", color(0x02), color(0x0F), p + 1);
        first = false;
    }
    door_newline();
    door_newline();
}

}  // namespace

void show_system_news(bool show_all) {
    static TextFile f;
    if (!text_open(&f, event_config.news_path)) return;
    door_println("%s%s System News", color(0x4F), call_info.bbs_name);
    int64_t news_time = text_file_time(&f);
    if (news_time < 0) {
        sysop_console_note("Unable to get file time: the file's time cannot be read\n");
        text_close(&f);
        return;
    }
    const bool changed = last_visit.visit_time < static_cast<uint32_t>(news_time);
    door_newline();
    char last_on[10];
    last_visit_date(last_on);

    char line[LINE_ROOM];
    bool more = read_news_line(&f, line);
    bool shown_any = false;
    int abort_flag = 0;
    while (more && !call_ended && !abort_flag && (changed || show_all)) {
        if (line[0] == '~') {
            delete_chars(line, 0, 1);
            int order = compare_dates(line, last_on);
            if (order == 1 || (changed && order == 0) || show_all) {
                show_section(&f, line, &more, abort_flag, &shown_any);
            }
        }
        // Lines before the first section and those of a section not shown;
        // the reads themselves stop once the caller is gone, however long
        // the file runs without a section.
        if (more && line[0] != '~' && !abort_flag) more = read_news_line(&f, line);
    }
    text_close(&f);
    if (!shown_any) {
        door_println("%sNo new system news since your last visit.", color(0x0D));
        door_newline();
    }
}

void read_bulletins() {
    if (call_ended) return;
    if (!bulletins_loaded && load_bulletin_list() == 1) return;
    if (!scan_bulletins()) return;
    const int n = bulletin_view_length();
    if (n == 0) {
        sysop_log("   \x03" "1KESP\x03" "2: user SL too low to view any bulletins");
        return;
    }
    sysop_log("   \x03" "1KESP\x03" "2: \x03" "5viewed Bulletins");
    char answer[3];
    for (;;) {
        const bool all_read = list_view(n);
        door_newline();
        check_time_left();
        door_printf("%sView which bulletin %s(Q=Quit)%s? ", color(0x0B), color(0x0F), color(0x0B));
        input_line(answer, 2, true, true);
        const int k = answer_number(answer);
        if (k >= 1 && k <= n) open_bulletin(k - 1);
        if (k == 0 && !all_read) {
            tell_required(n);
            answer[0] = '\0';  // a Q does not let the caller out here
        }
        if (call_ended || std::strchr(answer, 'Q')) break;
    }
    door_newline();
}

void show_new_since_last_visit() {
    show_system_news(false);
    load_bulletin_list();
    scan_bulletins();
    if (any_new_bulletins)
        read_bulletins();
    else
        door_println("%sNo new, or updated bulletins since last visit.", color(0x0D));
}

bool bulletin_reader_offered() { return event_config.bulletins_enabled && scan_bulletins(); }

void read_news_and_bulletins() {
    show_system_news(true);
    read_bulletins();
}
