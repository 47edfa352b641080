// Text from other users' records is shown, never obeyed: a user list whose
// every text field holds terminal and telnet commands (a window-title
// sequence, IAC DO TTYPE, colour codes, line breaks, DEL) goes through each
// screen that shows record text, and none of those bytes reaches the
// caller; each shows as '.'.
#include <functional>
#include <string>

#include "stats/birthdays.h"
#include "stats/greeting.h"
#include "stats/top_ten.h"
#include "stats/your_stats.h"
#include "stats_test.h"

namespace {

// ESC ] 0;own BEL sets an xterm's title; IAC DO TTYPE asks a telnet client
// for its terminal; 0x03 and 0x02 are the door's own colour and centring
// markers.  Lower-case letters, so that name casing leaves them be.
const std::string HOSTILE = std::string("\x1b]0;own\x07\xff\xfd\x18\x03" "5\x02\r\n\b\x7f", 17);

// What the caller may see of it: every command byte as '.'.
std::string shown(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += (c < 0x20 || c == 0x7F || c == 0xFF) ? '.' : static_cast<char>(c);
    return out;
}

// The first byte of out that only a record could have put there (without
// ANSI the door itself writes no escape, bell, telnet or marker byte), or
// npos.
size_t first_command_byte(const std::string& out) {
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = out[i];
        if (c == 0x1B || c == 0x07 || c == 0xFF || c == 0x18 || c == 0x7F || c == 0x03 || c == 0x02)
            return i;
    }
    return std::string::npos;
}

class RecordTextTest : public StatsTest {};

const UserText TEXT_FIELDS[] = {USER_HANDLE,    USER_REAL_NAME, USER_CALLSIGN, USER_VOICE_PHONE,
                                USER_DATA_PHONE, USER_STREET,   USER_CITY,     USER_STATE,
                                USER_COUNTRY,   USER_ZIP_CODE,  USER_LAST_ON_DATE, USER_FIRST_ON_DATE};

// Every text field of the record hostile, as far as the field holds it.
void fill_hostile(UserRec& u) {
    for (const UserText& f : TEXT_FIELDS) u.set_text(f, HOSTILE.substr(0, f.width));
}

TEST_F(RecordTextTest, NoScreenPassesACommandFromARecord) {
    struct Screen {
        const char* name;
        std::function<void(Board&)> arrange;
        std::function<void()> show;
        std::string must_show;  // the printable form the screen shows
    } screens[] = {
        {"your statistics",
         [](Board& b) {
             set_switch(b, CFG_LINE_YOUR_STATS, true);
             fill_hostile(user(b, 2));
         },
         [] { show_your_statistics(); }, shown(HOSTILE.substr(0, 13))},
        {"top ten",
         [](Board& b) {
             set_switch(b, CFG_LINE_TOP_TEN, true);
             for (int n = 3; n <= 6; ++n) fill_hostile(user(b, n).set_u16(USER_POSTS, 900 + n));
             for (int i = 1; i <= 4; ++i) harness_key_at(1000 * i, "x");
         },
         [] { show_top_ten(); }, shown(HOSTILE) + " #3"},
        {"birthday watch (today, tomorrow, yesterday)",
         [](Board& b) {
             set_switch(b, CFG_LINE_BIRTHDAYS, true);
             const int days[] = {21, 22, 23};  // the harness's today is 22 December
             for (int i = 0; i < 3; ++i)
                 fill_hostile(set_user(b, 4 + i, "x").set_u8(USER_BIRTH_MONTH, 12).set_u8(USER_BIRTH_DAY, days[i]));
         },
         [] { show_birthday_watch(); }, shown(HOSTILE).substr(0, 20)},
        {"greeting",
         [](Board& b) { set_drop(b, DROP_HANDLE, HOSTILE.substr(0, 12)); },
         [] { time_of_day_greeting(); }, shown(HOSTILE.substr(0, 12))},
    };
    for (const Screen& s : screens) {
        fresh();
        Board b = plain_board();
        s.arrange(b);
        load(b);
        s.show();
        const std::string out = harness_take_output();
        const size_t bad = first_command_byte(out);
        EXPECT_EQ(std::string::npos, bad) << s.name << ": byte " << bad << " of\n" << out;
        EXPECT_NE(std::string::npos, out.find(s.must_show)) << s.name << " shows no " << s.must_show << " in\n" << out;
    }
}

}  // namespace
