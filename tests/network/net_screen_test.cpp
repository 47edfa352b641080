// The network statistics screen, byte for byte: node lines, the short and
// the wide table, the rows' marks and times, DEAD.NET lines, "--NONE--",
// what is loaded once and what is measured afresh, and the sysop log.
#include <string>
#include <vector>

#include "net_test.h"
#include "board/network_files.h"
#include "control/call_files.h"
#include "network/net_screen.h"
#include "term/output.h"

namespace {

// Each test builds a board, loads it, and compares the text the screen sends. Tests that need the
// load result call show_network_statistics themselves, because screen() drops it.
class NetScreenTest : public NetTest {
protected:
    // Takes the output twice: the first take throws away what came before, so the returned text is
    // that of a single showing and two showings can be compared.
    std::string screen() {
        harness_take_output();
        show_network_statistics();
        return harness_take_output();
    }
    // A time stamp relative to the harness clock, in the 32-bit form of the contact records. A
    // negative argument gives a time still to come, which the screen shows as "Time corrupted".
    static uint32_t ago(int64_t seconds) { return static_cast<uint32_t>(harness_now() - seconds); }
};

// The date is fixed text, so the expectations hold only while the harness clock stands on that
// day.
const char TITLE_TEXT[] = "\r\n  -[ Test Board Network Statistics for 12/22/26 ]-\r\n\r\n";
// The headings for a board with one network. The spaces before the line ends are part of what is
// compared.
const char SHORT_HEADERS[] =
    "\r\n"
    " Net     Bytes              Time       Since       Last       \r\n"
    " Node   Pending      Connect          Transfer         Attempt\r\n";
// The headings once there are two networks: a name column comes first, and the rows and DEAD lines
// then carry the network's name too.
const char WIDE_HEADERS[] =
    "\r\n"
    "  Network   Net     Bytes              Time       Since       Last       \r\n"
    "    Name    Node   Pending      Connect          Transfer         Attempt\r\n";

// The contact record has times but 0 bytes pending, so it makes no row although node 1 is called.
// Only DEAD.NET differs between the cases.
TEST_F(NetScreenTest, OneNetworkWithNothingToShow) {
    // "--NONE--" only when neither a row nor a DEAD line was written; an
    // empty DEAD.NET still counts as a line.
    const struct {
        // No value means there is no DEAD.NET at all; an empty string means a file of 0 bytes.
        std::optional<std::string> dead;
        const char* tail;
    } cases[] = {
        {std::nullopt, "--NONE--\r\n"},
        {std::string(), "  DEAD        0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        fresh_start();
        load(board_with({wwivnet("@1", std::vector<ContactRec>{{1, 5, 5, 5, 0}}, c.dead)}));
        EXPECT_EQ(std::string(TITLE_TEXT) + "WWIVnet Node        : @4711  (NET38)\r\n\r\n" + SHORT_HEADERS + c.tail,
                  screen());
    }
}

TEST_F(NetScreenTest, OneNetworkRowsAndItsDeadFile) {
    // The "@9" stands inside quotes, so it is an option of node 8 and not a record: contact 9 has
    // nothing to match and is left out. Node 5 appears twice, and its last record, without '+', is
    // the one that counts.
    Board b = board_with({wwivnet("@1\r\n@5 +\r\n@8 = \"@9\"\r\n@5\r\n",
                                  std::vector<ContactRec>{
                                      {1, ago(5400), ago(86400), 0, 12345},
                                      {9, ago(10), ago(10), ago(10), 100},  // no call-out record
                                      {5, ago(1), ago(172800 + 3661), ago(-60), 7},
                                      {8, 0, 0, 0, 0},  // nothing pending
                                      {1, 0, 0, 0, 4294967295u},
                                  },
                                  std::string())});
    load(b);
    // Rows keep the file's order, and node 1 is listed twice because it has two records. 5400
    // seconds is 1:30:00, 172800 + 3661 is 2 days 1:01:01, and a stamp of 0 is "- NEVER -". The
    // largest count has ten digits in a column of eight, so it pushes the rest of its row two
    // places right instead of being cut.
    EXPECT_EQ(std::string(TITLE_TEXT) + "WWIVnet Node        : @4711  (NET38)\r\n\r\n" + SHORT_HEADERS +
                  // mark, node, bytes, then connect, transfer, attempt in 16 columns each
                  "*    1    12345   0 days  1:30:00  1 day   0:00:00       - NEVER - \r\n"
                  "*    5        7   0 days  0:00:01  2 days  1:01:01   Time corrupted\r\n"
                  "*    1 4294967295        - NEVER -        - NEVER -        - NEVER - \r\n"
                  "  DEAD        0\r\n"
                  "\r\n",
              screen());
}

TEST_F(NetScreenTest, TheMarkFollowsTheCallingRuleOfTheLastRecord) {
    // Tuesday 14:00: '=' and '-' forbid it, '+' always, a window may not.
    Board b = board_with({wwivnet("@1 = @2 - @3 + @4 (8)17 @5 (15)17 @6 + @6",
                                  std::vector<ContactRec>{{1, 0, 0, 0, 1},
                                                          {2, 0, 0, 0, 1},
                                                          {3, 0, 0, 0, 1},
                                                          {4, 0, 0, 0, 1},
                                                          {5, 0, 0, 0, 1},
                                                          {6, 0, 0, 0, 1}})});
    load(b);
    std::string out = screen();
    std::string marks;
    // Starts at the end of the heading line and takes the first character of each line after it.
    // The check against the size stops the loop at the last line end, where no character follows.
    for (size_t at = out.find("\r\n", out.find("Attempt")); at + 2 < out.size(); at = out.find("\r\n", at + 2))
        marks += out[at + 2];
    // Nodes 1, 2 and 3 have no mark because of '=', '-' and '+'. Node 4's window of 8 to 17 holds
    // 14:00 and node 5's of 15 to 17 does not. Node 6 is marked because its later plain record
    // replaces the one with '+'. The final '\r' is the blank line after the rows.
    EXPECT_EQ("   * *\r", marks);
}

TEST_F(NetScreenTest, TwoNetworksTheSecondWithoutANode) {
    // This network has a call-out record, pending mail and a DEAD.NET, all that would give lines
    // elsewhere. With node number 0 it gets its node line and nothing more.
    BoardNetwork fido{"FidoNetworkLong", "fido/", 0, std::string("@2"),
                      std::vector<ContactRec>{{2, 0, 0, 0, 50}}, std::string("xx")};
    // The spaces after the name are dropped before the node line is padded, so both colons stand
    // in the same column. The '+' leaves the row without a mark, and 1536 is the length of
    // DEAD.NET.
    BoardNetwork wwiv{"WWIVnet  ", "net/", 4711, std::string("@1 +"),
                      std::vector<ContactRec>{{1, ago(60), ago(3600), ago(86400 * 3), 2048}}, std::string(1536, 'x')};
    load(board_with({wwiv, fido}));
    EXPECT_EQ(std::string(TITLE_TEXT) +
                  "WWIVnet Node        : @4711  (NET38)\r\n"
                  "FidoNetworkLong Node: @0     (NET38)\r\n"
                  "\r\n" +
                  WIDE_HEADERS +
                  "  WWIVnet        1     2048   0 days  0:01:00  0 days  1:00:00  3 days  0:00:00\r\n"
                  "  WWIVnet     DEAD     1536\r\n"
                  "\r\n",
              screen());
    EXPECT_EQ(1, current_network);  // the last network stays selected
    // The node number goes with the selected network, and here that is 0.
    EXPECT_EQ(0, current_node);
}

TEST_F(NetScreenTest, LongNamesAreCutInRowsButNotInDeadLines) {
    BoardNetwork a{"ABCDEFGHIJKLMNOP", "a/", 1, std::string("@3"), std::vector<ContactRec>{{3, 0, 0, 0, 9}},
                   std::string("abc")};
    // A network with a node number but no files adds no row and no DEAD line. "--NONE--" still
    // stays away, since the first network wrote something.
    BoardNetwork b{"Short", "b/", 2, {}, {}, {}};
    load(board_with({a, b}));
    std::string out = screen();
    // The row keeps the first 10 characters of the name, which holds the columns in place; the
    // DEAD line prints all 16.
    EXPECT_NE(std::string::npos, out.find("* ABCDEFGHIJ     3        9  ")) << out;
    EXPECT_NE(std::string::npos, out.find("\r\n  ABCDEFGHIJKLMNOP  DEAD        3\r\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("--NONE--"));
}

TEST_F(NetScreenTest, NetworkNamesAreShownNeverObeyed) {
    // NETWORKS.DAT names come from the host and the systems it talks to: a
    // window-title sequence, IAC DO TTYPE and DEL show as dots in the node
    // line, the rows and the DEAD line alike.
    const std::string hostile = std::string("\x1b]0;x\x07\xff\xfd\x18\x7f\x03" "5N", 12);
    BoardNetwork a{hostile, "a/", 1, std::string("@3"), std::vector<ContactRec>{{3, 0, 0, 0, 9}}, std::string("abc")};
    BoardNetwork b{"Short", "b/", 2, {}, {}, {}};
    load(board_with({a, b}));
    const std::string out = screen();
    // One dot stands for each replaced byte, so the name keeps its length of 12. The byte \xfd is
    // passed through as it is.
    const std::string dotted = ".]0;x..\xfd...5";
    EXPECT_NE(std::string::npos, out.find(dotted + " Node")) << out;
    // The cut to 10 characters counts the dots like other characters.
    EXPECT_NE(std::string::npos, out.find("* " + dotted.substr(0, 10) + "     3")) << out;
    EXPECT_NE(std::string::npos, out.find("  " + dotted + "  DEAD")) << out;
    // Looks through the whole screen, not just the three places above, for the raw bytes.
    for (char c : std::string("\x1b\x07\xff\x18\x7f\x03", 6)) EXPECT_EQ(std::string::npos, out.find(c)) << int(c);
}

TEST_F(NetScreenTest, ColoursOfEveryPiece) {
    Board b = board_with({wwivnet("@1", std::vector<ContactRec>{{1, 0, 0, 0, 5}}, std::string("x"))});
    // Switches colour on for this test; the others compare text without colour sequences.
    set_drop(b, DROP_ANSI, "1");
    load(b);
    // Returns the sequence for an attribute as a string, copied before the local buffer goes out
    // of scope.
    auto c = [](uint8_t attr) {
        char buf[16];
        return std::string(color_string(attr, buf));
    };
    const std::string end = c(0x07) + "\r\n";
    // The output layer resets the colour before each line feed; the test
    // looks at the screen's own pieces.
    std::string out = screen();
    // Each pass turns one "\r", reset, "\n" into a plain line end, so the matches run out and the
    // loop ends.
    for (size_t at; (at = out.find("\r" + c(0x07) + "\n")) != std::string::npos;) out.replace(at, 2 + c(0x07).size(), "\r\n");
    // The padding belongs to the piece it pads: a colour change comes before the column's leading
    // spaces, and the widths are those of the screen without colour.
    EXPECT_EQ("\r\n  " + c(0x4F) + "-[ Test Board Network Statistics for 12/22/26 ]-" + end + "\r\n" + c(0x0B) +
                  "WWIVnet Node        :" + c(0x0A) + " @4711  (NET38)" + end + "\r\n\r\n" + c(0x06) +
                  " Net     Bytes              Time       Since       Last       " + end + c(0x06) +
                  " Node   Pending      Connect          Transfer         Attempt" + end + c(0x0C) + "*" + c(0x02) +
                  "    1 " + c(0x0A) + "       5  " + c(0x0B) + "      - NEVER -  " + c(0x0E) + "      - NEVER -  " +
                  c(0x0D) + "      - NEVER - " + end + "  " + c(0x09) + "DEAD " + c(0x0A) + "       1" + end +
                  "\r\n",
              out);
}

TEST_F(NetScreenTest, TablesLoadOnceDeadFilesAreMeasuredEachTime) {
    load(board_with({wwivnet("@1", {}, std::string("abc"))}));
    std::string first = screen();
    EXPECT_NE(std::string::npos, first.find("  DEAD        3\r\n"));
    // CONTACT.NET was missing: tried again.  CALLOUT.NET was loaded: kept.
    write_file(path("net/CONTACT.NET"), std::string("\x01\x00", 2) + std::string(28, '\0') + std::string("\x05\0\0\0", 4));
    // Were this read, node 1 would lose its mark. The '*' expected below shows that the first
    // table is still in use.
    write_file(path("net/CALLOUT.NET"), "@1 +");
    write_file(path("net/DEAD.NET"), "abcdef");
    std::string second = screen();
    EXPECT_NE(std::string::npos, second.find("*    1        5  ")) << second;
    EXPECT_NE(std::string::npos, second.find("  DEAD        6\r\n"));
    // Now both are loaded: neither file is read again.
    write_file(path("net/CONTACT.NET"), "");
    // An empty CONTACT.NET would leave no row if it were read again, so equal text up to the DEAD
    // line proves that the table was kept.
    EXPECT_EQ(second.substr(0, second.find("DEAD")), screen().substr(0, second.find("DEAD")));
}

TEST_F(NetScreenTest, AFileLargerThanItsTableListsEveryRowInOrder) {
    // More listed records than one block keeps: the rest comes from the
    // file, row for row as if the table held them all.
    const int records = 20000;
    std::vector<ContactRec> contacts;
    // The pending count is 1000 plus the record's index, so a row lost, repeated or out of place
    // changes the text. Every fifth record has nothing pending.
    for (int i = 0; i < records; ++i)
        contacts.push_back(ContactRec{static_cast<uint16_t>(1 + i % 4), 0, 0, 0, i % 5 ? 1000u + i : 0u});
    load(board_with({wwivnet("@1 @2 @4", contacts)}));
    const std::string out = screen();
    // An offset above 0 means that part of the file was left out of the table.
    ASSERT_LT(0u, contact_rest_offset(networks[0]));
    // Of 20000 records, 4/5 have bytes pending and 3/4 of those name a called node: 12000 rows.
    // With fewer than 7000 kept, over 5000 must come from the file.
    EXPECT_LT(networks[0].contact_count, 7000);
    std::string want;
    for (int i = 0; i < records; ++i) {
        if (i % 5 == 0 || i % 4 == 2) continue;  // nothing pending; node 3 is not called
        char row[96];
        // Rebuilds a row from the column widths, 69 characters with its line end. The first is for
        // index 1: node 2 with 1001 bytes.
        std::snprintf(row, sizeof row, "*%5d %8ld  %16s %16s %16s\r\n", 1 + i % 4, 1000L + i, " - NEVER - ",
                      " - NEVER - ", " - NEVER - ");
        want += row;
    }
    const size_t from = out.find("Attempt\r\n") + 9;
    const std::string got = out.substr(from);
    size_t differ = 0;
    while (differ < got.size() && differ < want.size() && got[differ] == want[differ]) ++differ;
    // Compared as a truth value so that a failure prints 150 bytes from the first difference
    // rather than two texts of some 828000 bytes. The extra line end is the blank line that closes
    // the list.
    EXPECT_TRUE(want + "\r\n" == got) << "from byte " << differ << ": " << got.substr(differ, 150);
}

// The calendar clock, watched: how often the screen asks it the time.
int clock_reads;
// The original functions are held in globals because the lambdas put in their place must convert
// to plain function pointers and so cannot capture.
int64_t (*watched_now)();
void (*watched_local_time)(int64_t, LocalTime*);

// Compares the two counts with each other, so the screen may read the clock several times as long
// as the number does not grow with the rows.
TEST_F(NetScreenTest, TheClockIsReadOncePerScreenNotPerRow) {
    int reads[2];
    for (int rows : {1, 300}) {
        fresh_start();
        load(board_with({wwivnet("@1 -", std::vector<ContactRec>(rows, ContactRec{1, ago(60), ago(60), ago(60), 5}))}));
        clock_reads = 0;
        // Hooked in after the board is loaded, so that only the screen's own reads are counted.
        watched_now = platform.now;
        watched_local_time = platform.local_time;
        platform.now = [] { return ++clock_reads, watched_now(); };
        platform.local_time = [](int64_t t, LocalTime* out) { ++clock_reads, watched_local_time(t, out); };
        const std::string out = screen();
        // Put back before the assertion below, which leaves the test at once on failure and would
        // leave the counting functions in place for later tests.
        platform.now = watched_now;
        platform.local_time = watched_local_time;
        // Makes sure that rows with worked-out times were really shown; without them equal counts
        // would prove nothing.
        ASSERT_NE(std::string::npos, out.find(" 0 days  0:01:00")) << out;
        reads[rows == 1 ? 0 : 1] = clock_reads;
    }
    EXPECT_EQ(reads[0], reads[1]) << "reads with 1 row and with 300";
}

TEST_F(NetScreenTest, EachShowingIsLoggedForTheSysop) {
    load(board_with({wwivnet({}, {})}));
    screen();
    screen();
    std::string log = read_file(call_info.sysop_log_path);
    // Split after each \x03 so that the digit that follows is a character of its own and not part
    // of the hex escape.
    const std::string entry = "   \x03" "1KESP\x03" "2: \x03" "5viewed Network Statistics";
    int entries = 0;
    // Searching on from one past each match counts every entry once.
    for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) ++entries;
    EXPECT_EQ(2, entries) << log;
}

TEST_F(NetScreenTest, MoreThan127NetworksAreCountedAndShown) {
    std::vector<BoardNetwork> nets;
    // Node number 0 and no files: these networks give node lines only, so the rows and the DEAD
    // line can come from the last one alone.
    for (int i = 0; i < 200; ++i) nets.push_back({"N" + std::to_string(i), "n" + std::to_string(i) + "/", 0, {}, {}, {}});
    nets[199] = {"Last", "last", 77, std::string("@3"), std::vector<ContactRec>{{3, 0, 0, 0, 1}}, std::string()};
    load(board_with(nets));
    EXPECT_EQ(200, network_count);
    std::string out = screen();
    // Index 128 is the first number past what a signed byte holds and the one after it, so a
    // narrow counter would not reach this line.
    EXPECT_NE(std::string::npos, out.find("N128 Node           : @0     (NET38)\r\n"));
    EXPECT_NE(std::string::npos, out.find("* Last           3        1  "));
    EXPECT_NE(std::string::npos, out.find("  Last        DEAD        0\r\n"));
    EXPECT_EQ(199, current_network);
}

// The screen as the menu runs it: it stops where memory ran out and
// returns that, and the door says so and ends.
int menu_run() {
    // Gives the exit code, or -1 if the program was not ended.
    return exit_code_of([] { end_if_out_of_memory(show_network_statistics()); });
}

TEST_F(NetScreenTest, NoMemoryWhileLoadingEndsTheProgram) {
    load(board_with({wwivnet("@1 @2", {})}));
    // The first request already fails: the buffer for CALLOUT.NET, whose text "@1 @2" is 5 bytes
    // long.
    harness_fail_allocs_after(0);
    harness_take_output();
    EXPECT_EQ(LOAD_NO_MEMORY, show_network_statistics().status);
    EXPECT_EQ(std::string::npos, harness_output().find("memory")) << "the screen says nothing of it";
    fresh_start();
    load(board_with({wwivnet("@1 @2", {})}));
    harness_fail_allocs_after(0);
    harness_take_output();
    EXPECT_EQ(1, menu_run());
    const std::string message = "\r\nNot enough memory, needed 5 bytes.\r\n\r\n";
    std::string out = harness_take_output();
    // Checked first because the subtraction below would wrap round if the output were shorter than
    // the message.
    ASSERT_GE(out.size(), message.size());
    EXPECT_EQ(message, out.substr(out.size() - message.size())) << out;
}

// The memory the platform gives the door's tables runs out at each of the
// screen's requests in turn: CALLOUT.NET's bytes, its table, then the
// block of CONTACT.NET's records.
TEST_F(NetScreenTest, ThePlatformsMemoryRunningOutEndsTheProgram) {
    // How many requests succeed before one fails. The sizes follow from the files: 5 bytes of
    // text; 2 nodes and 2 spare entries of 6 bytes, 24; 3 records and 2 spare of 34 bytes, 170.
    struct {
        int granted;
        const char* message;
    } cases[] = {
        {0, "\r\nNot enough memory, needed 5 bytes.\r\n\r\n"},
        {1, "\r\nNot enough memory, needed 24 bytes.\r\n\r\n"},
        {2, "\r\nNot enough memory, needed 170 bytes.\r\n\r\n"},
    };
    for (const auto& c : cases) {
        fresh_start();
        load(board_with({wwivnet("@1 @2", std::vector<ContactRec>(3, ContactRec{1, 0, 0, 0, 5}))}));
        harness_fail_allocs_after(c.granted);
        EXPECT_EQ(1, menu_run()) << c.granted;
        const std::string out = harness_take_output();
        // The headings are out before the tables are loaded, and the message follows them
        // directly, with no row and no "--NONE--" between.
        const std::string want = std::string(SHORT_HEADERS) + c.message;
        ASSERT_GE(out.size(), want.size()) << c.granted;
        EXPECT_EQ(want, out.substr(out.size() - want.size())) << c.granted;
    }
    // With memory enough the same screen is whole.
    fresh_start();
    load(board_with({wwivnet("@1 @2", std::vector<ContactRec>(3, ContactRec{1, 0, 0, 0, 5}))}));
    // Three grants cover the text buffer, the node table and the contact block, which is all this
    // screen needs to show its rows.
    harness_fail_allocs_after(3);
    EXPECT_NE(std::string::npos, screen().find("*    1        5  "));
}

}  // namespace
