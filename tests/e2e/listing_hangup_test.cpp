// A caller who goes in the middle of a long listing: news, a bulletin, R,
// the network screen on a large CONTACT.NET and the top ten on a large
// user list.  The real door, first as a host runs it that relays the
// caller over a pipe (the caller's input ends: end of file), then under
// the host relay (the line drops: SIGHUP and EIO); each with a reader that
// takes the output as fast as it comes and with one that has stopped
// reading, so that the door's writes cannot proceed.  The call ends within
// a second, whatever the listing, and the listing is cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/console_run.h"
#include "support/harness.h"
#include "support/host_relay.h"
#include "support/pty_run.h"

namespace {

constexpr int LINES = 200000;  // of news or bulletin text: some 15 MB
const char SHOWN[] = "listing line 100 ";
const char END_TEXT[] = "END OF THE LISTING";

// Lines to list, then a last line that a listing cut short never shows.
std::string long_text(const std::string& head) {
    std::string s = head;
    s.reserve(static_cast<size_t>(LINES) * 72);
    for (int i = 1; i <= LINES; ++i)
        s += "listing line " + std::to_string(i) + " of a text that goes on and on for the caller\r\n";
    return s + END_TEXT + "\r\n";
}

// A remote caller on the default board whose last visit was long ago.
Board caller_board() {
    Board b = default_board();
    remote_caller_now(b);
    user(b, 2).set_text(USER_LAST_ON_DATE, "01/01/20").set_u32(USER_LAST_ON_TIME, 1577836800u);
    return b;
}

BulletinRec bulletin(const std::string& text, uint32_t stamp) {
    BulletinRec r;
    r.title = "Long";
    r.path = "LONG.TXT";
    r.date_text = "12/20/26";
    r.stamp = stamp;
    r.text = text;
    return r;
}

Board news_board() {
    Board b = caller_board();
    set_switch(b, CFG_LINE_BULLETINS, true);
    b.news = long_text("~12/22/26 The news\r\n");
    return b;
}

Board bulletin_board() {
    Board b = caller_board();
    set_switch(b, CFG_LINE_BULLETINS, true);
    b.write_bulletin_list = true;
    b.bulletins.push_back(bulletin(long_text(""), 4000000000u));  // newer than any visit
    return b;
}

// Nothing new at logon; the menu's R shows every section.
Board reader_board() {
    Board b = caller_board();
    user(b, 2).set_text(USER_LAST_ON_DATE, "12/24/79").set_u32(USER_LAST_ON_TIME, 4000000000u);
    set_switch(b, CFG_LINE_BULLETINS, true);
    b.news = long_text("~01/01/20 Old news\r\n");
    b.write_bulletin_list = true;
    b.bulletins.push_back(bulletin("Short.\r\n", 1));
    return b;
}

Board network_board() {
    Board b = caller_board();
    set_switch(b, CFG_LINE_NETWORK, true);
    put_u16(b.status, ST_NET_VERSION, 38);
    std::string callout;
    for (int node = 1; node <= 500; ++node) callout += "@" + std::to_string(node) + "\r\n";
    std::vector<ContactRec> contacts;
    for (uint32_t i = 0; i < 300000; ++i)
        contacts.push_back(ContactRec{static_cast<uint16_t>(1 + i % 500), 1000u, 2000u, 3000u, 512u + i});
    b.networks = {BoardNetwork{"WWIVnet", "net/", 4711, callout, contacts, std::string("dead")}};
    return b;
}

Board top_ten_board() {
    Board b = caller_board();
    set_switch(b, CFG_LINE_TOP_TEN, true);
    const size_t users = 40000;
    const size_t before = b.users.size();
    b.users.resize(users + 1);
    for (size_t n = before; n <= users; ++n)
        b.users[n]
            .set_text(USER_HANDLE, "USER " + std::to_string(n))
            .set_u8(USER_SECURITY_LEVEL, 20)
            .set_u16(USER_POSTS, static_cast<unsigned>(n % 977))
            .set_u16(USER_LOGONS, static_cast<unsigned>(n % 5003));
    put_u16(b.status, ST_USER_COUNT, static_cast<unsigned>(users));
    return b;
}

struct Listing {
    const char* name;
    Board (*board)();
    // Prompts and the caller's answers on the way in; the listing is under
    // way once `shown` has been seen, and a whole one ends with `end`.
    std::vector<std::pair<std::string, std::string>> way_in;
    std::string shown;
    std::string end;
};

const std::vector<Listing>& listings() {
    static const std::vector<Listing> all = {
        {"news", news_board, {{"[PAUSE]", "\r"}}, SHOWN, END_TEXT},
        {"a bulletin", bulletin_board, {{"[PAUSE]", "\r"}, {"View which bulletin", "1\r"}}, SHOWN, END_TEXT},
        {"R", reader_board,
         {{"[PAUSE]", "\r"}, {"extended information screens? ", "Y"}, {"Which option", "R"}}, SHOWN, END_TEXT},
        {"the network screen", network_board, {{"extended information screens? ", "Y"}, {"Which option", "N"}},
         "Attempt", "DEAD"},
        {"the top ten", top_ten_board, {{"extended information screens? ", "Y"}, {"Which option", "T"}},
         "Gathering/Tabulating data", "Top Ten Callers"},
    };
    return all;
}

// A board in a directory of its own, gone at the end.
struct BoardDir {
    std::string dir = make_temp_dir();
    explicit BoardDir(const Board& b) { EXPECT_EQ(0, write_board(b, dir)); }
    ~BoardDir() { std::filesystem::remove_all(dir); }
};

// The caller's input is a pipe, as a host that relays a remote caller makes it.
TEST(ListingHangUp, EndOfInputEndsTheCallWithinASecond) {
    for (const Listing& l : listings()) {
        for (bool reader : {true, false}) {
            const std::string what = std::string(l.name) + (reader ? ", read" : ", not read");
            BoardDir d(l.board());
            std::vector<PtyStep> script;
            for (const auto& [prompt, keys] : l.way_in) script.push_back({prompt, keys, 0, true});
            // Without a reader the door first fills the terminal and waits
            // to write; then the input ends.
            PtyStep stall{l.shown, "", 0, true};
            stall.stop_reading = true;
            if (!reader) script.push_back(stall);
            PtyStep gone{reader ? l.shown : "", "", reader ? 0 : STALLED_MS, true};
            gone.close_stdin = true;
            script.push_back(gone);
            PtyOptions o;
            o.dir = d.dir;
            o.stdin_pipe = true;
            o.timeout_ms = 60000;
            const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"}, script, o);
            ASSERT_TRUE(r.started) << what;
            EXPECT_EQ(script.size(), r.steps_done) << what << strip_ansi(r.output).substr(0, 3000);
            EXPECT_TRUE(r.exited) << what;
            EXPECT_EQ(0, r.exit_code) << what;
            EXPECT_GE(r.exit_after_script_ms, 0) << what;
            EXPECT_LT(r.exit_after_script_ms, 1000) << what;
            EXPECT_EQ(std::string::npos, r.output.find(l.end)) << what << ": the listing went on to its end";
            EXPECT_TRUE(r.modes_restored) << what;
        }
    }
}

// The line drops under the host relay, which moves a byte at a time.
TEST(ListingHangUp, AHangUpUnderTheHostRelayEndsTheCallWithinASecond) {
    for (const Listing& l : listings()) {
        for (bool reader : {true, false}) {
            const std::string what = std::string(l.name) + (reader ? ", read" : ", not read");
            BoardDir d(l.board());
            std::vector<RelayStep> script;
            for (const auto& [prompt, keys] : l.way_in) script.push_back({prompt, keys});
            RelayStep gone{l.shown, "", true};
            gone.stop_reading = !reader;
            script.push_back(gone);
            const RelayRun r = host_relay_run(std::string(KESP_BINARY) + " CHAIN.TXT", d.dir, script, 60000);
            EXPECT_EQ(script.size(), r.steps_done) << what << strip_ansi(r.output).substr(0, 3000);
            EXPECT_TRUE(r.exited) << what;
            EXPECT_EQ(0, r.exit_code) << what;
            EXPECT_GE(r.exit_after_hang_up_ms, 0) << what;
            EXPECT_LT(r.exit_after_hang_up_ms, 1000) << what;
            const std::string log = read_file(d.dir + "/gfiles/sysop.log");
            EXPECT_TRUE(log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0)
                << what << ": the sysop log's last entry is whole";
        }
    }
}

}  // namespace
