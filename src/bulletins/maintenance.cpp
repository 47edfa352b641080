// Bulletin maintenance for the sysop: the menu, the seven-field edit
// screen, and delete, insert, modify and the slot list, all working on the
// bulletin table in place.  The edit screen saves once on the way out when
// a field changed; delete saves at once; insert's moves wait for that save.
#include "bulletins/maintenance.h"

#include <cstdio>
#include <cstring>

#include "board/call_info.h"
#include "board/event_config.h"
#include "bulletins/bulletin_list.h"
#include "term/clock.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/sysop_log.h"
#include "term/time_left.h"

namespace {

// Lies outside the slot indexes 0..39, so edit_bulletin can take it in place of a slot. The lookup
// happens there, which lets insert_bulletin move its entries first.
constexpr int FIRST_UNUSED = 99;

int first_unused_slot() {
    for (int s = 0; s < MAX_BULLETINS; ++s)
        if (!bulletin_used(s)) return s;
    return -1;
}

// Searches from the top because the table may have gaps: a delete closes up only the run of
// entries right behind it, so a count of used slots would not give this index.
int last_used_slot() {
    for (int s = MAX_BULLETINS - 1; s >= 0; --s)
        if (bulletin_used(s)) return s;
    return -1;
}

// A text into its field, cut to fit and zero-filled behind.
template <size_t N>
void store_text(char (&field)[N], const char* text) {
    size_t len = std::strlen(text);
    if (len > N - 1) len = N - 1;
    // Clears the whole field first, since an entry keeps every byte of it and the tail of a longer
    // old text would otherwise stay behind the new one. The text must therefore not point into the
    // field itself.
    std::memset(field, 0, N);
    std::memcpy(field, text, len);
}

// Leaves the title alone, so the slot still counts as unused until field 1 is stored; opening it
// again before then sets these defaults anew.
void give_defaults(BulletinEntry& e) {
    std::memset(e.path, 0, sizeof e.path);
    LocalTime t = clock_local_now();
    // Two digits of the year, so dates from 2000 on keep the mm/dd/yy form.
    auto two_digits = [](int v) { return static_cast<unsigned>(v) % 100u; };
    // Month and day go through the % 100 too, which holds the text to eight characters; with the
    // terminator it fills the nine bytes of date_text exactly.
    std::snprintf(e.date_text, sizeof e.date_text, "%02u/%02u/%02u", two_digits(t.month), two_digits(t.day),
                  two_digits(t.year));
    e.stamp = static_cast<uint32_t>(clock_now());
    e.required = 0;
    e.min_sl = 0;
    e.max_sl = 255;
    e.ar_mask = 0;
}

void ar_letter(uint16_t mask, char* out) {
    out[0] = '\0';
    // Takes the highest bit and stops, so one letter stands for the whole mask: 0x0005 (A and C)
    // shows as C, and 0 as an empty text.
    for (int bit = 15; bit >= 0; --bit) {
        if (mask & (1u << bit)) {
            out[0] = static_cast<char>('A' + bit);
            out[1] = '\0';
            return;
        }
    }
}

// The format must hold six %s, five for the colours and the last for the value.
void field_line(const char* format, const char* value) {
    door_println(format, color(0x02), color(0x0F), color(0x02), color(0x0A), color(0x0B), value);
}

void show_entry(int slot) {
    const BulletinEntry& e = bulletin_table[slot];
    // Three digits and the terminator: room for 255, the largest value a level byte holds.
    char ar[2], min_sl[4], max_sl[4];
    ar_letter(e.ar_mask, ar);
    std::snprintf(min_sl, sizeof min_sl, "%d", e.min_sl);
    std::snprintf(max_sl, sizeof max_sl, "%d", e.max_sl);
    door_newline();
    door_println("%sBulletin #%2d", color(0x02), slot + 1);
    door_newline();
    field_line("%s[%s1%s]%s Bulletin Title: %s%s", e.title);
    field_line("%s[%s2%s]%s Bulletin Path : %s%s", e.path);
    field_line("%s[%s3%s]%s Bulletin Date : %s%s", e.date_text);
    // Only a stored 1 reads as Yes; another value from the file shows as No and stays as it is
    // until field 4 is answered.
    field_line("%s[%s4%s]%s Required Read : %s%s", e.required == 1 ? "Yes" : "No");
    field_line("%s[%s5%s]%s Read Min. SL  : %s%s", min_sl);
    field_line("%s[%s6%s]%s Read Max. SL  : %s%s", max_sl);
    field_line("%s[%s7%s]%s Read AR       : %s%s", ar);
    door_newline();
}

void field_prompt(const char* format) { door_printf(format, color(0x0F), color(0x0A)); }

bool confirm(const char* answer) {
    door_printf("%s%s? ", color(0x0B), answer);
    return yes_no();
}

// Fields 1 and 2: answers shorter than two characters change nothing.
template <size_t N>
bool edit_text(char (&field)[N], int width) {
    // Sized like the field, so width may be at most N - 1: 60 for the 61-byte title, 80 for the
    // 81-byte path.
    char answer[N];
    draw_input_field(width);
    input_line(answer, width, false, true);
    // A title therefore cannot be emptied from this screen; freeing a slot is left to
    // delete_bulletin.
    if (std::strlen(answer) < 2 || !confirm(answer)) return false;
    store_text(field, answer);
    return true;
}

bool edit_date(BulletinEntry& e) {
    char answer[9];
    for (;;) {
        field_prompt("%sBulletin date (mm/dd/yy)%s: ");
        draw_input_field(8);
        input_line(answer, 8, true, true);
        // Without the call_ended test, a short answer left by a call that is gone would keep this
        // prompt repeating.
        if (std::strlen(answer) == 8 || call_ended) break;
        door_newline();
        door_println("%sDate format: mm/dd/yy.  Example: 01/07/93", color(0x0D));
        door_newline();
    }
    if (!confirm(answer)) return false;
    store_text(e.date_text, answer);
    // The stamp takes the moment of the edit, not the date typed: entering 01/07/93 today puts
    // that in the text and the present time in the stamp.
    e.stamp = static_cast<uint32_t>(clock_now());
    return true;
}

// Unlike in the text fields, an empty answer counts here: answer_number makes it 0, which is
// stored once confirmed.
bool edit_level(const char* prompt, uint8_t* level) {
    char answer[4];
    field_prompt(prompt);
    draw_input_field(3);
    input_line(answer, 3, false, true);
    if (!confirm(answer)) return false;
    *level = static_cast<uint8_t>(answer_number(answer) & 0xFF);
    return true;
}

bool edit_ar(BulletinEntry& e) {
    field_prompt("%sUser AR required to read%s: ");
    draw_input_field(1);
    char key = get_one_of("ABCDEFGHIJKLMNOP ");
    // A call that ends here answers with a made-up key; store nothing.
    if (call_ended) return false;
    // Replaces the whole mask: C gives 1 << 2, which is 4, and a blank gives 0. The key list has
    // to stop at P, bit 15, the last one ar_mask has.
    e.ar_mask = key == ' ' ? 0 : static_cast<uint16_t>(1u << (key - 'A'));
    return true;
}

// True means a field was stored, even with the value it already had. Q reaches the default and
// reports false, so leaving the screen causes no save by itself.
bool edit_field(BulletinEntry& e, char choice) {
    switch (choice) {
        case '1':
            field_prompt("%sBulletin title%s: ");
            return edit_text(e.title, 60);
        case '2':
            door_println("%sBulletin path/filename%s: ", color(0x0F), color(0x0A));
            return edit_text(e.path, 80);
        case '3': return edit_date(e);
        case '4': {
            bool yes = ask_yes_no("Bulletin required reading? ");
            if (call_ended) return false;
            e.required = yes ? 1 : 0;
            return true;
        }
        case '5': return edit_level("%sMin. SL to read bulletin%s: ", &e.min_sl);
        case '6': return edit_level("%sMax. SL to read bulletin%s: ", &e.max_sl);
        case '7': return edit_ar(e);
        default: return false;
    }
}

// The slot number 1..40 the sysop names, or 0 when the operation ends.
int ask_slot_number(const char* prompt, bool blank_line_first) {
    char answer[4];
    int n = 0;
    for (;;) {
        if (blank_line_first) door_newline();
        check_time_left();
        door_printf(prompt, color(0x0B), color(0x0F), color(0x0B));
        input_line(answer, 3, true, true);
        door_newline();
        const bool help = std::strchr(answer, '?') != nullptr;
        if (help) list_bulletin_slots();
        n = answer_number(answer);
        // Has to come before the retry test, or an ended call would go on asking after a ? or a
        // 41.
        if (call_ended) break;
        const bool quit = std::strchr(answer, 'Q') != nullptr;
        if (help || (!quit && n > MAX_BULLETINS)) continue;
        break;
    }
    // Q wins over a number, so 4Q returns 0. The range is tested again because a call ending on 41
    // leaves the loop without a retry.
    if (std::strchr(answer, 'Q') || n > MAX_BULLETINS) return 0;
    return n;
}

void menu_line(const char* format) { door_println(format, color(0x02), color(0x0B), color(0x02), color(0x0A)); }

void show_menu() {
    door_newline();
    menu_line("%s[%sA%s]%sdd Bulletin Entry");
    menu_line("%s[%sD%s]%selete Bulletin Entry");
    menu_line("%s[%sI%s]%snsert New Bulletin Entry");
    menu_line("%s[%sL%s]%sist Bulletin Entries");
    menu_line("%s[%sM%s]%sodify Bulletin Entry");
    door_newline();
    menu_line("%s[%sQ%s]%suit");
    door_newline();
}

}  // namespace

void edit_bulletin(int slot) {
    if (slot == FIRST_UNUSED) slot = first_unused_slot();
    // With all 40 slots in use the lookup gives -1, and the screen ends here before the table is
    // indexed.
    if (slot < 0 || slot >= MAX_BULLETINS) return;
    // A reference into the table: each stored field takes effect at once, and Q does not undo it.
    BulletinEntry& e = bulletin_table[slot];
    if (!bulletin_used(slot)) give_defaults(e);
    bool changed = false;
    char choice = 0;
    while (choice != 'Q' && !call_ended) {
        show_entry(slot);
        door_printf("%sWhich area %s(Q=Quit)%s: ", color(0x0B), color(0x0F), color(0x0B));
        choice = get_one_of("1234567Q");
        if (edit_field(e, choice)) changed = true;
        door_newline();
    }
    // Also reached when the call ends during the edit, so fields stored by then are written.
    // Defaults alone do not count as a change.
    if (changed) save_bulletin_list();
}

void delete_bulletin() {
    const int n = ask_slot_number("%sWhich bulletin to delete %s(Q=QUIT)%s? ", false);
    if (n == 0) return;
    const int slot = n - 1;
    if (!bulletin_used(slot)) {
        door_println("%sThat bulletin slot unused.", color(0x0D));
        return;
    }
    door_printf("%sDelete %s%s%s? ", color(0x0B), color(0x0A), bulletin_table[slot].title, color(0x0B));
    if (!yes_no()) return;
    // The entries right behind it close the gap; later ones stay put.
    int emptied = slot;
    // With slots 0 to 4 and 7 used, deleting slot 1 moves 2, 3 and 4 down by one and leaves 4 to
    // be emptied; the unused slot 5 stops the loop, so 7 keeps its number.
    for (int s = slot + 1; s < MAX_BULLETINS && bulletin_used(s); ++s) {
        bulletin_table[s - 1] = bulletin_table[s];
        emptied = s;
    }
    // An empty title is all that marks a slot unused. If nothing moved, this is the deleted slot
    // itself.
    bulletin_table[emptied].title[0] = '\0';
    save_bulletin_list();
}

void insert_bulletin() {
    if (!bulletin_used(0)) {
        door_println("%sThere are no entries presently.  Creating a new entry.", color(0x0D));
        edit_bulletin(FIRST_UNUSED);
        return;
    }
    const int n = ask_slot_number("%sInsert bulletin where %s(Q=QUIT)%s? ", false);
    if (n == 0) return;
    // The shift below writes to last + 1, so slot 39 must be free; last is then at most 38.
    if (bulletin_used(MAX_BULLETINS - 1)) {
        door_println("%sAll slots are filled.  Delete/Modify an entry.", color(0x0D));
        return;
    }
    prompt_text("Are you sure? ");
    if (!yes_no()) return;
    const int slot = n - 1;
    const int last = last_used_slot();
    if (slot <= last) {
        // Runs from the top down so that each entry is copied before its slot is overwritten. With
        // last 4 and slot 2, 4 goes to 5, 3 to 4 and 2 to 3.
        for (int s = last; s >= slot; --s) bulletin_table[s + 1] = bulletin_table[s];
        bulletin_table[slot].title[0] = '\0';
    }
    edit_bulletin(FIRST_UNUSED);
}

void modify_bulletin() {
    const int n = ask_slot_number("%sWhich bulletin to modify %s(Q=QUIT)%s? ", true);
    if (n == 0) return;
    const int slot = n - 1;
    if (bulletin_used(slot)) {
        door_printf("%sModify %s%s%s? ", color(0x0B), color(0x0A), bulletin_table[slot].title, color(0x0B));
        if (yes_no()) edit_bulletin(slot);
    } else {
        prompt_text("That bulletin slot unused.  Create a new entry? ");
        // Opens the lowest unused slot, whatever number was named: with slots 0 to 4 used, naming
        // 12 opens slot index 5.
        if (yes_no()) edit_bulletin(FIRST_UNUSED);
    }
}

void list_bulletin_slots() {
    clear_screen();
    // Two slots to a row, so MAX_BULLETINS must be even; the last row, k = 19, shows slots 38 and
    // 39 as numbers 39 and 40.
    for (int k = 0; k < MAX_BULLETINS / 2 && !call_over(); ++k) {
        const int a = 2 * k, b = 2 * k + 1;
        const char* ta = bulletin_used(a) ? bulletin_table[a].title : "...Unused Slot...";
        const char* tb = bulletin_used(b) ? bulletin_table[b].title : "...Unused Slot...";
        // Titles are both padded and cut to 34 characters, which keeps the second column aligned
        // and the row at 79 columns.
        door_println("%s[%s%2d%s]%s %-34.34s %s[%s%2d%s]%s %-34.34s", color(0x02), color(0x0F), a + 1, color(0x02),
                     color(0x0A), ta, color(0x02), color(0x0F), b + 1, color(0x02), color(0x0A), tb);
    }
}

void bulletin_maintenance() {
    // The literals are split after \x03 because a hex escape takes in every hex digit that
    // follows, such as the 1 of 1KESP.
    sysop_log("   \x03" "1KESP\x03" "2: \x03" "5performed Bulletin/News Maintenance");
    // A table already loaded is kept. On 1 the loader has told the sysop why, so nothing is added
    // here.
    if (!bulletins_loaded && load_bulletin_list() == 1) return;
    char choice = 0;
    while (choice != 'Q' && !call_ended) {
        show_menu();
        check_time_left();
        door_printf("%sYour choice: ", color(0x0B));
        choice = get_one_of("ADILMQ");
        switch (choice) {
            case 'A': edit_bulletin(FIRST_UNUSED); break;
            case 'D': delete_bulletin(); break;
            case 'I': insert_bulletin(); break;
            case 'L':
                list_bulletin_slots();
                // Holds the list before the menu is drawn again; ask_slot_number needs no pause,
                // as its own prompt follows the list.
                pause_prompt();
                break;
            case 'M': modify_bulletin(); break;
            default: break;
        }
    }
}

bool bulletin_maintenance_offered() { return call_info.is_sysop && event_config.bulletins_enabled; }
