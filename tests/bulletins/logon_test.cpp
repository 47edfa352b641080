// Whole calls through the logon block: pause, news, bulletin list and
// reader, the last visit carried from call to call, the menu's R and B
// entries, and damaged files of every kind at logon.
#include <filesystem>

#include <random>

#include "board/board.h"
#include "bulletin_test.h"

namespace {

const int64_t NEWS_TIME = board_epoch(2026, 12, 22, 10, 0, 0);
const uint32_t HOST_LAST_ON = static_cast<uint32_t>(board_epoch(2026, 12, 21, 20, 0, 0));

class LogonTest : public BoardFixture {
protected:
    // The default board, plain text, bulletins on, news with an old and a
    // new section, an old bulletin and one updated this morning.
    static Board board() {
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        set_switch(b, CFG_LINE_BULLETINS, true);
        b.news = "~12/20/26 Old news\r\nOld body.\r\n~12/22/26 Today's news\r\nNew body.\r\n";
        b.file_time = NEWS_TIME;
        b.write_bulletin_list = true;
        b.bulletins.push_back(slot("Rules"));
        BulletinRec updated = slot("Updated");
        updated.stamp = static_cast<uint32_t>(board_epoch(2026, 12, 22, 9, 0, 0));
        b.bulletins.push_back(updated);
        return b;
    }
    DoorRun call(const Board& b, const std::string& keys) {
        EXPECT_EQ(0, write_board(b, dir_));
        return run_keys(keys);
    }
    // Another call on the same files by this caller, the clock running on.
    DoorRun again(const std::string& keys, uint16_t user = 2) {
        Board b = board();
        set_drop(b, DROP_USER_NUMBER, std::to_string(user));
        write_file(dir_ + "/CHAIN.TXT", encode_drop(b));
        return run_keys(keys);
    }
    // The next call by user n on the same board, the line up again.
    DoorRun call_as(uint16_t n, const std::string& keys) {
        fake.gone = false;
        return again(keys, n);
    }
    DoorRun run_keys(const std::string& keys) {
        keys_at_prompts(keys);
        harness_hangup_when_done();
        DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
        r.output = no_time(r.output);
        return r;
    }
    // The pieces appear in this order.
    static void in_order(const std::string& out, std::initializer_list<std::string> pieces) {
        size_t at = 0;
        for (const std::string& p : pieces) {
            size_t found = out.find(p, at);
            ASSERT_NE(std::string::npos, found) << "missing: " << p << "\nafter " << at << " in:\n" << out;
            at = found + p.size();
        }
    }
    std::string last_record() const { return read_file(dir_ + "/KESPLAST.DAT"); }
    static uint32_t record_time(const std::string& r) {
        uint32_t t = 0;
        for (int i = 0; i < 4; ++i) t |= static_cast<uint32_t>(static_cast<unsigned char>(r[2 + i])) << (8 * i);
        return t;
    }
};

TEST_F(LogonTest, TypicalLogonThenTheSameCallerAgain) {
    Board b = board();
    BulletinRec must = required(slot("Must read"));
    b.bulletins.push_back(must);
    DoorRun r = call(b, " C" "Q\r" "3\r" "Q\r" "N");
    EXPECT_EQ(0, r.exit_code);
    in_order(r.output, {"[PAUSE]\b \b\b \b\b \b\b \b\b \b\b \b\b \b", "Test Board System News\r\n\r\n",
                        "12/22/26 Today's news", "New body.", "[C]ontinue or [Q]uit: C",
                        "'*' Denotes new/updated bulletin.", "   [ 1] 01/01/26 Rules", "*  [ 2] 01/01/26 Updated",
                        "* R[ 3] 01/01/26 Must read", "View which bulletin (Q=Quit)? Q\r\n",
                        "The Sysop requires you read to the following bulletin(s):\r\n3\r\n\r\n",
                        "View which bulletin (Q=Quit)? 3\r\n\x0c", "Text of Must read.",
                        "View which bulletin (Q=Quit)? Q\r\n\r\n",
                        "Would you care to view any of the extended information screens? No"});
    EXPECT_EQ(std::string::npos, r.output.find("Old news"));
    const std::string rec = last_record();
    ASSERT_EQ(6u, rec.size());
    EXPECT_EQ(2, rec[0]);
    const uint32_t end_of_block = record_time(rec);
    EXPECT_GT(end_of_block, static_cast<uint32_t>(board_epoch(2026, 12, 22, 14, 0, 0)));
    EXPECT_LE(end_of_block, static_cast<uint32_t>(harness_now()));

    // The same caller again: the last visit is the end of that logon
    // block, so nothing is new now.
    r = again(" N");
    in_order(r.output, {"[PAUSE]", "Test Board System News\r\n\r\nNo new system news since your last visit.\r\n\r\n",
                        "No new, or updated bulletins since last visit.\r\n", "Would you care"});
    EXPECT_EQ(std::string::npos, r.output.find("View which bulletin"));
    EXPECT_GT(record_time(last_record()), end_of_block);
}

TEST_F(LogonTest, AnotherCallerInBetweenLeavesEachCallersOwnVisit) {
    DoorRun r = call(board(), " C" "Q\r" "N");
    EXPECT_NE(std::string::npos, r.output.find("*  [ 2] 01/01/26 Updated"));
    r = again(" C" "Q\r" "N", 3);  // caller 3, never seen: the host's last-on time
    EXPECT_NE(std::string::npos, r.output.find("*  [ 2] 01/01/26 Updated"));
    EXPECT_EQ(3, last_record()[0]);
    r = again(" N", 2);  // caller 2 again: their own visit, though the file holds caller 3
    EXPECT_NE(std::string::npos, r.output.find("No new, or updated bulletins since last visit.")) << r.output;
    EXPECT_EQ(2, last_record()[0]);
    EXPECT_EQ(6u, last_record().size());
}

// A day on a WWIV 5 style board: the host moves a caller's last-on time
// when they hang up, and other callers come and go in between.  Whoever
// called meanwhile, a caller who dropped the line inside the logon block
// is shown the news again and held at the required bulletin again.
TEST_F(LogonTest, ADayOfCallsByThreeUsers) {
    Board b = board();
    b.bulletins.push_back(required(slot("Must read")));
    // Written last night, after everyone's last call.
    b.news = "~12/20/26 Old news\r\nOld body.\r\n~12/21/26 Late news\r\nLate body.\r\n~12/22/26 Today's news\r\n"
             "New body.\r\n";
    for (uint16_t n = 1; n <= 3; ++n)
        user(b, n).set_text(USER_LAST_ON_DATE, "12/21/26").set_u32(USER_LAST_ON_TIME, HOST_LAST_ON);
    ASSERT_EQ(0, write_board(b, dir_));
    // What the host does when a caller hangs up: last on now.
    auto host_logs_off = [&](uint16_t n) {
        user(b, n).set_text(USER_LAST_ON_DATE, "12/22/26").set_u32(USER_LAST_ON_TIME, static_cast<uint32_t>(harness_now()));
        auto users = encode_users(b);
        write_file(dir_ + "/data/USER.LST", std::string(users.begin(), users.end()));
    };
    const std::string held = "requires you read to the following bulletin(s):\r\n3\r\n";
    const std::string late = "12/21/26 Late news", news = "12/22/26 Today's news";

    // ALICE (2) sees the news, is held at bulletin 3 and hangs up.
    DoorRun r = call_as(2, " CC" "Q\r");
    in_order(r.output, {late, news});
    EXPECT_NE(std::string::npos, r.output.find(held));
    host_logs_off(2);
    // SAM (1) goes through the whole block, reading bulletin 3.
    r = call_as(1, " CC" "3\r" "Q\r" "N");
    EXPECT_NE(std::string::npos, r.output.find("Would you care")) << r.output;
    host_logs_off(1);
    EXPECT_EQ(1, last_record()[0]);
    // ALICE again: the news and the hold, as if she had never left, though
    // the host has her last on today.
    r = call_as(2, " CC" "Q\r" "3\r" "Q\r" "N");
    in_order(r.output, {late, news, "* R[ 3] 01/01/26 Must read", held, "Text of Must read.", "Would you care"});
    host_logs_off(2);
    // BOB (3), then ALICE once more: nothing is new to her now.
    r = call_as(3, " CC" "3\r" "Q\r" "N");
    EXPECT_NE(std::string::npos, r.output.find("* R[ 3] 01/01/26 Must read"));
    host_logs_off(3);
    r = call_as(2, " N");
    in_order(r.output, {"No new system news since your last visit.", "No new, or updated bulletins since last visit."});
    EXPECT_EQ(2, last_record()[0]);
    EXPECT_EQ(6u, last_record().size());
}

TEST_F(LogonTest, BulletinsOffMeansNoBlockAndNoFiles) {
    Board b = board();
    set_switch(b, CFG_LINE_BULLETINS, false);
    b.write_bulletin_list = false;
    DoorRun r = call(b, "N");
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(std::string::npos, r.output.find("[PAUSE]"));
    EXPECT_EQ(std::string::npos, r.output.find("System News"));
    EXPECT_FALSE(file_exists(dir_ + "/KESPLAST.DAT"));
    EXPECT_FALSE(file_exists(dir_ + "/KESPBULL.DAT"));
}

TEST_F(LogonTest, TheMenuOffersReaderAndMaintenance) {
    Board b = board();
    set_drop(b, DROP_IS_SYSOP, "1");
    DoorRun r = call(b, " C" "Q\r" "Y" "R" "CC" "Q\r" "Q");
    EXPECT_NE(std::string::npos, r.output.find("[B]ulletin Maintenance\r\n")) << r.output;
    // From the menu: every section, and nothing new since the logon block.
    in_order(r.output, {"[R]ead System News/Bulletins\r\n", "Which option [", "R\r\n", "Test Board System News",
                        "12/20/26 Old news", "12/22/26 Today's news", "   [ 1] 01/01/26 Rules",
                        "   [ 2] 01/01/26 Updated"});

    // A caller who is not the sysop is not offered maintenance.
    fresh_start();
    r = call(board(), " C" "Q\r" "Y" "Q");
    EXPECT_EQ(std::string::npos, r.output.find("[B]ulletin Maintenance"));
    EXPECT_NE(std::string::npos, r.output.find("[R]ead System News/Bulletins"));

    // No slot in use: no reader either.
    fresh_start();
    b = board();
    b.bulletins.clear();
    r = call(b, " C" "Y" "Q");
    EXPECT_NE(std::string::npos, r.output.find("No new, or updated bulletins since last visit."));
    EXPECT_EQ(std::string::npos, r.output.find("[R]ead System News/Bulletins"));
}

TEST_F(LogonTest, AnExpiredCallDoesNotAdvanceTheVisit) {
    Board b = board();
    set_drop(b, DROP_SECONDS_LEFT, "-5.00");
    EXPECT_EQ(0, write_board(b, dir_));
    harness_hangup_when_done();
    DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("Time Expired."));
    EXPECT_EQ(std::string::npos, r.output.find("[PAUSE]"));
    // The record is made for the caller, with the host's last-on time.
    ASSERT_EQ(6u, last_record().size());
    EXPECT_EQ(2, last_record()[0]);
    EXPECT_LT(record_time(last_record()), static_cast<uint32_t>(board_epoch(2026, 12, 22, 14, 0, 0)));
}

TEST_F(LogonTest, HangingUpInTheReaderKeepsTheRequiredReading) {
    Board b = board();
    b.bulletins.push_back(required(slot("Must read")));
    // The caller tries to leave, is told to read bulletin 3, and hangs up.
    DoorRun r = call(b, " C" "Q\r");
    EXPECT_EQ(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("requires you read to the following bulletin(s):\r\n3\r\n"));
    const uint32_t kept = record_time(last_record());
    EXPECT_LT(kept, static_cast<uint32_t>(board_epoch(2026, 12, 22, 14, 0, 0)));

    // The next call (a caller on the line again) is held in the reader;
    // reading the bulletin lets the caller out, and only then does the
    // visit count.
    fake.gone = false;
    r = again(" C" "Q\r" "3\r" "Q\r" "N");
    in_order(r.output, {"* R[ 3] 01/01/26 Must read", "View which bulletin (Q=Quit)? Q\r\n",
                        "requires you read to the following bulletin(s):\r\n3\r\n", "Text of Must read.",
                        "Would you care to view any of the extended information screens? No"});
    EXPECT_GT(record_time(last_record()), kept);
    r = again(" N");
    EXPECT_NE(std::string::npos, r.output.find("No new, or updated bulletins since last visit.")) << r.output;
}

// A caller with ten minutes, held at a required bulletin, who answers
// anything but the bulletin every 40 seconds: the call ends as the time
// runs out, and the visit does not count.
TEST_F(LogonTest, HeldInTheReaderNoLongerThanTheCallersTime) {
    Board b = board();
    b.bulletins.push_back(required(slot("Must read")));
    set_drop(b, DROP_SECONDS_LEFT, "600.00");
    ASSERT_EQ(0, write_board(b, dir_));
    const int64_t start = harness_now();
    harness_key_at(1000, " ");
    harness_key_at(2000, "C");
    for (int64_t at = 40000; at <= 15 * 60000; at += 40000) harness_key_at(at, "Q\r");
    DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
    EXPECT_EQ(0, r.exit_code);
    const size_t expired = r.output.find("\r\nTime Expired.\r\n");
    ASSERT_NE(std::string::npos, expired) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("requires you read to the following bulletin(s):"));
    EXPECT_EQ(std::string::npos, r.output.find("View which bulletin", expired));
    EXPECT_LE(harness_now() - start, 602) << "the door is gone within a second of the time";
    EXPECT_EQ(record_time(last_record()), HOST_LAST_ON) << "the visit does not count";
}

// Damaged files at logon: each gives its message or its behaviour, the
// call ends normally, and an existing bulletin list is never lost.
TEST_F(LogonTest, DamagedFilesAtLogon) {
    std::mt19937 gen(11);
    std::string random(7000, '\0');
    for (char& c : random) c = static_cast<char>(gen() & 0xFF);
    const std::string good_list = [] {
        auto v = encode_bulletins(board().bulletins);
        return std::string(v.begin(), v.end());
    }();
    std::string longer = good_list + good_list.substr(0, 3 * BULLETIN_RECORD_SIZE);
    struct Case {
        const char* name;
        const char* file;  // relative to the board
        std::string bytes;  // "<missing>" or "<dir>" for those
        const char* says;
    };
    const Case cases[] = {
        {"list missing", "KESPBULL.DAT", "<missing>", "Couldn't open KESPBULL.DAT\r\nCreating file.\r\n"},
        {"list empty", "KESPBULL.DAT", "", "No new, or updated bulletins since last visit."},
        {"list short", "KESPBULL.DAT", good_list.substr(0, 200), "No new, or updated bulletins since last visit."},
        {"list longer", "KESPBULL.DAT", longer, "*  [ 2] 01/01/26 Updated"},
        {"list random", "KESPBULL.DAT", random, ""},  // the call may end in the reader
        {"list a directory", "KESPBULL.DAT", "<dir>",
         "Couldn't open KESPBULL.DAT\r\nCreating file.\r\nCouldn't create KESPBULL.DAT.\r\n"},
        {"last visit empty", "KESPLAST.DAT", "", "*  [ 2] 01/01/26 Updated"},
        {"last visit short", "KESPLAST.DAT", std::string("\x02\x00\x01", 3), "*  [ 2] 01/01/26 Updated"},
        {"last visit a directory", "KESPLAST.DAT", "<dir>", "Couldn't create KESPLAST.DAT!\r\n"},
        {"visits random", "KESPVIST.DAT", random, "*  [ 2] 01/01/26 Updated"},
        {"visits a directory", "KESPVIST.DAT", "<dir>", "Couldn't write to KESPVIST.DAT!\r\n"},
        {"news missing", "NEWS.TXT", "<missing>", "'*' Denotes new/updated bulletin."},
        {"news empty", "NEWS.TXT", "", "No new system news since your last visit."},
        {"news without sections", "NEWS.TXT", "Some text\r\n", "No new system news since your last visit."},
        {"news with long lines", "NEWS.TXT", "~12/22/26 " + std::string(600, 'n') + "\r\n", "nnnnnnnnnn"},
        {"news a directory", "NEWS.TXT", "<dir>", "'*' Denotes new/updated bulletin."},
        {"bulletin text missing", "Updated.TXT", "<missing>", "Updated.TXT not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_start();
        Board b = board();
        ASSERT_EQ(0, write_board(b, dir_));
        const std::string path = dir_ + "/" + c.file;
        std::remove(path.c_str());
        if (c.bytes == "<dir>") {
            ASSERT_TRUE(std::filesystem::create_directory(path));
        } else if (c.bytes != "<missing>") {
            write_file(path, c.bytes);
        }
        const bool list_case = std::string(c.file) == "KESPBULL.DAT";
        const std::string list_before = list_case ? c.bytes : good_list;
        DoorRun r = run_keys(" Q\r" "2\r" "Q\r" "N");
        EXPECT_EQ(0, r.exit_code);
        EXPECT_NE(std::string::npos, r.output.find(c.says)) << r.output;
        if (*c.says) {
            EXPECT_NE(std::string::npos, r.output.find("Returning to Test Board..."));
        }
        if (list_before != "<missing>" && list_before != "<dir>") {
            EXPECT_EQ(list_before, read_file(dir_ + "/KESPBULL.DAT")) << "the list is never rewritten at logon";
        }
    }
}

}  // namespace
