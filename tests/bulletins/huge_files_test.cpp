// Text files far larger than any board's: 20 GB (sparse, so they cost no
// disk) of news, a bulletin and greetings.  The caller hangs up part-way
// through each pass; the pass must notice and stop, having read little
// more than it had when the caller went.
#include <filesystem>
#include <system_error>

#include "bulletin_test.h"
#include "bulletins/reader.h"
#include "term/display.h"

namespace {

constexpr long long HUGE = 20LL << 30;
// Where the caller hangs up, and how far past it a pass may read: a few
// of its buffers.
constexpr long long HANG_UP_AT = 1 << 20;
constexpr long long SLACK = 64 << 10;

class HugeFiles : public BulletinTest {
protected:
    // name: head, then zero bytes up to 20 GB.
    static void write_huge(const char* name, const std::string& head) {
        write_file(name, head);
        std::error_code ec;
        std::filesystem::resize_file(name, HUGE, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    static void hang_up_part_way() { fake.hangup_after_bytes = HANG_UP_AT; }
};

TEST_F(HugeFiles, NewsPassesStopOnceTheCallerIsGone) {
    struct Case {
        const char* what;
        std::string head;
        bool show_all;
    } cases[] = {
        {"no section at all, at logon", "Lines before any section.\r\n", false},
        {"no section at all, from the menu", "", true},
        {"one endless section", "~12/22/26 Today\r\nIt goes on.\r\n", true},
    };
    for (const Case& c : cases) {
        start_call();
        write_huge("NEWS.TXT", c.head);
        keys_at_prompts("CCCC");
        hang_up_part_way();
        show_system_news(c.show_all);
        EXPECT_TRUE(call_ended) << c.what;
        EXPECT_GE(fake.file_bytes_read, HANG_UP_AT) << c.what;
        EXPECT_LT(fake.file_bytes_read, HANG_UP_AT + SLACK) << c.what;
    }
}

TEST_F(HugeFiles, BulletinAndGreetingDisplaysStopOnceTheCallerIsGone) {
    struct Case {
        const char* what;
        const char* file;
        std::string head;
        void (*show)(const char*);
    } cases[] = {
        {"a bulletin the caller may abort", "BULL.TXT", "Rules.\r\n", show_text_file},
        {"a required bulletin, paged", "BULL.TXT", "Rules.\r\n", show_file},
        {"the greeting file", "KESPGRT.TXT", "9999\r\n",
         [](const char* path) { show_random_entry(path); }},
    };
    for (const Case& c : cases) {
        start_call();
        write_huge(c.file, c.head);
        keys_at_prompts(std::string(200, 'N'));  // the pages' prompts
        hang_up_part_way();
        c.show(c.file);
        EXPECT_TRUE(call_ended) << c.what;
        EXPECT_LT(fake.file_bytes_read, HANG_UP_AT + SLACK) << c.what;
    }
}

}  // namespace
