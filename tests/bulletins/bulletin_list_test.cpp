// The bulletin list: the record layout, loading good and damaged files,
// saves that never lose the old list, the access and new/updated rules,
// the scan that builds the caller's view, and the date comparison.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <random>

#include "bulletin_test.h"

namespace {

class BulletinListTest : public BulletinTest {};

std::string list_bytes() { return read_file("KESPBULL.DAT"); }

std::string image_of(const std::vector<BulletinRec>& slots) {
    auto v = encode_bulletins(slots);
    return std::string(v.begin(), v.end());
}

TEST_F(BulletinListTest, RecordFieldsAreBoundedAndUnusedRecordsKeepTheirBytes) {
    unsigned char rec[BULLETIN_ENTRY_SIZE];
    std::memset(rec, 'x', sizeof rec);  // no terminator in any text field
    rec[151] = 7;
    rec[152] = 0x04, rec[153] = 0x03, rec[154] = 0x02, rec[155] = 0x01;
    rec[156] = 10, rec[157] = 200;
    rec[158] = 0x04, rec[159] = 0x80;
    BulletinEntry e;
    decode_bulletin(rec, &e);
    EXPECT_EQ(std::string(60, 'x'), e.title);
    EXPECT_EQ(std::string(80, 'x'), e.path);
    EXPECT_EQ(std::string(8, 'x'), e.date_text);
    EXPECT_EQ(7, e.required);
    EXPECT_EQ(0x01020304u, e.stamp);
    EXPECT_EQ(10, e.min_sl);
    EXPECT_EQ(200, e.max_sl);
    EXPECT_EQ(0x8004, e.ar_mask);

    // A used record goes back with the same bytes but for the terminators.
    unsigned char back[BULLETIN_ENTRY_SIZE];
    encode_bulletin(e, back);
    for (size_t i = 0; i < sizeof rec; ++i) {
        const bool terminator = i == 60 || i == 141 || i == 150;
        EXPECT_EQ(terminator ? 0 : rec[i], back[i]) << "byte " << i;
    }

    // An unused record (first byte 0) goes back exactly as it came.
    rec[0] = 0;
    decode_bulletin(rec, &e);
    encode_bulletin(e, back);
    EXPECT_EQ(0, std::memcmp(rec, back, sizeof rec));
}

// What one KESPBULL.DAT at logon gives.
struct LoadCase {
    const char* name;
    int result;
    const char* output;
    bool loaded;
};

TEST_F(BulletinListTest, LoadingEveryKindOfFile) {
    const std::string two_slots = image_of({slot("First"), slot("Second")});
    std::string longer = image_of({slot("First")});
    longer += image_of({slot("Forty-first")}).substr(0, BULLETIN_ENTRY_SIZE);  // record 41
    std::mt19937 gen(7);
    std::string random(9000, '\0');
    for (char& c : random) c = static_cast<char>(gen() & 0xFF);

    const std::string cannot = "Couldn't open KESPBULL.DAT\r\nCreating file.\r\nCouldn't create KESPBULL.DAT.\r\n";
    const LoadCase cases[] = {
        {"missing", 0, "Couldn't open KESPBULL.DAT\r\nCreating file.\r\n", false},
        {"missing, no room", 1, cannot.c_str(), false},
        {"empty", 0, "", true},
        {"short", 0, "", true},
        {"longer", 0, "", true},
        {"random", 0, "", true},
        {"directory", 1, cannot.c_str(), false},
        {"read error", 1, cannot.c_str(), false},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        start_call();
        const std::string name = c.name;
        std::string before;
        if (name == "empty") before = "";
        if (name == "short") before = two_slots.substr(0, BULLETIN_ENTRY_SIZE + 100);
        if (name == "longer") before = longer;
        if (name == "random" || name == "read error") before = name == "random" ? random : two_slots;
        if (name == "directory") {
            ASSERT_EQ(0, mkdir("KESPBULL.DAT", 0755));
        }
        if (name.rfind("missing", 0) != 0 && name != "directory") write_file("KESPBULL.DAT", before);
        if (name == "missing, no room") harness_fail_files_after(0);
        if (name == "read error") harness_fail_files_after(1);  // the open works, the read does not

        EXPECT_EQ(c.result, load_bulletin_list());
        harness_fail_files_after(-1);
        EXPECT_EQ(c.output, harness_take_output());
        EXPECT_EQ(c.loaded, bulletins_loaded);

        if (name == "missing") {
            EXPECT_EQ(std::string(MAX_BULLETINS * BULLETIN_ENTRY_SIZE, '\0'), list_bytes());
        } else if (name == "directory") {
            struct stat st {};
            EXPECT_TRUE(stat("KESPBULL.DAT", &st) == 0 && S_ISDIR(st.st_mode));
        } else if (name != "missing, no room") {
            EXPECT_EQ(before, list_bytes()) << "a load never changes the file";
        }
        if (c.result == 1) {
            for (int s = 0; s < MAX_BULLETINS; ++s) EXPECT_FALSE(bulletin_used(s)) << s;
        }
        if (name == "short") {
            EXPECT_STREQ("First", bulletin_table[0].title);
            // The second record is cut inside its path: the rest reads as 0.
            EXPECT_STREQ("Second", bulletin_table[1].title);
            EXPECT_STREQ("Second.TXT", bulletin_table[1].path);
            EXPECT_STREQ("", bulletin_table[1].date_text);
            EXPECT_EQ(0u, bulletin_table[1].stamp);
            EXPECT_EQ(0, bulletin_table[1].max_sl);
            EXPECT_FALSE(bulletin_used(2));
        }
        if (name == "longer") {
            EXPECT_STREQ("First", bulletin_table[0].title);
            for (int s = 1; s < MAX_BULLETINS; ++s) EXPECT_FALSE(bulletin_used(s));
            save_bulletin_list();
            EXPECT_EQ(static_cast<size_t>(MAX_BULLETINS * BULLETIN_ENTRY_SIZE), list_bytes().size());
        }
        if (name == "random") {
            for (int s = 0; s < MAX_BULLETINS; ++s) {
                if (!bulletin_used(s)) continue;
                EXPECT_LE(std::strlen(bulletin_table[s].title), 60u);
                EXPECT_LE(std::strlen(bulletin_table[s].path), 80u);
                EXPECT_LE(std::strlen(bulletin_table[s].date_text), 8u);
            }
            scan_bulletins();  // and the view copes with whatever came
        }
    }
}

TEST_F(BulletinListTest, MissingListIsReadBackOnTheNextLoad) {
    EXPECT_EQ(0, load_bulletin_list());
    EXPECT_FALSE(bulletins_loaded);
    harness_take_output();
    EXPECT_EQ(0, load_bulletin_list());
    EXPECT_EQ("", harness_take_output());
    EXPECT_TRUE(bulletins_loaded);
    EXPECT_FALSE(scan_bulletins());
}

TEST_F(BulletinListTest, SaveWritesFortyRecordsAndSaysSo) {
    call_info.ansi = 1;
    put_table({slot("Rules"), BulletinRec{}, slot("News")});
    save_bulletin_list();
    EXPECT_EQ(SGR_TITLE "Bulletin data saved." SGR_WHITE "\r" SGR_WHITE "\n", harness_take_output());
    EXPECT_EQ(image_of({slot("Rules"), BulletinRec{}, slot("News")}), list_bytes());
    EXPECT_FALSE(file_exists(dir_ + "/KESPBULL.NEW"));
}

// A save that breaks off at any file operation (the new file not opened,
// half written, not closed, not renamed) leaves the old list whole, says
// so, and keeps the change in memory for a later save.
// The names in the board directory other than the list's own.
std::vector<std::string> stray_files() {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    while (const dirent* e = d ? readdir(d) : nullptr)
        if (std::strncmp(e->d_name, "KESPBULL.", 9) == 0 && std::strcmp(e->d_name, "KESPBULL.DAT") != 0)
            names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
}

TEST_F(BulletinListTest, SaveFailingAtAnyStepLeavesTheOldListWhole) {
    // Each round lets one more file operation through: the save fails at
    // the lock, the read-back, the working file's creation, write, flush,
    // close or rename in turn, until it goes through.
    const std::string old_list = image_of({slot("Old one"), slot("Old two")});
    BulletinRec changed = slot("Old two");
    changed.title = "Changed";
    bool saved = false;
    for (int ops = 0; ops < 40 && !saved; ++ops) {
        SCOPED_TRACE(ops);
        write_file("KESPBULL.DAT", old_list);
        ASSERT_EQ(0, load_bulletin_list());
        std::strcpy(bulletin_table[1].title, "Changed");
        harness_take_output();
        harness_fail_files_after(ops);
        save_bulletin_list();
        harness_fail_files_after(-1);
        const std::string out = harness_take_output();
        saved = out == "Bulletin data saved.\r\n";
        if (!saved) {
            EXPECT_EQ("Couldn't create KESPBULL.DAT\r\n", out);
            EXPECT_EQ(old_list, list_bytes());
            EXPECT_STREQ("Changed", bulletin_table[1].title);
            save_bulletin_list();  // the next save, with the disk back
            EXPECT_EQ("Bulletin data saved.\r\n", harness_take_output());
        }
        EXPECT_EQ(image_of({slot("Old one"), changed}), list_bytes());
        reset_bulletin_list();
    }
    EXPECT_TRUE(saved);
}

TEST_F(BulletinListTest, ASaveToldWhenAnotherNodeSavedFirst) {
    write_file("KESPBULL.DAT", image_of({slot("Mine")}));
    ASSERT_EQ(0, load_bulletin_list());
    std::strcpy(bulletin_table[0].title, "Mine, edited");
    save_bulletin_list();
    EXPECT_EQ("Bulletin data saved.\r\n", harness_take_output()) << "nobody else saved";

    write_file("KESPBULL.DAT", image_of({slot("Theirs")}));  // another node's save
    save_bulletin_list();
    EXPECT_EQ("KESPBULL.DAT was changed on another node; saving your list over it.\r\nBulletin data saved.\r\n",
              harness_take_output());
    BulletinRec mine = slot("Mine");
    mine.title = "Mine, edited";
    EXPECT_EQ(image_of({mine}), list_bytes());
    save_bulletin_list();
    EXPECT_EQ("Bulletin data saved.\r\n", harness_take_output()) << "the list on disk is this node's again";
}

TEST_F(BulletinListTest, SaveOnAFullDiskLeavesTheOldListWhole) {
    // A file-size limit below the list's 6400 bytes fails the working
    // file's write as a full disk would.
    const std::string old_list = image_of({slot("Keep me")});
    write_file("KESPBULL.DAT", old_list);
    ASSERT_EQ(0, load_bulletin_list());
    std::strcpy(bulletin_table[0].title, "Lost?");
    rlimit before{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
    rlimit small = before;
    small.rlim_cur = 1000;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    save_bulletin_list();
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ("Couldn't create KESPBULL.DAT\r\n", harness_take_output());
    EXPECT_EQ(old_list, list_bytes());
    EXPECT_STREQ("Lost?", bulletin_table[0].title);
    EXPECT_EQ(std::vector<std::string>{}, stray_files()) << "the broken working file does not stay behind";
}

TEST_F(BulletinListTest, SaveInAReadOnlyDirectoryLeavesTheOldListWhole) {
    const std::string old_list = image_of({slot("Keep me")});
    write_file("KESPBULL.DAT", old_list);
    ASSERT_EQ(0, load_bulletin_list());
    std::strcpy(bulletin_table[0].title, "Lost?");
    // Permissions do not bind root; there the refused create is injected.
    const bool as_root = geteuid() == 0;
    if (as_root)
        harness_fail_files_after(0);
    else
        ASSERT_EQ(0, chmod(dir_.c_str(), 0555));
    save_bulletin_list();
    harness_fail_files_after(-1);
    if (!as_root) chmod(dir_.c_str(), 0755);
    EXPECT_EQ("Couldn't create KESPBULL.DAT\r\n", harness_take_output());
    EXPECT_EQ(old_list, list_bytes());
}

TEST_F(BulletinListTest, AccessByLevelRangeOrArLetter) {
    struct Case {
        unsigned min_sl, max_sl, ar_mask, sl, ar;
        bool readable;
    };
    const Case cases[] = {
        {0, 255, 0x0004, 20, 0, true},       // the defaults: everyone, whatever the letter
        {20, 20, 0, 20, 0, true},            // both ends of the range count
        {21, 255, 0, 20, 0, false},
        {0, 19, 0, 20, 0, false},
        {255, 0, 0x0004, 20, 0x0004, true},  // letter C only
        {255, 0, 0x0004, 255, 0x0003, false},
        {255, 0, 0, 20, 0xFFFF, false},      // no letter widens nothing
        {255, 0, 0x8000, 20, 0x8000, true},  // letter P
    };
    for (const Case& c : cases) {
        BulletinRec r = slot("Access");
        r.min_sl = static_cast<uint8_t>(c.min_sl);
        r.max_sl = static_cast<uint8_t>(c.max_sl);
        r.ar_mask = static_cast<uint16_t>(c.ar_mask);
        put_table({r});
        set_caller(c.sl, c.ar, "12/21/26", 0);
        EXPECT_EQ(c.readable, bulletin_accessible(0))
            << c.min_sl << "-" << c.max_sl << " mask " << c.ar_mask << " caller " << c.sl << "/" << c.ar;
    }
}

TEST_F(BulletinListTest, NewByFileTimeStampOrNeverBeenOn) {
    const uint32_t visit = last_visit.visit_time;
    struct Case {
        const char* name;
        uint32_t stamp;
        int64_t file_time;  // 0: no text file
        bool check_file_dates;
        const char* last_on;
        bool is_new;
    };
    const Case cases[] = {
        {"old stamp, old file", visit - 100, visit - 100, true, "12/21/26", false},
        {"stamp after the visit", visit + 1, visit - 100, true, "12/21/26", true},
        {"stamp at the visit", visit, 0, false, "12/21/26", false},
        {"file touched, dates checked", visit - 100, visit + 1, true, "12/21/26", true},
        {"file touched, dates not checked", visit - 100, visit + 1, false, "12/21/26", false},
        {"file missing, dates checked", visit - 100, 0, true, "12/21/26", false},
        {"never been on", 0, 0, false, "Never.", true},
        {"never, in other case", 0, 0, false, "NEVER.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BulletinRec r = slot("Dated");
        r.stamp = c.stamp;
        if (c.file_time == 0) r.text.reset();
        std::remove(r.path.c_str());
        put_table({r});
        if (c.file_time) set_mtime(r.path, c.file_time);
        event_config.check_file_dates = c.check_file_dates;
        set_caller(20, 0, c.last_on, 0);
        EXPECT_EQ(c.is_new, bulletin_is_new(0));
        const uint32_t expect_time = c.check_file_dates && c.file_time ? static_cast<uint32_t>(c.file_time) : 0;
        EXPECT_EQ(expect_time, bulletin_file_time(0));
    }
}

TEST_F(BulletinListTest, ScanKeepsSlotOrderAndMarksRequiredNewOnes) {
    BulletinRec hidden = slot("Hidden");
    hidden.min_sl = 100;
    BulletinRec old_required = slot("Old required");
    old_required.required = 1;
    // Slots 1, 3, 5 and 7 used; slot 5 is beyond the caller's level.
    put_table({required(slot("One")), {}, slot("Three"), {}, required(hidden), {}, old_required});
    EXPECT_TRUE(scan_bulletins());
    EXPECT_EQ(3, bulletin_view_length());
    const uint8_t slots[] = {0, 2, 6};
    const uint8_t must[] = {1, 0, 0};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(slots[p], bulletin_view.slots[p]) << p;
        EXPECT_EQ(must[p], bulletin_view.must_read[p]) << p;
        EXPECT_EQ(0, bulletin_view.read[p]);
    }
    for (int p = 3; p < MAX_BULLETINS; ++p) EXPECT_EQ(NO_SLOT, bulletin_view.slots[p]) << p;
    EXPECT_TRUE(any_new_bulletins);

    // Only the unreadable bulletin is new: nothing new for this caller.
    put_table({slot("One"), required(hidden)});
    EXPECT_TRUE(scan_bulletins());
    EXPECT_FALSE(any_new_bulletins);
    EXPECT_EQ(1, bulletin_view_length());

    // A slot in use that nobody here may read still counts as in use.
    put_table({hidden});
    EXPECT_TRUE(scan_bulletins());
    EXPECT_EQ(0, bulletin_view_length());

    put_table({});
    EXPECT_FALSE(scan_bulletins());
}

TEST_F(BulletinListTest, CompareDates) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    const Case cases[] = {
        {"01/07/93", "12/31/92", 1},   // the year decides
        {"12/31/92", "01/07/93", -1},
        {"05/05/93", "05/05/93", 0},
        {"05/06/93", "05/05/93", 1},   // then the day
        {"06/01/93", "05/31/93", 1},   // the month before the day
        {"01/07/93", "Never.", 1},     // no numbers at all: earliest
        {"Never.", "Never.", 0},
        {"05/05/93 News", "05/05/93", 0},  // only the first 8 characters count
        {"05/05/93\n", "05/05/93", 0},
        {"01/05/00", "12/31/99", 1},   // 00-79 are 2000-2079
        {"12/22/26", "01/01/93", 1},
        {"01/01/79", "12/31/80", 1},   // 80-99 are 1980-1999
        {"", "01/01/80", -1},
        {"1/2", "01/02/26", -1},       // no year: year 0
        {"01/03/2027", "12/31/26", 1},  // a year written out is that year
        {"01/03/2027 News", "01/03/27", 0},
        {"01/03/1999", "01/03/99", 0},
        {"01/03/20271", "01/03/20", 0},  // five digits: the first two, as ever
        {"01/03/202", "01/03/20", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, compare_dates(c.a, c.b)) << c.a << " vs " << c.b;
}

TEST_F(BulletinListTest, AnswerNumber) {
    struct Case {
        const char* text;
        int n;
    };
    const Case cases[] = {{"3", 3}, {"-3", 3}, {"+7", 7}, {" 12", 12}, {"3Q", 3},
                          {"0", 0}, {"", 0},   {"Q", 0},  {"?", 0},    {"Q3", 0}};
    for (const Case& c : cases) EXPECT_EQ(c.n, answer_number(c.text)) << '"' << c.text << '"';
}

}  // namespace
