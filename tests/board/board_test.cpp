// The board builder writes the host's files in their exact layouts, and the
// sample boards are consistent enough for every screen to show something.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/harness.h"

namespace {

// Reads the whole file as unsigned bytes, so a stored 255 compares as 255 and NUL bytes count
// towards the size like any other.
std::vector<unsigned char> bytes_of(const std::string& path) {
    std::string s = read_file(path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

// Cuts s at each sep, which must not be empty: find would then match at the same place for ever.
// Empty pieces between two separators are kept, but nothing is added after a final one, so
// "2\r\none\r\n" gives two pieces and the size is the count of lines.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0, pos;
    while ((pos = s.find(sep, start)) != std::string::npos) {
        out.push_back(s.substr(start, pos - start));
        start = pos + sep.size();
    }
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
}

// Two in the afternoon of the given date. The weekday is not set, so code under test that needs
// one has to work it out from the date.
LocalTime day(int y, int m, int d) {
    LocalTime t{};
    t.year = y;
    t.month = m;
    t.day = d;
    t.hour = 14;
    return t;
}

}  // namespace

TEST(Board, DefaultBoardFilesHaveTheHostLayouts) {
    std::string dir = make_temp_dir();
    Board b = default_board();
    ASSERT_EQ(write_board(b, dir), 0);

    std::vector<std::string> drop = split(read_file(dir + "/CHAIN.TXT"), "\r\n");
    // An ASSERT, not an EXPECT, because the indexing below would run past the vector if lines were
    // missing. drop[n] is line n + 1 of the drop file.
    ASSERT_EQ(drop.size(), 32u);
    EXPECT_EQ(drop[0], "2");
    EXPECT_EQ(drop[1], "TEST USER");
    EXPECT_EQ(drop[15], "3600.00");
    EXPECT_EQ(drop[16], "gfiles/");
    EXPECT_EQ(drop[17], "data/");
    EXPECT_EQ(drop[18], "sysop.log");
    EXPECT_TRUE(file_exists(dir + "/gfiles"));

    auto cfg = bytes_of(dir + "/CONFIG.DAT");
    ASSERT_EQ(cfg.size(), 5660u);
    EXPECT_EQ(get_text(cfg, 204, 81), "data/");
    EXPECT_EQ(get_text(cfg, 772, 51), "Test Board");
    EXPECT_EQ(get_text(cfg, 836, 51), "The Sysop");

    auto st = bytes_of(dir + "/data/STATUS.DAT");
    // The exact size is checked first, since the reads below go to fixed offsets in the buffer.
    ASSERT_EQ(st.size(), 151u);
    EXPECT_EQ(get_text(st, 0, 9), "12/22/26");
    EXPECT_EQ(get_u16(st, 71), 3);   // users
    EXPECT_EQ(get_u16(st, 75), 5);   // calls today
    EXPECT_EQ(get_u32(st, 94), 100u);  // caller number
    EXPECT_EQ(get_u16(st, 102), 0);  // no networks

    auto users = bytes_of(dir + "/data/USER.LST");
    // Record n starts at n * 1024, and record 0 is there without being a user: four records for
    // the three users STATUS.DAT counts. Record 2 holds the handle the drop file gives, under the
    // number on its first line.
    ASSERT_EQ(users.size(), 4u * 1024);
    EXPECT_EQ(users[0], 0);  // record 0 is no user
    EXPECT_EQ(get_text(users, 2 * 1024 + 0, 31), "TEST USER");
    EXPECT_EQ(users[2 * 1024 + 584], 20);
    EXPECT_EQ(users[1 * 1024 + 584], 255);
    EXPECT_EQ(get_u16(users, 2 * 1024 + 800) & 2, 2);  // ANSI colour on
    EXPECT_NE(users[2 * 1024 + 587], 0);               // colours set

    EXPECT_TRUE(file_exists(dir + "/data/ZLOG.DAT"));
    EXPECT_EQ(read_file(dir + "/data/ZLOG.DAT").size(), 0u);
    // A board without networks or bulletins has no file for them at all, whereas the empty
    // ZLOG.DAT above does exist.
    EXPECT_FALSE(file_exists(dir + "/data/NETWORKS.DAT"));
    EXPECT_FALSE(file_exists(dir + "/KESPBULL.DAT"));

    std::vector<std::string> kcfg = split(read_file(dir + "/KESP.CFG"), "\r\n");
    ASSERT_EQ(kcfg.size(), 14u);
    for (int line = 3; line <= 13; line++) EXPECT_EQ(kcfg[line - 1], "0") << line;
    EXPECT_EQ(kcfg[13], "NEWS.TXT");
}

TEST(Board, RecordEncodersPlaceEveryFieldAtItsOffset) {
    auto z = encode_zlog({{"12/21/26", 330, 12, 3, 4, 5, 6}, {"", 0, 0, 0, 0, 0, 0}});
    // Two records of 21 bytes: nine for the date with its NUL, then six 16-bit numbers from offset
    // 9 on.
    ASSERT_EQ(z.size(), 42u);
    EXPECT_EQ(get_text(z, 0, 9), "12/21/26");
    // Pairs of offset and expected value. The values all differ, so two fields written in each
    // other's place would fail.
    const unsigned zlog_fields[][2] = {{9, 330}, {11, 12}, {13, 3}, {15, 4}, {17, 5}, {19, 6}};
    for (auto& f : zlog_fields) EXPECT_EQ(get_u16(z, f[0]), f[1]) << f[0];

    BoardNetwork n;
    n.name = "SIXTEEN-CHARNAME";  // fills the field: no terminator
    n.dir = "net/x/";
    n.node = 4242;
    auto nets = encode_networks({n, BoardNetwork{"WWIVnet   ", "d/", 7, {}, {}, {}}});
    ASSERT_EQ(nets.size(), 200u);
    // Compared as a raw range because the name fills bytes 1 to 16 with no NUL; the directory
    // begins straight after it at 17.
    EXPECT_EQ(std::string(nets.begin() + 1, nets.begin() + 17), "SIXTEEN-CHARNAME");
    EXPECT_EQ(get_text(nets, 17, 69), "net/x/");
    EXPECT_EQ(get_u16(nets, 86), 4242);
    // The second record starts at 100, so its name is at 101 and its node at 186. The name's
    // trailing blanks must survive.
    EXPECT_EQ(get_text(nets, 101, 16), "WWIVnet   ");
    EXPECT_EQ(get_u16(nets, 186), 7);

    auto c = encode_contacts({{12, 1000, 2000, 3000, 4096}});
    ASSERT_EQ(c.size(), 34u);
    const unsigned contact_fields[][2] = {{10, 1000}, {14, 2000}, {18, 3000}, {30, 4096}};
    EXPECT_EQ(get_u16(c, 0), 12);
    for (auto& f : contact_fields) EXPECT_EQ(get_u32(c, f[0]), f[1]) << f[0];

    BulletinRec r{"Rules", "b/rules.txt", "12/22/26", 1, 0x01020304u, 10, 200, 1u << 2, {}};
    // Two bulletins go in, yet all 40 slots of 160 bytes come out. The blank first one pushes r to
    // offset 160, which shows that a slot's place is its number.
    auto bl = encode_bulletins({BulletinRec{}, r});
    ASSERT_EQ(bl.size(), 40u * 160);
    EXPECT_EQ(bl[0], 0);  // slot 1 unused
    EXPECT_EQ(get_text(bl, 160 + 0, 61), "Rules");
    EXPECT_EQ(get_text(bl, 160 + 61, 81), "b/rules.txt");
    EXPECT_EQ(get_text(bl, 160 + 142, 9), "12/22/26");
    EXPECT_EQ(bl[160 + 151], 1);
    EXPECT_EQ(get_u32(bl, 160 + 152), 0x01020304u);
    EXPECT_EQ(bl[160 + 156], 10);
    EXPECT_EQ(bl[160 + 157], 200);
    EXPECT_EQ(get_u16(bl, 160 + 158), 4);
}

TEST(Board, DoorFilesHaveTheirLayouts) {
    std::string dir = make_temp_dir();
    Board b = default_board();
    b.last_visit = std::make_pair(uint16_t{7}, uint32_t{0x01020304u});
    b.greeting = std::vector<std::string>{"one", "two"};
    set_cfg(b, CFG_LINE_NEWS_PATH, "news/NEWS.TXT");
    b.news = "~12/22/26 Today\r\nHello.\r\n";
    b.file_time = board_epoch(2026, 12, 1, 8, 0, 0);
    ASSERT_EQ(write_board(b, dir), 0);

    // The length 6 is given because the second byte is NUL and would end a plain literal there.
    // The 16-bit 7 comes first, then the 32-bit value, both low byte first.
    EXPECT_EQ(read_file(dir + "/KESPLAST.DAT"), std::string("\x07\x00\x04\x03\x02\x01", 6));
    EXPECT_EQ(read_file(dir + "/KESPGRT.TXT"), "2\r\none\r\ntwo\r\n");
    EXPECT_EQ(read_file(dir + "/news/NEWS.TXT"), *b.news);
    // Files from the board's own directory, data/ and news/ are sampled, as the one file_time has
    // to reach all three.
    for (const char* f : {"CHAIN.TXT", "KESP.CFG", "KESPLAST.DAT", "data/USER.LST", "news/NEWS.TXT"}) {
        struct stat st;
        ASSERT_EQ(stat((dir + "/" + f).c_str(), &st), 0) << f;
        EXPECT_EQ(static_cast<int64_t>(st.st_mtime), *b.file_time) << f;
    }
}

TEST(Board, TextFieldsAreCutToTheirWidthAndFloatsAreLittleEndian) {
    UserRec u;
    u.set_text(USER_HANDLE, std::string(40, 'A')).set_float(USER_TIME_ONLINE, 90.0f);
    // Forty letters go into a field of 31 bytes: thirty are kept and the last byte stays NUL.
    EXPECT_EQ(get_text(u.raw, 0, 31), std::string(30, 'A'));
    EXPECT_EQ(u.raw[30], 0);
    // 90 is 1.40625 * 2^6, so the exponent field is 127 + 6 = 133 and the IEEE bits are
    // 0x42B40000.
    EXPECT_EQ(get_u32(u.raw, USER_TIME_ONLINE), 0x42B40000u);  // 90.0f
}

TEST(Board, DatesCountAcrossMonthsAndYears) {
    struct Case {
        LocalTime from;
        int back;
        int y, m, d, wday;
    } cases[] = {
        {day(2026, 12, 22), 0, 2026, 12, 22, 2},
        {day(2026, 3, 1), 1, 2026, 2, 28, 6},
        {day(2024, 3, 1), 1, 2024, 2, 29, 4},
        {day(2027, 1, 1), 1, 2026, 12, 31, 4},
        {day(2026, 12, 31), -1, 2027, 1, 1, 5},
    };
    // The cases cross a month end, a leap day and a year end in both directions; a negative count
    // goes forward. Weekdays count from Sunday as 0, so Tuesday 22 December 2026 gives 2.
    for (const Case& c : cases) {
        LocalTime t = days_before(c.from, c.back);
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.m);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.weekday, c.wday) << c.y << "-" << c.m << "-" << c.d;
    }
    EXPECT_EQ(mmddyy(2003, 4, 5), "04/05/03");
    // One day of 86400 seconds and one second more: the time is taken as it stands, with no time
    // zone shift.
    EXPECT_EQ(board_epoch(1970, 1, 2, 0, 0, 1), 86401);
}

TEST(Board, DemoBoardHasSomethingForEveryScreen) {
    LocalTime today = day(2026, 12, 22);
    Board b = demo_board(today);
    std::string dir = make_temp_dir();
    ASSERT_EQ(write_board(b, dir), 0);

    auto users = bytes_of(dir + "/data/USER.LST");
    size_t records = users.size() / 1024;
    EXPECT_GE(records, 35u);
    unsigned live = 0, today_bd = 0, yesterday_bd = 0, tomorrow_bd = 0, young = 0;
    for (size_t n = 1; n < records; n++) {
        const unsigned char* r = &users[n * 1024];
        // Bit 0 marks a deleted record. It still takes up its 1024 bytes but counts neither as a
        // user nor for the birthdays.
        if (r[USER_INACTIVE_FLAGS] & 1) continue;
        live++;
        if (r[USER_BIRTH_MONTH] == 12 && r[USER_BIRTH_DAY] == 22) today_bd++;
        if (r[USER_BIRTH_MONTH] == 12 && r[USER_BIRTH_DAY] == 21) yesterday_bd++;
        if (r[USER_BIRTH_MONTH] == 12 && r[USER_BIRTH_DAY] == 23) tomorrow_bd++;
        if (r[USER_AGE] < 26) young++;
    }
    auto st = bytes_of(dir + "/data/STATUS.DAT");
    // The status file's user count must leave out the deleted records, or it would disagree with
    // the list.
    EXPECT_EQ(get_u16(st, 71), live);
    EXPECT_LT(live, records - 1);  // some records are deleted
    EXPECT_GT(today_bd, 0u);
    EXPECT_GT(yesterday_bd, 0u);
    EXPECT_GT(tomorrow_bd, 0u);
    EXPECT_GT(young, 0u);

    EXPECT_EQ(read_file(dir + "/data/ZLOG.DAT").size(), 40u * 21);
    EXPECT_NE(get_u16(st, 102), 0);  // networks on
    auto nets = bytes_of(dir + "/data/NETWORKS.DAT");
    ASSERT_EQ(nets.size(), 100u);
    // The network's directory is stored relative to the board's and ends in a slash, so file names
    // are appended to it directly.
    std::string net_dir = dir + "/" + get_text(nets, 17, 69);
    auto contacts = bytes_of(net_dir + "CONTACT.NET");
    ASSERT_GT(contacts.size(), 0u);
    bool pending = false;
    // Contact records are 34 bytes long with the 32-bit field at 30; one record where it is not
    // zero is enough.
    for (size_t i = 0; i + 34 <= contacts.size(); i += 34) pending |= get_u32(contacts, i + 30) != 0;
    EXPECT_TRUE(pending);
    EXPECT_TRUE(file_exists(net_dir + "CALLOUT.NET"));
    EXPECT_TRUE(file_exists(net_dir + "DEAD.NET"));

    auto bl = bytes_of(dir + "/KESPBULL.DAT");
    ASSERT_EQ(bl.size(), 40u * 160);
    int required = 0;
    for (int s = 0; s < 40; s++) {
        // A slot whose title starts with NUL is unused and has no text file to look for.
        if (bl[s * 160] == 0) continue;
        required += bl[s * 160 + 151] != 0;
        EXPECT_TRUE(file_exists(dir + "/" + get_text(bl, s * 160 + 61, 81)));
    }
    EXPECT_EQ(required, 1);

    std::vector<std::string> kcfg = split(read_file(dir + "/KESP.CFG"), "\r\n");
    for (int line = 3; line <= 10; line++) EXPECT_EQ(kcfg[line - 1], "1") << line;
    std::string news = read_file(dir + "/" + kcfg[13]);
    // The CR LF in front makes sure that yesterday's heading starts a line and is not the first
    // thing in the file.
    EXPECT_NE(news.find("\r\n~12/21/26"), std::string::npos);
    EXPECT_EQ(split(read_file(dir + "/KESPGRT.TXT"), "\r\n")[0], "3");

    // Written ten minutes before the board's moment: newer than the caller's last visit.
    struct stat st_news;
    ASSERT_EQ(stat((dir + "/" + kcfg[13]).c_str(), &st_news), 0);
    EXPECT_EQ(static_cast<int64_t>(st_news.st_mtime), board_epoch(2026, 12, 22, 14, 0, 0) - 600);
}

TEST(Board, DemoBirthdaysSitOnTheCalendarDaysAroundToday) {
    struct Case {
        LocalTime today;
        int yesterday[2], tomorrow[2];  // month, day
    } cases[] = {
        {day(2026, 12, 22), {12, 21}, {12, 23}},
        {day(2027, 1, 1), {12, 31}, {1, 2}},
        {day(2026, 12, 31), {12, 30}, {1, 1}},
        {day(2024, 3, 1), {2, 29}, {3, 2}},
        {day(2026, 2, 28), {2, 27}, {3, 1}},
    };
    for (const Case& c : cases) {
        Board b = demo_board(c.today);
        // Matches for yesterday, today and tomorrow, in that order. Deleted records are counted
        // here too, as the flags are not looked at.
        int found[3] = {0, 0, 0};
        for (size_t n = 1; n < b.users.size(); n++) {
            const std::vector<unsigned char>& r = b.users[n].raw;
            int m = r[USER_BIRTH_MONTH], d = r[USER_BIRTH_DAY];
            found[0] += m == c.yesterday[0] && d == c.yesterday[1];
            found[1] += m == c.today.month && d == c.today.day;
            found[2] += m == c.tomorrow[0] && d == c.tomorrow[1];
        }
        for (int k = 0; k < 3; k++)
            EXPECT_GT(found[k], 0) << c.today.year << "-" << c.today.month << "-" << c.today.day << " #" << k;
    }
}

TEST(Board, DemoRecordsKeepThePasswordBehindThePostalCode) {
    Board b = demo_board(day(2026, 12, 22));
    for (size_t n = 1; n < b.users.size(); n++) {
        const std::vector<unsigned char>& r = b.users[n].raw;
        // The postal code's last byte has to be its NUL: a code filling the whole field would let
        // a text read run on into what follows.
        EXPECT_EQ(r[USER_ZIP_CODE.offset + USER_ZIP_CODE.width - 1], 0) << n;
        EXPECT_EQ(get_text(r, BOARD_USER_PASSWORD.offset, BOARD_USER_PASSWORD.width).substr(0, 2), "PW") << n;
    }
}

TEST(Board, Wwiv5BoardIsLaidOutAsTheCurrentHostInstallsIt) {
    LocalTime today = day(2026, 12, 22);
    Board demo = demo_board(today);
    Board b = wwiv5_board(today);
    std::string dir = make_temp_dir();
    ASSERT_EQ(write_board(b, dir), 0);

    // Both spellings are tried, since on a file system that tells case apart they are different
    // files.
    EXPECT_FALSE(file_exists(dir + "/CONFIG.DAT"));
    EXPECT_FALSE(file_exists(dir + "/config.dat"));
    std::string json = read_file(dir + "/config.json");
    EXPECT_NE(json.find("\"datadir\": \"data\""), std::string::npos);
    EXPECT_NE(json.find("\"systemname\": \"Vaskirel Demo BBS\""), std::string::npos);
    for (const char* f : {"status.dat", "user.lst", "zlog.dat", "networks.dat"})
        EXPECT_TRUE(file_exists(dir + "/data/" + f)) << f;
    EXPECT_TRUE(file_exists(dir + "/net/wwivnet/contact.net"));

    std::string chain = read_file(dir + "/chain.txt");
    std::vector<std::string> lines = split(chain, "\n");
    ASSERT_EQ(lines.size(), 37u);
    for (size_t i = 0; i < lines.size(); i++) {
        bool cr = !lines[i].empty() && lines[i].back() == '\r';
        EXPECT_EQ(cr, i == 19) << "line " << i + 1;
    }
    // The directories carry no trailing slash here, unlike the "gfiles/" and "data/" of the
    // default board's drop file.
    EXPECT_EQ(lines[16], "gfiles");
    EXPECT_EQ(lines[17], "data");
    EXPECT_EQ(lines[18], "inst-001.log");

    auto users = bytes_of(dir + "/data/user.lst");
    bool from_2000 = false;
    for (size_t n = 1; n < users.size() / 1024; n++) {
        const unsigned char* r = &users[n * 1024];
        EXPECT_EQ(r[USER_AGE], 0) << n;
        // The year is stored less 1900, so 100 and above means born in 2000 or later.
        if (r[USER_BIRTH_YEAR] >= 100) from_2000 = true;
        // The birth year still gives the age of the DOS layout.
        const unsigned char* d = demo.users[n].raw.data();
        int year = 1900 + r[USER_BIRTH_YEAR];
        // Whether the birthday has come by 22 December 2026, the day both boards are built for.
        // Someone born on 23 December 2000 is stored as 100 and is still 25: 2026 - 2000 - 1.
        bool had = 12 > r[USER_BIRTH_MONTH] || (12 == r[USER_BIRTH_MONTH] && 22 >= r[USER_BIRTH_DAY]);
        // Record n of this file is held against user n of the demo board, so both boards must list
        // the same people in the same order.
        EXPECT_EQ(2026 - year - (had ? 0 : 1), d[USER_AGE]) << n;
    }
    // Without such a user the loop would never have tried a stored year of three digits.
    EXPECT_TRUE(from_2000);
}
