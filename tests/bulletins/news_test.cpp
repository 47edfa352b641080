// The system news: which sections show at logon and from the menu, in what
// order and with what prompts, and every kind of damaged news file.
#include <filesystem>

#include "bulletin_test.h"
#include "bulletins/reader.h"
#include "term/display.h"
#include "term/output.h"

namespace {

const char* const HEADING = "Test Board System News\r\n\r\n";
const char* const NO_NEWS = "No new system news since your last visit.\r\n\r\n";
const std::string CONTINUE = "[C]ontinue or [Q]uit: ";

class NewsTest : public BulletinTest {
protected:
    // What show_line writes for one file line (as the display shows it).
    static std::string shown(const std::string& file_line) {
        harness_take_output();
        char buf[300];
        std::snprintf(buf, sizeof buf, "%s", file_line.c_str());
        if (buf[0] == 0x02) center_text(buf);
        int abort_flag = 0;
        show_line(buf, abort_flag);
        return harness_take_output();
    }
    // One shown section: its lines, an empty line and the prompt answered.
    static std::string section(std::initializer_list<const char*> lines, char key) {
        std::string s;
        for (const char* l : lines) s += shown(l);
        s += "\r\n" + CONTINUE + key;
        for (int i = 0; i < 23; ++i) s += "\b \b";
        return s;
    }
    static void write_news(const std::string& text, int64_t mtime) {
        write_file("NEWS.TXT", text);
        set_mtime("NEWS.TXT", mtime);
    }
    // The output of one news run.
    static std::string run_news(bool show_all, const std::string& keys = "") {
        harness_take_output();
        keys_at_prompts(keys);
        show_system_news(show_all);
        return harness_take_output();
    }
};

const char* const THREE_SECTIONS =
    "Lines before the first section are never shown.\r\n"
    "~01/05/93 First section\r\n"
    "First body.\r\n"
    "~01/07/93 Second section\r\n"
    "Second body.\r\n"
    "\x02" "Centred line\r\n"
    "~01/09/93 Third section\r\n"
    "Third body.\r\n";

TEST_F(NewsTest, LogonShowsSectionsFromTheLastOnDayInFileOrder) {
    set_caller(20, 0, "01/07/93", 0);
    const uint32_t visit = last_visit.visit_time;
    write_news(THREE_SECTIONS, visit + 60);

    const std::string second = section({"01/07/93 Second section\n", "Second body.\n", "\x02" "Centred line\n"}, 'C');
    const std::string third = section({"01/09/93 Third section\n", "Third body.\n"}, 'C');
    EXPECT_EQ(HEADING + second + third, run_news(false, "cC"));

    // Quit after the first section shown ends the news.
    EXPECT_EQ(HEADING + section({"01/07/93 Second section\n", "Second body.\n", "\x02" "Centred line\n"}, 'Q'),
              run_news(false, "q"));

    // A file not changed since the last visit shows nothing new, even
    // though it holds sections dated after the last-on day.
    set_mtime("NEWS.TXT", visit - 60);
    EXPECT_EQ(std::string(HEADING) + NO_NEWS, run_news(false));
    set_mtime("NEWS.TXT", visit);
    EXPECT_EQ(std::string(HEADING) + NO_NEWS, run_news(false));

    // From the menu every section shows, the file's time aside.
    const std::string all = section({"01/05/93 First section\n", "First body.\n"}, 'C') +
                            section({"01/07/93 Second section\n", "Second body.\n", "\x02" "Centred line\n"}, 'C') + third;
    EXPECT_EQ(HEADING + all, run_news(true, "CCC"));
}

TEST_F(NewsTest, DatesFromTwoThousandOnAreLaterThanTheNineties) {
    write_news("~12/30/99 Old\r\n~01/05/00 New\r\n~03/03/93 Ancient\r\n", last_visit.visit_time + 1);
    set_caller(20, 0, "12/31/99", 0);
    EXPECT_EQ(HEADING + section({"01/05/00 New\n"}, 'C'), run_news(false, "C"));
    // A section from 1993 is not new to a caller last on in 2026.
    set_caller(20, 0, "12/21/26", 0);
    EXPECT_EQ(std::string(HEADING) + NO_NEWS, run_news(false));
    // A year written out is that year: 2027 is new in 2026, 2020 is not.
    write_news("~01/03/2027 New year\r\n~01/03/2020 Long ago\r\n", last_visit.visit_time + 1);
    EXPECT_EQ(HEADING + section({"01/03/2027 New year\n"}, 'C'), run_news(false, "C"));
}

TEST_F(NewsTest, ColoursOfHeadingSectionAndNotice) {
    call_info.ansi = 1;
    write_news("~12/22/26 Today\r\n", last_visit.visit_time + 1);
    const std::string out = run_news(false, "C");
    // The heading in white on blue; each section in colour slot 4.
    EXPECT_EQ(0u, out.find(SGR_TITLE "Test Board System News" SGR_WHITE "\r" SGR_WHITE "\n\r" SGR_WHITE "\n"
                           SGR_TITLE "12/22/26 Today"))
        << testing::PrintToString(out);
    write_news("no sections\r\n", last_visit.visit_time + 1);
    const std::string none = run_news(false);
    EXPECT_NE(std::string::npos, none.find(SGR_BOLD_MAGENTA "No new system news since your last visit." SGR_WHITE))
        << testing::PrintToString(none);
}

// Damaged or odd news files: each shows what it can, never more.
TEST_F(NewsTest, EveryKindOfNewsFile) {
    const std::string long_line(300, 'x');
    struct Case {
        const char* name;
        bool show_all;
        const char* expect;  // nullptr: worked out below
    };
    const Case cases[] = {
        {"missing", true, ""},
        {"a directory", true, ""},
        {"empty", true, nullptr},
        {"no sections", true, nullptr},
        {"long lines", true, nullptr},
        {"no line end", true, nullptr},
        {"time unreadable", true, "Test Board System News\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_call();
        const std::string name = c.name;
        const int64_t t = last_visit.visit_time + 1;
        std::string expect = c.expect ? c.expect : std::string(HEADING) + NO_NEWS;
        if (name == "a directory") {
            ASSERT_TRUE(std::filesystem::create_directory("NEWS.TXT"));
        }
        if (name == "empty") write_news("", t);
        if (name == "no sections") write_news("Just some text.\r\nAnd more.\r\n", t);
        if (name == "time unreadable") {
            write_news("~12/22/26 Today\r\n", t);
            harness_fail_files_after(1);  // the open works, the file's time does not
        }
        if (name == "long lines") {
            write_news("~12/22/26 " + long_line + "\r\n" + long_line + "\r\n", t);
            expect = HEADING +
                     section({("12/22/26 " + long_line.substr(0, 244)).c_str(), (long_line.substr(0, 56) + "\n").c_str(),
                              long_line.substr(0, 254).c_str(), (long_line.substr(0, 46) + "\n").c_str()},
                             'C');
        }
        if (name == "no line end") {
            write_news("~12/22/26 Last", t);
            expect = HEADING + section({"12/22/26 Last"}, 'C');
        }
        EXPECT_EQ(expect, run_news(c.show_all, "C"));
        harness_fail_files_after(-1);
        if (name == "time unreadable") {
            EXPECT_EQ(0u, harness_console().find("Unable to get file time")) << harness_console();
        }
    }
}

}  // namespace
