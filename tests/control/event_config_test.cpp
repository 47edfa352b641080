// KESP.CFG: the switch rule, the line each switch comes from, the news path
// and files of odd lengths.
#include <cstring>
#include <string>

#include "board/event_config.h"
#include "control_test.h"

namespace {

class EventConfigTest : public ControlTest {
protected:
    int read(const std::string& bytes) {
        write_file(path("KESP.CFG"), bytes);
        return read_event_config(path("KESP.CFG").c_str());
    }
    // A KESP.CFG with every switch off but line n set to value.
    std::string cfg_with(int n, const std::string& value) {
        Board b = default_board();
        set_cfg(b, n, value);
        std::string s;
        for (const std::string& l : b.kesp_cfg) s += l + "\r\n";
        return s;
    }
};

uint8_t EventConfig::*const switch_of_line[] = {
    &EventConfig::greeting_file_enabled, &EventConfig::bulletins_enabled,  &EventConfig::today_stats_enabled,
    &EventConfig::past_days_enabled,     &EventConfig::top_ten_enabled,    &EventConfig::network_stats_enabled,
    &EventConfig::your_stats_enabled,    &EventConfig::birthdays_enabled,  &EventConfig::top_ten_show_sysop,
    &EventConfig::top_ten_show_sl255,    &EventConfig::check_file_dates,
};

TEST_F(EventConfigTest, SwitchValues) {
    struct Case {
        const char* text;
        bool on;
    } cases[] = {
        {"1", true},   {"01", true},  {"  1", true}, {"-1", true},  {"257", true},
        {"0", false},  {"", false},   {"on", false}, {"256", false}, {"-256", false},
    };
    for (const Case& c : cases) {
        reset_event_config();
        ASSERT_EQ(0, read(cfg_with(CFG_LINE_BULLETINS, c.text)));
        EXPECT_EQ(c.on, event_config.bulletins_enabled != 0) << '"' << c.text << '"';
    }
}

TEST_F(EventConfigTest, EachLineSetsItsOwnSwitch) {
    for (int line = CFG_LINE_GREETING; line <= CFG_LINE_FILE_DATES; ++line) {
        reset_event_config();
        ASSERT_EQ(0, read(cfg_with(line, "1")));
        for (int other = CFG_LINE_GREETING; other <= CFG_LINE_FILE_DATES; ++other)
            EXPECT_EQ(other == line, event_config.*switch_of_line[other - CFG_LINE_GREETING] != 0)
                << "line " << line << " field of line " << other;
        EXPECT_STREQ("NEWS.TXT", event_config.news_path);
    }
}

TEST_F(EventConfigTest, NewsPathIsTakenWholeAndBounded) {
    ASSERT_EQ(0, read(cfg_with(CFG_LINE_NEWS_PATH, "  news dir/NEWS FILE.TXT ")));
    EXPECT_STREQ("  news dir/NEWS FILE.TXT ", event_config.news_path);
    // The file is read up to 1024 bytes, so a long line 14 is still a
    // line, and a path is kept whole.
    ASSERT_EQ(0, read(cfg_with(CFG_LINE_NEWS_PATH, std::string(600, 'n'))));
    EXPECT_EQ(std::string(600, 'n'), event_config.news_path);
}

TEST_F(EventConfigTest, ShortLongAndMissingFiles) {
    // Lines after 14 change nothing; lines that are missing read as off.
    ASSERT_EQ(0, read(cfg_with(CFG_LINE_TODAY, "1") + "1\r\n; a comment\r\n"));
    EXPECT_TRUE(event_config.today_stats_enabled);
    EXPECT_STREQ("NEWS.TXT", event_config.news_path);

    reset_event_config();
    ASSERT_EQ(0, read(crlf({"title", "notes", "1", "1"})));
    EXPECT_TRUE(event_config.greeting_file_enabled);
    EXPECT_TRUE(event_config.bulletins_enabled);
    EXPECT_FALSE(event_config.today_stats_enabled);
    EXPECT_STREQ("", event_config.news_path);

    // A sysop's Unix editor writes LF only.
    reset_event_config();
    ASSERT_EQ(0, read("t\nn\n0\n1\n"));
    EXPECT_TRUE(event_config.bulletins_enabled);

    // Missing: -1, and the record stays as it was.
    event_config.top_ten_enabled = 1;
    EXPECT_EQ(-1, read_event_config(path("NONE.CFG").c_str()));
    EXPECT_TRUE(event_config.top_ten_enabled);
}

}  // namespace
