// Shared set-up of the bulletin and news tests: a caller already in the
// door (drop file, configuration and user record in place) inside a fresh
// temporary directory, so single operations can run one at a time, and
// small builders for KESPBULL.DAT slots and news files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "board/board.h"
#include "bulletins/bulletin_list.h"
#include "board/call_info.h"
#include "control/init_door.h"
#include "board/event_config.h"
#include "board/last_visit.h"
#include "board/user_record.h"
#include "support/board_fixture.h"
#include "support/colours.h"
#include "support/fake_platform.h"
#include "support/harness.h"
#include "support/text_count.h"

// The clock of every test: 2026-12-22 14:00:00 (the harness's start).
inline int64_t test_now() { return board_epoch(2026, 12, 22, 14, 0, 0); }

// A used slot, stamped at the start of the year (long before the last
// visit), with a text file named after its title.
inline BulletinRec slot(const std::string& title, const std::string& date = "01/01/26") {
    BulletinRec r;
    r.title = title;
    for (char c : title) r.path += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (!r.path.empty()) r.path += ".TXT";
    r.date_text = date;
    r.stamp = static_cast<uint32_t>(board_epoch(2026, 1, 1, 0, 0, 0));
    r.text = "Text of " + title + ".\r\n";
    return r;
}
inline BulletinRec fresh(BulletinRec r) {
    r.stamp = static_cast<uint32_t>(test_now() - 60);
    return r;
}
inline BulletinRec required(BulletinRec r) {
    r.required = 1;
    return fresh(r);
}

class BulletinTest : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        caller_in_door();
    }

    // A fresh fake platform, door state and directory: a new call.
    void start_call() {
        fresh_start();
        caller_in_door();
    }
    // The caller's drop file, configuration and record as if read, in dir_.
    void caller_in_door() {
        ASSERT_EQ(0, chdir(dir_.c_str()));
        call_info.user_number = 2;
        std::strcpy(call_info.handle, "TEST USER");
        call_info.screen_width = 80;
        call_info.screen_lines = 24;
        call_info.remote = 1;
        call_info.ansi = 0;
        call_info.seconds_left = 3600;
        call_info.logon_time = 14 * 3600;
        std::strcpy(call_info.bbs_name, "Test Board");
        std::strcpy(call_info.sysop_name, "THE SYSOP");
        std::strcpy(call_info.sysop_log_path, "sysop.log");
        event_config.bulletins_enabled = 1;
        std::strcpy(event_config.news_path, "NEWS.TXT");
        set_caller(20, 0, "12/21/26", static_cast<uint32_t>(board_epoch(2026, 12, 21, 20, 0, 0)));
        last_visit.user_number = 2;
        last_visit.visit_time = static_cast<uint32_t>(board_epoch(2026, 12, 21, 20, 0, 0));
    }

    // The caller's own user record: level, AR flags, last-on text and time.
    static void set_caller(unsigned sl, unsigned ar, const char* last_on, uint32_t last_on_time) {
        std::memset(caller_record.raw, 0, sizeof caller_record.raw);
        caller_record.raw[USER_SECURITY_LEVEL] = static_cast<unsigned char>(sl);
        caller_record.raw[USER_AR_FLAGS] = static_cast<unsigned char>(ar);
        caller_record.raw[USER_AR_FLAGS + 1] = static_cast<unsigned char>(ar >> 8);
        user_set_text(caller_record, USER_LAST_ON_DATE, last_on);
        for (int i = 0; i < 4; ++i)
            caller_record.raw[USER_LAST_ON_TIME + i] = static_cast<unsigned char>(last_on_time >> (8 * i));
    }

    // KESPBULL.DAT holding these slots (40 records), and their text files.
    static void write_list(const std::vector<BulletinRec>& slots) {
        auto image = encode_bulletins(slots);
        write_file("KESPBULL.DAT", std::string(image.begin(), image.end()));
        for (const BulletinRec& s : slots)
            if (s.text && !s.path.empty()) write_file(s.path, *s.text);
    }
    // The same slots straight into the table, as if loaded.
    static void put_table(const std::vector<BulletinRec>& slots) {
        auto image = encode_bulletins(slots);
        for (int s = 0; s < MAX_BULLETINS; ++s) decode_bulletin(image.data() + s * BULLETIN_ENTRY_SIZE, &bulletin_table[s]);
        bulletins_loaded = true;
        for (const BulletinRec& s : slots)
            if (s.text && !s.path.empty()) write_file(s.path, *s.text);
    }
};

// Keys typed at prompts, one a second: keys typed ahead would be taken by
// the displays' abort check instead.
inline void keys_at_prompts(const std::string& keys) {
    for (size_t i = 0; i < keys.size(); ++i) harness_key_at(1000 * static_cast<int64_t>(i + 1), keys.substr(i, 1));
}

// The text without the time-left brackets that stand before prompts.
inline std::string no_time(const std::string& s) {
    static const std::regex time_left("\\[[0-9]{2,}:[0-9]{2}:[0-9]{2}\\] ");
    return std::regex_replace(s, time_left, "");
}

// Sets a file's modification time (seconds since 1970).
inline void set_mtime(const std::string& path, int64_t t) {
    ASSERT_EQ(0, set_file_time(path, t)) << path;
}
