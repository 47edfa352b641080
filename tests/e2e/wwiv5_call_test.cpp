// One whole call on a board laid out as WWIV 5 installs it (config.json and
// no CONFIG.DAT, lower-case host files, an LF chain.txt, directories without
// separators, age bytes 0): the logon block, then every menu screen in turn,
// each checked against the values the board's files hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "e2e_support.h"

using namespace e2e;

namespace {

struct Tallied {
    unsigned males = 0, lowest = 255, highest = 0, count = 0;
    long age_sum = 0;
    std::vector<std::string> tomorrow, today, yesterday;
};

class Wwiv5Call : public ::testing::Test {
protected:
    void SetUp() override {
        harness_reset();
        dir_ = make_temp_dir();
        board_ = wwiv5_board(board_day(), harness_now());
        // The caller was born in 2004, as 5.x stores it, and has a postal
        // code that fills its whole field, with the password right behind.
        user(board_, 2)
            .set_u8(USER_BIRTH_MONTH, 3)
            .set_u8(USER_BIRTH_DAY, 7)
            .set_u8(USER_BIRTH_YEAR, 104)
            .set_bytes(USER_ZIP_CODE.offset, "60601-12345");
        ASSERT_EQ(0, write_board(board_, dir_));
    }

    const std::vector<unsigned char>& rec(size_t n) const { return board_.users[n].raw; }
    static unsigned u16(const std::vector<unsigned char>& r, size_t off) { return get_u16(r, off); }
    static uint32_t u32(const std::vector<unsigned char>& r, size_t off) { return get_u32(r, off); }
    std::string label(size_t n) const { return name_case(get_text(rec(n), 0, 31)) + " #" + std::to_string(n); }

    // Age on the board's day, from the birth date (the age byte is 0).
    static unsigned age_of(const std::vector<unsigned char>& r) {
        int month = r[USER_BIRTH_MONTH], day = r[USER_BIRTH_DAY];
        bool had = 12 > month || (month == 12 && 22 >= day);
        return static_cast<unsigned>(2026 - (1900 + r[USER_BIRTH_YEAR]) - (had ? 0 : 1));
    }
    bool live(size_t n) const { return (rec(n)[USER_INACTIVE_FLAGS] & 1) == 0; }

    Tallied tally() const {
        Tallied t;
        for (size_t n = 1; n < board_.users.size(); n++) {
            if (!live(n)) continue;
            const auto& r = rec(n);
            t.count++;
            t.males += r[USER_GENDER] == 'M';
            unsigned a = age_of(r);
            t.lowest = std::min(t.lowest, a);
            t.highest = std::max(t.highest, a);
            t.age_sum += a;
            if (r[USER_BIRTH_MONTH] == 12 && r[USER_BIRTH_DAY] == 23) t.tomorrow.push_back(label(n));
            if (r[USER_BIRTH_MONTH] == 12 && r[USER_BIRTH_DAY] == 22) t.today.push_back(label(n));
            if (r[USER_BIRTH_MONTH] == 12 && r[USER_BIRTH_DAY] == 21) t.yesterday.push_back(label(n));
        }
        return t;
    }

    // One top-ten table: the sysop's SL 255 account takes no part.
    std::vector<std::pair<std::string, float>> top_ten(const std::function<float(size_t)>& value) const {
        std::vector<std::pair<float, size_t>> all;
        for (size_t n = 1; n < board_.users.size(); n++)
            if (live(n) && rec(n)[USER_SECURITY_LEVEL] != 255 && value(n) > 0) all.push_back({value(n), n});
        std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.first > b.first; });
        std::vector<std::pair<std::string, float>> top;
        for (size_t i = 0; i < 10; i++)
            top.push_back(i < all.size() ? std::make_pair(label(all[i].second), all[i].first)
                                         : std::make_pair(std::string(">NOBODY<"), 0.0f));
        return top;
    }

    std::string dir_;
    Board board_;
};

// Bytes a screen needs from the caller after its key.
std::string answers_for(char key) {
    switch (key) {
        case 'R': return "CCCCQ\r";  // four news sections, then leave the reader
        case 'T': return "    ";     // the pause after each of the four pages
        default: return "";
    }
}

// A caller who opens every screen of the menu once, in menu order.
Call run_call(const std::string& dir) {
    Call c;
    Typist t;
    answer_logon(c, t, 2);  // the news of yesterday and today
    c.keys = menu_keys(false);
    for (char k : c.keys) {
        c.pressed_at[k] = t.at(t.bytes.size());
        t.type(std::string(1, k) + answers_for(k));
    }
    t.type("Q");
    run_typed(c, t, dir);
    return c;
}

const char* log_entry(char key) {
    switch (key) {
        case 'N': return "viewed Network Statistics";
        case 'P': return "viewed Past 30 Days Statistics";
        case 'R': return "viewed Bulletins";
        case 'S': return "viewed Today's Statistics";
        case 'T': return "viewed Top Ten Statistics";
        case 'U': return "viewed Users Birthdays";
        default: return nullptr;
    }
}

}  // namespace

TEST_F(Wwiv5Call, EveryScreenShowsTheBoardsValues) {
    Call c = run_call(dir_);
    ASSERT_EQ(0, c.run.exit_code);
    ASSERT_EQ(c.keys.size() + 2, c.segments.size()) << "the menu prompt should follow each screen";

    // The menu lists exactly the screens the board switches on.
    std::string list;
    for (char k : c.keys) list += std::string(1, k) + ",";
    for (size_t i = 0; i < c.prompts.size(); i++)
        EXPECT_EQ("Which option [" + list + "Q]: " + (i < c.keys.size() ? c.keys[i] : 'Q'), c.prompts[i]);

    // Banner, greeting and logon block.
    const std::string logon = joined(c.segments[0]);
    EXPECT_NE(std::string::npos, logon.find("Vaskirel v3.11"));
    {
        const std::vector<std::string>& g = c.segments[0];
        EXPECT_TRUE(has_line(g, "Good afternoon, Night Owl, it's  2:00 pm."));
        EXPECT_TRUE(has_line(g, "Welcome to Vaskirel Demo BBS!"));
        // The host counted this call before it started the door.
        EXPECT_TRUE(has_line(g, "You are the 17th caller today."));
        EXPECT_TRUE(has_line(g, "You are the 12,344th person to visit to date."));
        int greetings = 0;
        for (const char* line : {"The door creaks open", "Welcome, traveller!", "A cat on the counter"})
            greetings += logon.find(line) != std::string::npos;
        EXPECT_EQ(1, greetings);
    }
    {
        const std::vector<std::string>& l = c.segments[0];
        EXPECT_NE(-1, find_line(l, "Vaskirel Demo BBS System News"));
        EXPECT_NE(-1, find_line(l, "12/21/26  Network mail"));
        EXPECT_NE(-1, find_line(l, "12/22/26  Today"));
        EXPECT_EQ(-1, find_line(l, "12/16/26"));
        EXPECT_EQ(-1, find_line(l, "12/10/26"));
        EXPECT_NE(std::string::npos, logon.find("1. Be kind."));
        // First listing: all three readable bulletins new, the rules required;
        // after reading, the rules lose both marks.
        int first = find_line(l, "* R[ 1] 12/22/26 Board rules (required reading)");
        ASSERT_NE(-1, first);
        EXPECT_EQ(0u, l[first + 1].find("*  [ 2] 11/22/26 How to get more time"));
        EXPECT_EQ(0u, l[first + 2].find("*  [ 3] 12/22/26 File areas"));
        EXPECT_EQ(-1, find_line(l, "Co-sysop"));  // above the caller's level
        EXPECT_NE(-1, find_line(l, "   [ 1] 12/22/26 Board rules"));
        EXPECT_EQ(std::string::npos, logon.find("requires you read"));

        std::string last = read_file(dir_ + "/KESPLAST.DAT");
        ASSERT_EQ(6u, last.size());
        std::vector<unsigned char> lv(last.begin(), last.end());
        EXPECT_EQ(2u, get_u16(lv, 0));
        EXPECT_EQ(static_cast<uint32_t>(board_epoch(2026, 12, 22, 14, 0, 0) + c.logon_done_at), get_u32(lv, 2));
    }

    // Each screen, in the order pressed.
    Tallied t = tally();
    for (size_t i = 0; i < c.keys.size(); i++) {
        char key = c.keys[i];
        SCOPED_TRACE(std::string("screen ") + key);
        const std::vector<std::string>& l = c.segments[i + 1];
        const std::string seg = joined(l);
        int64_t now = board_epoch(2026, 12, 22, 14, 0, 0) + c.pressed_at[key];
        switch (key) {
            case 'A':
                EXPECT_TRUE(has_line(l, "Vaskirel (KESP) is a logon event for WWIV bulletin"));
                EXPECT_NE(-1, find_line(l, "systems.  "));
                EXPECT_TRUE(has_line(l, "Thank you for using KESP."));
                break;
            case 'N': {
                EXPECT_TRUE(has_line(l, "  -[ Vaskirel Demo BBS Network Statistics for 12/22/26 ]-"));
                EXPECT_TRUE(has_line(l, "WWIVnet Node        : @4242  (NET38)"));
                // Pending mail for nodes 1, 2, 5 and 12; on a Tuesday at 14:00
                // only node 1 (no restrictions) may be called.
                const BoardNetwork& n = board_.networks[0];
                std::vector<std::string> rows;
                for (const ContactRec& r : *n.contacts) {
                    if (r.bytes_pending == 0 || r.node == 99) continue;
                    rows.push_back(fmt("%c%5d %8ld  %16s %16s %16s", r.node == 1 ? '*' : ' ', r.node,
                                       static_cast<long>(r.bytes_pending), elapsed_text(now, r.last_connect).c_str(),
                                       elapsed_text(now, r.last_transfer).c_str(),
                                       elapsed_text(now, r.last_attempt).c_str()));
                }
                int at = find_line(l, rows[0]);
                ASSERT_NE(-1, at) << rows[0];
                for (size_t k = 0; k < rows.size(); k++) EXPECT_EQ(rtrim(rows[k]), l[at + k]);
                EXPECT_EQ("  DEAD     1536", l[at + rows.size()]);
                EXPECT_EQ(std::string::npos, seg.find("--NONE--"));
                break;
            }
            case 'P': {
                EXPECT_TRUE(has_line(l, " -[ Past 30 Days Activity for Vaskirel Demo BBS ]-"));
                int at = find_line(l, board_.zlog[0].date);
                ASSERT_NE(-1, at);
                for (size_t d = 0; d < 30; d++) {
                    const ZlogDay& z = board_.zlog[d];
                    double pct = 100 - ((1440 - z.active_minutes) / 1440.0 * 100);
                    EXPECT_EQ(rtrim(fmt("%s %8u %7s %7.2f%% %7u %7u %7u %7u", z.date.c_str(), z.calls,
                                  clock_text(z.active_minutes, false).c_str(), pct, z.posts, z.email, z.feedback,
                                  z.uploads)),
                              l[at + d]);
                }
                EXPECT_EQ(-1, find_line(l, board_.zlog[30].date));
                break;
            }
            case 'R': {
                int at = find_line(l, "12/10/26  New message bases");
                ASSERT_NE(-1, at);
                EXPECT_LT(at, find_line(l, "12/16/26  Hardware upgrade"));
                EXPECT_LT(find_line(l, "12/16/26  Hardware upgrade"), find_line(l, "12/21/26  Network mail"));
                EXPECT_LT(find_line(l, "12/21/26  Network mail"), find_line(l, "12/22/26  Today"));
                EXPECT_EQ(std::string::npos, seg.find("This file holds the system news"));
                // Nothing changed since the logon block: no marks.
                EXPECT_NE(-1, find_line(l, "   [ 1] 12/22/26 Board rules"));
                EXPECT_NE(-1, find_line(l, "   [ 2] 11/22/26 How to get more time"));
                break;
            }
            case 'S': {
                EXPECT_NE(std::string::npos, seg.find("Gathering/Tabulating data...please standby...data tabulated"));
                EXPECT_TRUE(has_line(l, "  -[ Vaskirel Demo BBS Statistics for 12/22/26 ]-"));
                const std::string expect[] = {
                    "WWIV version    : 4.31",
                    "Registration #  : 12345",
                    "Active Today    :  3:32  (14.72%)",
                    "Messages Today  : 9",
                    "E-Mail Today    : 4",
                    "Feedback Today  : 1",
                    "Uploads Today   : 3",
                    "Calls Today     : 17",
                    "Last Date Active: 12/22/26",
                    "GFiles Updated  : 12/19/26",
                    "Calls to Date   : 12,344",
                    fmt("Male Users      : %u", t.males),
                    fmt("Female Users    : %u", t.count - t.males),
                    fmt("Lowest User Age : %u", t.lowest),
                    fmt("Highest User Age: %u", t.highest),
                    fmt("Average User Age: %ld", t.age_sum / static_cast<long>(t.count)),
                    fmt("Total Users     : %u", t.count),
                    "Max. User Slots : 500",
                    "Chat Between    :  6:00 pm and 11:00 pm",
                };
                for (const std::string& e : expect) EXPECT_TRUE(has_line(l, e)) << e;
                // config.json has no event or network-only hours.
                EXPECT_EQ(-1, find_line(l, "External Event"));
                EXPECT_EQ(-1, find_line(l, "Net Only Between"));
                EXPECT_LT(t.lowest, 26u);  // births from 2000 on count by their real age
                break;
            }
            case 'T': {
                EXPECT_TRUE(has_line(l, "THE SYSOP not included in listing, nor are any other SL 255 holders."));
                EXPECT_TRUE(has_line(l, fmt("%28s%39s", "Top Ten Posters", "Top Ten E-Mailers")));
                auto posters = top_ten([&](size_t n) { return static_cast<float>(u16(rec(n), USER_POSTS)); });
                auto mailers = top_ten([&](size_t n) {
                    return static_cast<float>(u16(rec(n), USER_EMAIL_SENT) + u16(rec(n), USER_FEEDBACK_SENT) +
                                              u16(rec(n), USER_NET_EMAIL));
                });
                std::string first = fmt("%-31s %7.0f %-31s %7.0f", posters[0].first.c_str(), posters[0].second,
                                        mailers[0].first.c_str(), mailers[0].second);
                int at = find_line(l, first);
                ASSERT_NE(-1, at) << first;
                for (size_t p = 1; p < 10; p++)
                    EXPECT_EQ(rtrim(fmt("%-31s %7.0f %-31s %7.0f", posters[p].first.c_str(), posters[p].second,
                                        mailers[p].first.c_str(), mailers[p].second)),
                              l[at + p]);
                EXPECT_NE(std::string::npos, seg.find("Top Ten Downloaders (KB)"));
                break;
            }
            case 'U': {
                int at = find_line(l, fmt("%-27s%-27s%-25s", "Tomorrow", "Today", "Yesterday"));
                ASSERT_NE(-1, at);
                size_t rows = std::max({t.tomorrow.size(), t.today.size(), t.yesterday.size()});
                ASSERT_GT(rows, 0u);
                auto cell = [](const std::vector<std::string>& col, size_t r, int w) {
                    return r < col.size() ? fmt("%-*.*s", w, w, col[r].c_str()) : std::string(w, ' ');
                };
                for (size_t r = 0; r < rows; r++) {
                    std::string row = cell(t.tomorrow, r, 27) + cell(t.today, r, 27);
                    if (r < t.yesterday.size()) row += cell(t.yesterday, r, 25);
                    EXPECT_EQ(rtrim(row), l[at + 1 + r]) << "row " << r;
                }
                break;
            }
            case 'Y': {
                const auto& me = rec(2);
                EXPECT_NE(-1, find_line(l, fmt("Your Handle   : %-24.24sPosts           : %u", "NIGHT OWL",
                                               u16(me, USER_POSTS))));
                EXPECT_NE(-1, find_line(l, fmt("Country/Zip+4 : %-3.3s %-20.20sMessages read   : %lu", "USA",
                                               "60601-12345", static_cast<unsigned long>(u32(me, USER_MESSAGES_READ)))));
                EXPECT_NE(-1, find_line(l, fmt("Birthday      : 03/07/04%-16sKilobytes U/Led : %lu", "",
                                               static_cast<unsigned long>(u32(me, USER_KB_UPLOADED)))));
                EXPECT_NE(-1, find_line(l, fmt("Age           : %-24dFiles Downloaded: %u", 22,
                                               u16(me, USER_DOWNLOADS))));
                EXPECT_EQ(std::string::npos, seg.find("PW7")) << "the password must never show";
                break;
            }
            default:
                break;
        }
    }

    // The goodbye, and one sysop-log entry per screen of interest.
    EXPECT_TRUE(has_line(c.segments.back(), "Returning to Vaskirel Demo BBS..."));
    std::string log;
    log += "\r\n   \x03" "1KESP\x03" "2: \x03" "5viewed Bulletins";
    for (char k : c.keys)
        if (const char* e = log_entry(k)) log += std::string("\r\n   \x03" "1KESP\x03" "2: \x03" "5") + e;
    log += "\r\n";
    EXPECT_EQ(log, read_file(dir_ + "/gfiles/inst-001.log"));
}

// The sysop calls from outside, changes a bulletin's date in maintenance,
// and the reader then marks that bulletin as updated.
TEST_F(Wwiv5Call, SysopsMaintenanceChangeReachesTheListAndTheReader) {
    set_drop(board_, DROP_USER_NUMBER, "1");
    set_drop(board_, DROP_HANDLE, "THE SYSOP");
    set_drop(board_, DROP_IS_SYSOP, "1");
    set_drop(board_, DROP_REMOTE, "1");
    ASSERT_EQ(0, write_board(board_, dir_));
    ASSERT_TRUE(has_entry('B'));

    Call c;
    Typist t;
    answer_logon(c, t, 3);  // last on eleven days ago: three sections are newer
    t.type("B");
    t.type("L ");            // list the slots, past the pause
    t.type("M2\rY3");        // modify bulletin 2, its date
    t.type("12/22/26\r");
    const int stamped_at = t.at(t.bytes.size());
    t.type("YQQ");           // confirm, leave the entry (saved), leave maintenance
    t.type("RCCCCQ\r");      // the reader from the menu
    t.type("Q");
    c.keys = {'B', 'R'};
    run_typed(c, t, dir_);
    ASSERT_EQ(0, c.run.exit_code);
    ASSERT_EQ(4u, c.segments.size());

    const std::vector<std::string>& logon = c.segments[0];
    EXPECT_NE(-1, find_line(logon, "* R[ 1] 12/22/26 Board rules"));
    EXPECT_NE(-1, find_line(logon, "*  [ 4] 12/22/26 Co-sysop notes")) << "the sysop reads every bulletin";
    EXPECT_NE(-1, find_line(logon, "12/16/26  Hardware upgrade"));
    EXPECT_EQ(-1, find_line(logon, "12/10/26"));

    const std::vector<std::string>& maint = c.segments[1];
    auto slot = [](int n, const char* title) { return fmt("[%2d] %-34.34s", n, title); };
    EXPECT_TRUE(has_line(maint, slot(1, "Board rules (required reading)") + " " + slot(2, "How to get more time")));
    EXPECT_TRUE(has_line(maint, slot(3, "File areas") + " " + slot(4, "Co-sysop notes")));
    EXPECT_TRUE(has_line(maint, slot(39, "...Unused Slot...") + " " + slot(40, "...Unused Slot...")));
    EXPECT_NE(-1, find_line(maint, "[3] Bulletin Date : 11/22/26"));
    EXPECT_NE(-1, find_line(maint, "[3] Bulletin Date : 12/22/26"));
    EXPECT_TRUE(has_line(maint, "Bulletin data saved."));

    std::string list = read_file(dir_ + "/KESPBULL.DAT");
    ASSERT_EQ(40u * 160, list.size());
    std::vector<unsigned char> bl(list.begin(), list.end());
    EXPECT_EQ("How to get more time", get_text(bl, 160, 61));
    EXPECT_EQ("12/22/26", get_text(bl, 160 + 142, 9));
    EXPECT_EQ(static_cast<uint32_t>(board_epoch(2026, 12, 22, 14, 0, 0) + stamped_at), get_u32(bl, 160 + 152));
    EXPECT_EQ("Board rules (required reading)", get_text(bl, 0, 61)) << "the other slots stay";

    // Updated after the logon block: marked again in the reader.
    const std::vector<std::string>& reader = c.segments[2];
    EXPECT_NE(-1, find_line(reader, "   [ 1] 12/22/26 Board rules"));
    EXPECT_NE(-1, find_line(reader, "*  [ 2] 12/22/26 How to get more time"));

    EXPECT_EQ(std::string("\r\n   \x03" "1KESP\x03" "2: \x03" "5viewed Bulletins") +
                  "\r\n   \x03" "1KESP\x03" "2: \x03" "5performed Bulletin/News Maintenance" +
                  "\r\n   \x03" "1KESP\x03" "2: \x03" "5viewed Bulletins" + "\r\n",
              read_file(dir_ + "/gfiles/inst-001.log"));
}

// Without ANSI the same call shows the same text, with no escape sequence
// at all: clear screen is a form feed and prompts erase with backspaces.
TEST_F(Wwiv5Call, WithoutAnsiTheCallReadsTheSame) {
    Call colour = run_call(dir_);
    ASSERT_EQ(0, colour.run.exit_code);

    harness_reset();
    dir_ = make_temp_dir();
    set_drop(board_, DROP_ANSI, "0");
    ASSERT_EQ(0, write_board(board_, dir_));
    Call plain = run_call(dir_);
    ASSERT_EQ(0, plain.run.exit_code);
    EXPECT_EQ(std::string::npos, plain.run.output.find('\x1b'));
    EXPECT_EQ(colour.segments, plain.segments);
    EXPECT_EQ(colour.prompts, plain.prompts);
}
