// The files the project ships for sysops say what the door does with them:
// the sample KESP.CFG reads as its explanation lines promise, and the
// manual page and README carry the host set-up they describe.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "board/event_config.h"
#include "support/harness.h"

namespace {

std::string shipped(const std::string& name) { return read_file(std::string(KESP_SOURCE_DIR) + "/" + name); }

}  // namespace

TEST(ShippedFiles, SampleConfigReadsAsItsCommentsSay) {
    harness_reset();
    const std::string path = std::string(KESP_SOURCE_DIR) + "/docs/KESP.CFG";
    ASSERT_EQ(0, read_event_config(path.c_str()));
    const uint8_t on[] = {event_config.greeting_file_enabled, event_config.bulletins_enabled,
                          event_config.today_stats_enabled,   event_config.past_days_enabled,
                          event_config.top_ten_enabled,       event_config.network_stats_enabled,
                          event_config.your_stats_enabled,    event_config.birthdays_enabled};
    for (uint8_t s : on) EXPECT_NE(0, s);
    EXPECT_EQ(0, event_config.top_ten_show_sysop);
    EXPECT_EQ(0, event_config.top_ten_show_sl255);
    EXPECT_EQ(0, event_config.check_file_dates);
    EXPECT_STREQ("NEWS.TXT", event_config.news_path);

    // CR LF throughout, as the DOS-era readers expect; every setting line
    // from 3 to 14 is explained below the 14th.
    const std::string text = shipped("docs/KESP.CFG");
    size_t lf = 0, crlf = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n') lf++, crlf += i > 0 && text[i - 1] == '\r';
    EXPECT_EQ(lf, crlf);
    for (int line = 3; line <= 14; line++) {
        char label[16];
        std::snprintf(label, sizeof label, "Line %2d:", line);
        EXPECT_NE(std::string::npos, text.find(label)) << label;
    }
}

// The sample news and greeting files beside KESP.CFG: CR LF, the news in
// dated sections after a preamble no caller sees, and the greeting file's
// count of lines true.
TEST(ShippedFiles, SampleNewsAndGreetingFilesAreAsTheDoorReadsThem) {
    const std::string news = shipped("docs/NEWS.TXT");
    const std::string greetings = shipped("docs/KESPGRT.TXT");
    for (const std::string* text : {&news, &greetings}) {
        size_t lf = 0, crlf = 0;
        for (size_t i = 0; i < text->size(); i++)
            if ((*text)[i] == '\n') lf++, crlf += i > 0 && (*text)[i - 1] == '\r';
        EXPECT_EQ(lf, crlf);
        EXPECT_GT(lf, 2u);
    }
    EXPECT_NE('~', news[0]) << "a preamble for the sysop first";
    int sections = 0;
    for (size_t at = news.find("\r\n~"); at != std::string::npos; at = news.find("\r\n~", at + 1)) {
        const std::string date = news.substr(at + 3, 8);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[0])) && date[2] == '/' && date[5] == '/') << date;
        ++sections;
    }
    EXPECT_GE(sections, 2);
    size_t lines = 0;
    for (char c : greetings) lines += c == '\n';
    EXPECT_EQ(std::to_string(lines - 1) + "\r\n", greetings.substr(0, greetings.find('\n') + 1));
}

TEST(ShippedFiles, DocumentationShowsTheWwiv5SetUp) {
    for (const char* doc : {"README.md", "docs/kesp.1"}) {
        const std::string text = shipped(doc);
        EXPECT_NE(std::string::npos, text.find("LOGON_CMD=/usr/bin/kesp %1")) << doc << ": the package's path";
        EXPECT_NE(std::string::npos, text.find("SPAWNOPT[LOGON]=STDIO")) << doc;
        // After the host's set-up: the check, then a try on the board itself.
        const std::string dashes = std::string(doc) == "README.md" ? "--" : "\\-\\-";
        const size_t setup = text.find("LOGON_CMD=");
        EXPECT_NE(std::string::npos, text.find("kesp " + dashes + "check", setup)) << doc;
        EXPECT_NE(std::string::npos, text.find("kesp " + dashes + "local", setup)) << doc;
    }
    const std::string readme = shipped("README.md");
    EXPECT_EQ(0u, readme.find("# kesp")) << "the title, then the two commands";
    EXPECT_LT(readme.find("make demo"), readme.find("## "));
    EXPECT_LT(readme.find("make test"), readme.find("## "));
}

TEST(ShippedFiles, ManualPageAndChangelogCarryTheBuildsVersion) {
    const std::string page = shipped("docs/kesp.1");
    EXPECT_EQ(0u, page.find(std::string(".TH KESP 1 \"2026\" \"kesp ") + KESP_VERSION + "\""));
    EXPECT_NE(std::string::npos, page.find(std::string(".BR \"kesp ") + KESP_VERSION + "\" ."));
    // A new version needs its changelog entry on top, or the package
    // describes the release before it.
    EXPECT_EQ(0u, shipped("packaging/changelog.in").find(std::string("kesp (") + KESP_VERSION + ") "));
}
