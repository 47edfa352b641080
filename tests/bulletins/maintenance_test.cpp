// Bulletin maintenance: the menu, the seven-field edit screen, delete,
// insert and modify with their slot moves, the slot list, and saves.
#include <cstdio>

#include "bulletin_test.h"
#include "bulletins/maintenance.h"
#include "bulletins/reader.h"

namespace {

// Plain-text menu with colour off. Tests that compare whole output begin with it, so a change to
// the menu's wording or blank lines breaks them as well as the menu test.
const std::string MENU =
    "\r\n[A]dd Bulletin Entry\r\n[D]elete Bulletin Entry\r\n[I]nsert New Bulletin Entry\r\n[L]ist Bulletin Entries\r\n"
    "[M]odify Bulletin Entry\r\n\r\n[Q]uit\r\n\r\nYour choice: ";

// The helpers see the list from both sides: titles() reads the table in memory and file_titles()
// reads KESPBULL.DAT. The two must be checked apart, because an insert without a title or a failed
// save leaves them different.
class MaintenanceTest : public BulletinTest {
protected:
    // Earlier output is dropped first, so the returned text starts with this run. It passes
    // through no_time, so the expected texts here carry no time-left prefix; the test that looks
    // for that prefix calls bulletin_maintenance() itself. The keys must lead back out of the
    // menu, which is why the scripts end in Q.
    static std::string run_maintenance(const std::string& keys) {
        harness_take_output();
        keys_at_prompts(keys);
        bulletin_maintenance();
        return no_time(harness_take_output());
    }
    // Unused slots become "" and the ones at the end are cut off, so a case lists only the slots
    // up to the last used one. Gaps in the middle stay visible: {"1", "", "2"} means slot 2 is
    // empty.
    static std::vector<std::string> titles() {
        std::vector<std::string> t;
        for (int s = 0; s < MAX_BULLETINS; ++s) t.push_back(bulletin_used(s) ? bulletin_table[s].title : "");
        while (!t.empty() && t.back().empty()) t.pop_back();
        return t;
    }
    // Works on the raw bytes, so it does not depend on the loader under test. Each record starts
    // with its title, ended by a zero byte, and a zero first byte counts as an unused slot.
    static std::vector<std::string> file_titles() {
        const std::string f = read_file("KESPBULL.DAT");
        std::vector<std::string> t;
        // The bound leaves out a last record that is not complete.
        for (size_t at = 0; at + BULLETIN_ENTRY_SIZE <= f.size(); at += BULLETIN_ENTRY_SIZE)
            t.push_back(f[at] ? std::string(f.c_str() + at) : "");
        while (!t.empty() && t.back().empty()) t.pop_back();
        return t;
    }
    // Slots named "1".."n" as given ("" leaves a slot unused), in the file.
    static void lay_out(const std::vector<std::string>& names) {
        std::vector<BulletinRec> v;
        // A default BulletinRec stands for an unused slot and still takes a record in the file, so
        // the names after a "" keep their slot numbers.
        for (const std::string& n : names) v.push_back(n.empty() ? BulletinRec{} : slot(n));
        write_list(v);
    }
};

TEST_F(MaintenanceTest, MenuTextAndTheSysopLog) {
    lay_out({});
    // Equality, not a search: an empty list must bring no notice before the menu, and the small q
    // is echoed as a capital.
    EXPECT_EQ(MENU + "Q\r\n", run_maintenance("q"));
    // The literals are split after \x03 because a hex escape takes in all hex digits that follow:
    // "\x031" would be the single character 0x31, not code 3 and a 1.
    EXPECT_NE(std::string::npos, read_file("sysop.log").find("   \x03" "1KESP\x03" "2: \x03" "5performed Bulletin/News Maintenance"));

    start_call();
    call_info.ansi = 1;
    lay_out({});
    const std::string out = run_maintenance("Q");
    EXPECT_NE(std::string::npos, out.find("\r" SGR_WHITE "\n" SGR_GREEN "[" SGR_BOLD_YELLOW "A" SGR_GREEN "]" SGR_BOLD_GREEN
                                          "dd Bulletin Entry" SGR_WHITE "\r" SGR_WHITE "\n"))
        << testing::PrintToString(out);
    EXPECT_NE(std::string::npos, out.find(SGR_BOLD_YELLOW "Your choice: "));
}

TEST_F(MaintenanceTest, AddSetsEveryFieldAndSavesOnce) {
    lay_out({"One"});
    // Each digit picks a field on the edit screen. Text, date and number fields take Enter and
    // then y or n, while required reading and the AR letter take one key. The last two Qs leave
    // the edit screen and then the menu.
    const std::string keys = std::string("A") +
                             "1x\r" +           // one character: refused, no question
                             "1My title\ry" +   // confirmed
                             "2path\\B.TXT\rn" + // not confirmed
                             "2B.TXT\ry" +
                             "31/7/93\r01/07/93\ry" +  // too short, asked again
                             "4y" + "5300\ry" + "6\ry" + "7c" + "Q" + "Q";
    const std::string out = run_maintenance(keys);

    // The edit screen opens on slot 2 with the defaults; the year in two digits.
    const std::string screen =
        "A\r\n\r\nBulletin # 2\r\n\r\n[1] Bulletin Title: \r\n[2] Bulletin Path : \r\n[3] Bulletin Date : 12/22/26\r\n"
        "[4] Required Read : No\r\n[5] Read Min. SL  : 0\r\n[6] Read Max. SL  : 255\r\n[7] Read AR       : \r\n\r\n"
        "Which area (Q=Quit): ";
    // Position 0 means the output begins with this text. After the one-letter title comes an empty
    // line with no "x?" question, so the script sends no y or n there.
    EXPECT_EQ(0u, out.find(MENU + screen + "1\r\nBulletin title: x\r\n\r\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Bulletin title: My title\r\nMy title? Yes\r\n"));
    EXPECT_NE(std::string::npos, out.find("Bulletin path/filename: \r\npath\\B.TXT\r\npath\\B.TXT? No\r\n"));
    // A date that is too short is asked for again at once, without going back to "Which area", so
    // the script types the second date without another 3.
    EXPECT_NE(std::string::npos, out.find("Bulletin date (mm/dd/yy): 1/7/93\r\n\r\nDate format: mm/dd/yy.  Example: 01/07/93\r\n"
                                          "\r\nBulletin date (mm/dd/yy): 01/07/93\r\n01/07/93? Yes\r\n"));
    EXPECT_NE(std::string::npos, out.find("Bulletin required reading? Yes\r\n"));
    EXPECT_NE(std::string::npos, out.find("Min. SL to read bulletin: 300\r\n300? Yes\r\n"));
    EXPECT_NE(std::string::npos, out.find("User AR required to read: C\r\n"));
    // The level typed as 300 is confirmed as 300 but kept as 44, which is 300 - 256. Enter alone
    // at the maximum gives 0, in place of the default 255.
    EXPECT_NE(std::string::npos,
              out.find("[1] Bulletin Title: My title\r\n[2] Bulletin Path : B.TXT\r\n[3] Bulletin Date : 01/07/93\r\n"
                       "[4] Required Read : Yes\r\n[5] Read Min. SL  : 44\r\n[6] Read Max. SL  : 0\r\n"
                       "[7] Read AR       : C\r\n"));
    // Seven fields were changed but there is one save, made on leaving the edit screen and not
    // after each field.
    EXPECT_EQ(1, count_of(out, "Bulletin data saved.\r\n"));

    // The table counts from 0 and the screen from 1, so "Bulletin # 2" is index 1.
    const BulletinEntry& e = bulletin_table[1];
    EXPECT_STREQ("My title", e.title);
    EXPECT_STREQ("B.TXT", e.path);
    EXPECT_STREQ("01/07/93", e.date_text);
    EXPECT_EQ(1, e.required);
    EXPECT_EQ(44, e.min_sl);
    EXPECT_EQ(0, e.max_sl);
    // Letter A is bit 0, so C is bit 2: 1 << 2 = 4.
    EXPECT_EQ(0x0004, e.ar_mask);
    // An old date still makes the bulletin updated for everyone.
    EXPECT_GT(e.stamp, static_cast<uint32_t>(test_now()));
    // The stamp is the time of the edit, so it is checked as a range: after the test's start time
    // and no later than the harness clock now.
    EXPECT_LE(e.stamp, static_cast<uint32_t>(harness_now()));
    EXPECT_EQ((std::vector<std::string>{"One", "My title"}), file_titles());
}

TEST_F(MaintenanceTest, ArLetterBlankClearsAndTheHighestBitShows) {
    BulletinRec r = slot("Letters");
    r.ar_mask = 0x0104;  // C and I: the highest letter shows
    write_list({r});
    const std::string out = run_maintenance("M1\ryQ" "M1\ry7 Q" "Q");
    EXPECT_NE(std::string::npos, out.find("[7] Read AR       : I\r\n"));
    EXPECT_NE(std::string::npos, out.find("User AR required to read:  \r\n"));
    EXPECT_EQ(0, bulletin_table[0].ar_mask);
    // Leaving without a change saves nothing.
    EXPECT_EQ(1, count_of(out, "Bulletin data saved."));
}

TEST_F(MaintenanceTest, DeleteClosesTheGapBehindTheSlot) {
    struct Case {
        std::vector<std::string> before;
        std::string keys;  // after D
        std::vector<std::string> after;
        std::string says;
    };
    // A title is padded to 34 columns, so the one-character "1" is followed by 33 spaces and then
    // the gap between the columns.
    const std::string slot_list_line = "[ 1] 1" + std::string(33, ' ') + " [ 2] 2";
    // Only the run of used slots right behind the deleted one moves up. With 1, 2, 3, two gaps and
    // 6, deleting 2 brings 3 to slot 2, while 6 stays in slot 6. Answering 0 or Q leaves the
    // question, and ? shows the list and asks again.
    const Case cases[] = {
        {{"1", "2", "3", "4", "5"}, "2\ry", {"1", "3", "4", "5"}, "Bulletin data saved."},
        {{"1", "2", "3", "", "", "6"}, "2\ry", {"1", "3", "", "", "", "6"}, "Bulletin data saved."},
        {{"1", "2"}, "2\ry", {"1"}, "Bulletin data saved."},
        {{"1", "2"}, "2\rn", {"1", "2"}, "Delete 2? No"},
        {{"1", "2"}, "3\r", {"1", "2"}, "That bulletin slot unused."},
        {{"1", "2"}, "41\r99\r0\r", {"1", "2"}, "Which bulletin to delete (Q=QUIT)? 99"},  // above 40: asked again
        {{"1", "2"}, "q\r", {"1", "2"}, "Which bulletin to delete (Q=QUIT)? Q"},
        {{"1", "2"}, "?\r1\rn", {"1", "2"}, slot_list_line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case is a call of its own, with its list written before maintenance runs.
        start_call();
        lay_out(c.before);
        const std::string out = run_maintenance("D" + c.keys + "Q");
        EXPECT_EQ(c.after, titles());
        // The file is compared in the refused cases too, where it must still hold the list as laid
        // out.
        EXPECT_EQ(c.after, file_titles());
        EXPECT_NE(std::string::npos, out.find(c.says)) << out;
    }
}

TEST_F(MaintenanceTest, InsertMovesSlotsDownAndEditsTheGap) {
    struct Case {
        std::vector<std::string> before;
        std::string keys;  // after I
        std::vector<std::string> after;
        const char* says;
    };
    // A position past the end is drawn in to the first slot after the last used one: 9 with five
    // entries edits slot 6. With no entries, neither the position nor "Are you sure?" is asked, so
    // those keys are missing from that script.
    const Case cases[] = {
        {{"1", "2", "3", "4", "5"}, "3\ry1New\ryQ", {"1", "2", "New", "3", "4", "5"}, "Bulletin # 3"},
        {{"1", "2", "3", "4", "5"}, "9\ry1New\ryQ", {"1", "2", "3", "4", "5", "New"}, "Bulletin # 6"},
        {{}, "1New\ryQ", {"New"}, "There are no entries presently.  Creating a new entry.\r\n\r\nBulletin # 1"},
        {{"1", "2"}, "1\rn", {"1", "2"}, "Are you sure? No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        start_call();
        lay_out(c.before);
        const std::string out = run_maintenance("I" + c.keys + "Q");
        EXPECT_EQ(c.after, titles());
        // The moved slots reach the file through the edit screen's save, which here follows from
        // the new title.
        EXPECT_EQ(c.after, file_titles());
        EXPECT_NE(std::string::npos, out.find(c.says)) << out;
    }

    // Full: nothing moves.
    start_call();
    std::vector<std::string> full;
    for (int i = 1; i <= MAX_BULLETINS; ++i) full.push_back(std::to_string(i));
    lay_out(full);
    std::string out = run_maintenance("I5\rQ");
    EXPECT_NE(std::string::npos, out.find("All slots are filled.  Delete/Modify an entry."));
    EXPECT_EQ(full, titles());
    // And A with every slot used does nothing either.
    out = run_maintenance("AQ");
    // The whole output is compared: A goes straight back to the menu, with no notice and no edit
    // screen.
    EXPECT_EQ(MENU + "A\r\n" + MENU + "Q\r\n", out);

    // Leaving the edit screen without a title keeps the moves in memory
    // only, with an empty slot at the insert position.
    start_call();
    lay_out({"1", "2", "3"});
    // After y the first Q leaves the edit screen with no field changed and the second leaves the
    // menu.
    out = run_maintenance("I2\ryQQ");
    EXPECT_EQ((std::vector<std::string>{"1", "", "2", "3"}), titles());
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), file_titles());
    EXPECT_EQ(std::string::npos, out.find("Bulletin data saved."));
}

// Slot 40 is a slot like any other at the prompts, and only a used slot
// 40 makes the table full for insert.
TEST_F(MaintenanceTest, SlotFortyIsTheLastSlot) {
    std::vector<std::string> names;
    for (int i = 1; i <= MAX_BULLETINS; ++i) names.push_back(std::to_string(i));

    lay_out(names);
    // Checks that the upper limit of the slot question includes 40 itself.
    std::string out = run_maintenance("D40\ryQ");
    EXPECT_NE(std::string::npos, out.find("Delete 40? Yes\r\n")) << out;
    std::vector<std::string> expect(names.begin(), names.end() - 1);
    EXPECT_EQ(expect, titles());
    EXPECT_EQ(expect, file_titles());

    start_call();
    lay_out(expect);  // 39 used: one free slot at the end
    // Entry 39 moves into the free slot 40, and the new one takes slot 39.
    out = run_maintenance("I39\ry1New\ryQQ");
    EXPECT_EQ(std::string::npos, out.find("All slots are filled.")) << out;
    // The number is set in two columns, so there is no space after # here, unlike "Bulletin # 3".
    EXPECT_NE(std::string::npos, out.find("Bulletin #39"));
    // One before the end puts New between 38 and 39, giving 40 titles.
    expect.insert(expect.end() - 1, "New");
    EXPECT_EQ(expect, file_titles());
}

TEST_F(MaintenanceTest, ModifyUsedAndUnusedSlots) {
    lay_out({"1", "2", "", "4"});
    // A used slot asks "Modify", an unused one asks whether to create an entry. The n for slot 2
    // returns to the menu, so the one Q after it ends the run.
    std::string out = run_maintenance("M4\ry1Four\ryQ" "M3\ry1Three\ryQ" "M2\rnQ");
    EXPECT_NE(std::string::npos, out.find("\r\nWhich bulletin to modify (Q=QUIT)? 4\r\n\r\nModify 4? Yes\r\n")) << out;
    EXPECT_NE(std::string::npos, out.find("That bulletin slot unused.  Create a new entry? Yes\r\n"));
    // Slot 3 is filled where it stands; unlike insert, modify moves no other entry.
    EXPECT_EQ((std::vector<std::string>{"1", "2", "Three", "Four"}), file_titles());
}

TEST_F(MaintenanceTest, SlotListShowsFortySlotsInTwoColumns) {
    BulletinRec long_title = slot("A title longer than thirty-four characters");
    write_list({slot("One"), {}, long_title});
    const std::string out = run_maintenance("L Q");
    std::string list = "\x0c";
    // Row k holds slots 2k + 1 and 2k + 2, numbered across and not down. The long title in slot 3
    // is therefore on the left of row k = 1, cut to 34 characters, and the last row holds 39 and
    // 40.
    for (int k = 0; k < 20; ++k) {
        char line[120];
        const char* a = k == 0 ? "One" : (k == 1 ? "A title longer than thirty-four characters" : "...Unused Slot...");
        std::snprintf(line, sizeof line, "[%2d] %-34.34s [%2d] %-34.34s\r\n", 2 * k + 1, a, 2 * k + 2,
                      "...Unused Slot...");
        list += line;
    }
    // The space after L answers the pause, whose seven characters are then rubbed out one by one
    // before the menu returns.
    EXPECT_NE(std::string::npos, out.find("L\r\n" + list + "[PAUSE]\b \b\b \b\b \b\b \b\b \b\b \b\b \b" + MENU)) << out;
}

// Every screen of maintenance in colour: the edit screen's fields and
// prompts, the confirmations, the slot questions and notices, the list.
TEST_F(MaintenanceTest, ColoursOfEveryScreen) {
    call_info.ansi = 1;
    lay_out({"Old"});
    // One run visits the screens in turn. The new title is kept, so the later delete question
    // names Newt and not Old; the n answers then leave the list as it is.
    const std::string out = run_maintenance("M1\ry" "1Newt\ry" "3short\r01/07/93\rn" "4\r" "7 " "Q"
                                            "D5\r" "D1\rn" "I1\rn" "M5\rn" "L " "Q");
    const std::string cyan = SGR_BOLD_CYAN;
    // White is set before the carriage return and again before the line feed, so both escapes
    // belong in the expected text.
    const std::string line_end = SGR_WHITE "\r" SGR_WHITE "\n";
    auto field = [&](const char* key, const char* label, const std::string& value) {
        return std::string(SGR_GREEN "[" SGR_BOLD_WHITE) + key + SGR_GREEN "]" SGR_BOLD_GREEN + label + SGR_BOLD_YELLOW +
               value + line_end;
    };
    char list_row[300];
    // In colour the list starts with the escapes that clear the screen and home the cursor, where
    // the plain list starts with a form feed.
    std::snprintf(list_row, sizeof list_row,
                  "\x1b[2J\x1b[H" SGR_GREEN "[" SGR_BOLD_WHITE " 1" SGR_GREEN "]" SGR_BOLD_GREEN " %-34.34s " SGR_GREEN
                  "[" SGR_BOLD_WHITE " 2" SGR_GREEN "]" SGR_BOLD_GREEN " %-34.34s" SGR_WHITE "\r" SGR_WHITE "\n",
                  "Newt", "...Unused Slot...");
    // The order must follow the key script, since each piece is searched for behind the one
    // before. Input fields are drawn as blanks of their full width, then the cursor steps back by
    // as many: 60 for the title, 8 for the date, 1 for the AR letter.
    const std::string pieces[] = {
        SGR_BOLD_YELLOW "Which bulletin to modify " SGR_BOLD_WHITE "(Q=QUIT)" SGR_BOLD_YELLOW "? 1",
        SGR_BOLD_YELLOW "Modify " SGR_BOLD_GREEN "Old" SGR_BOLD_YELLOW "? " + cyan + "Yes" + line_end,
        SGR_GREEN "Bulletin # 1" + line_end + "\r" SGR_WHITE "\n" + field("1", " Bulletin Title: ", "Old") +
            field("2", " Bulletin Path : ", "Old.TXT") + field("3", " Bulletin Date : ", "01/01/26") +
            field("4", " Required Read : ", "No") + field("5", " Read Min. SL  : ", "0") +
            field("6", " Read Max. SL  : ", "255") + field("7", " Read AR       : ", "") + "\r" SGR_WHITE "\n" +
            SGR_BOLD_YELLOW "Which area " SGR_BOLD_WHITE "(Q=Quit)" SGR_BOLD_YELLOW ": 1" + line_end,
        SGR_BOLD_WHITE "Bulletin title" SGR_BOLD_GREEN ": " SGR_TITLE + std::string(60, ' ') + "\x1b[60DNewt\r" SGR_WHITE
            "\n" SGR_BOLD_YELLOW "Newt? " + cyan + "Yes" + line_end,
        SGR_BOLD_WHITE "Bulletin date (mm/dd/yy)" SGR_BOLD_GREEN ": " SGR_TITLE "        \x1b[8DSHORT\r" SGR_WHITE
            "\n\r" SGR_WHITE "\n" SGR_BOLD_MAGENTA "Date format: mm/dd/yy.  Example: 01/07/93" + line_end + "\r" SGR_WHITE
            "\n" SGR_BOLD_WHITE "Bulletin date (mm/dd/yy)" SGR_BOLD_GREEN ": ",
        SGR_BOLD_YELLOW "01/07/93? " + cyan + "No" + line_end,
        SGR_GREEN "Bulletin required reading? " + cyan + "No" + line_end,
        SGR_BOLD_WHITE "User AR required to read" SGR_BOLD_GREEN ": " SGR_TITLE " \x1b[1D " + line_end,
        SGR_TITLE "Bulletin data saved." + line_end,
        SGR_BOLD_YELLOW "Which bulletin to delete " SGR_BOLD_WHITE "(Q=QUIT)" SGR_BOLD_YELLOW "? 5",
        SGR_BOLD_MAGENTA "That bulletin slot unused." + line_end,
        SGR_BOLD_YELLOW "Delete " SGR_BOLD_GREEN "Newt" SGR_BOLD_YELLOW "? " + cyan + "No" + line_end,
        SGR_BOLD_YELLOW "Insert bulletin where " SGR_BOLD_WHITE "(Q=QUIT)" SGR_BOLD_YELLOW "? 1",
        SGR_GREEN "Are you sure? " + cyan + "No" + line_end,
        SGR_GREEN "That bulletin slot unused.  Create a new entry? " + cyan + "No" + line_end,
        list_row,
    };
    size_t at = 0;
    for (const std::string& piece : pieces) {
        const size_t found = out.find(piece, at);
        // A missing piece has to stop the test, because the next search would start from a
        // position that means nothing.
        ASSERT_NE(std::string::npos, found) << testing::PrintToString(piece) << "\nafter " << at << " in:\n"
                                            << testing::PrintToString(out);
        at = found + piece.size();
    }
}

// The time left stands before the prompts that wait for a choice or a
// number (the menu, the slot questions, the reader), never before the edit
// screen's own question.
TEST_F(MaintenanceTest, TimeLeftBeforeEveryChoiceAndNumberPrompt) {
    lay_out({"One"});
    harness_take_output();
    // The 0 answers leave the three slot questions, and A opens the edit screen, which Q leaves.
    // The menu is thus shown five times: for D, I, M, A and the final Q.
    keys_at_prompts("D0\r" "I0\r" "M0\r" "AQ" "Q");
    bulletin_maintenance();
    std::string out = harness_take_output();
    keys_at_prompts("Q\r");
    read_bulletins();
    out += harness_take_output();
    const char* const prefix = "\\[[0-9]{2,}:[0-9]{2}:[0-9]{2}\\] ";
    const struct {
        // A regular expression, so brackets and question marks in the prompt are escaped.
        const char* prompt;
        int count;
        bool timed;
    } prompts[] = {
        {"Your choice: ", 5, true},
        {"Which bulletin to delete \\(Q=QUIT\\)\\? ", 1, true},
        {"Insert bulletin where \\(Q=QUIT\\)\\? ", 1, true},
        {"Which bulletin to modify \\(Q=QUIT\\)\\? ", 1, true},
        {"View which bulletin \\(Q=Quit\\)\\? ", 1, true},
        {"Which area \\(Q=Quit\\): ", 1, false},
    };
    for (const auto& p : prompts) {
        SCOPED_TRACE(p.prompt);
        // The plain pattern also matches a prompt with the time before it. Equal counts therefore
        // prove that no showing lacks the time, and a timed count of 0 that none has it.
        const std::regex plain(p.prompt), timed(std::string(prefix) + p.prompt);
        auto count = [&](const std::regex& re) {
            // A default-made iterator marks the end, so the distance is the number of matches.
            return static_cast<int>(std::distance(std::sregex_iterator(out.begin(), out.end(), re), std::sregex_iterator()));
        };
        EXPECT_EQ(p.count, count(plain)) << out;
        EXPECT_EQ(p.timed ? p.count : 0, count(timed)) << out;
    }
}

TEST_F(MaintenanceTest, FailedSaveKeepsTheChangeInMemory) {
    lay_out({"Old"});
    const std::string old_file = read_file("KESPBULL.DAT");
    harness_take_output();
    keys_at_prompts("M1\ry1New\ryQQ");
    // The list must be in memory before the disk starts to fail; otherwise maintenance would end
    // at loading, as in the next test, and never reach the save.
    ASSERT_EQ(0, load_bulletin_list());
    harness_fail_files_after(0);  // from here on the disk refuses everything
    bulletin_maintenance();
    harness_fail_files_after(-1);
    const std::string out = harness_take_output();
    EXPECT_NE(std::string::npos, out.find("Couldn't create KESPBULL.DAT\r\n")) << out;
    EXPECT_STREQ("New", bulletin_table[0].title);
    EXPECT_EQ(old_file, read_file("KESPBULL.DAT"));
}

TEST_F(MaintenanceTest, UnloadableListEndsMaintenance) {
    harness_fail_files_after(0);
    const std::string out = run_maintenance("Q");
    harness_fail_files_after(-1);
    // The whole output is compared, so no menu may follow the failed load.
    EXPECT_EQ("Couldn't open KESPBULL.DAT\r\nCreating file.\r\nCouldn't create KESPBULL.DAT.\r\n", out);
}

}  // namespace
