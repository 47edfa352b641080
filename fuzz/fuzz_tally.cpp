// Random USER.LST bytes, user counts, top-ten switches and dates: the pass
// must end, keep every table in order and every label bounded; the screens
// that show the records' text (top ten, birthday watch, your statistics
// for a caller among them) must show it without a byte a terminal or a
// telnet client would obey.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "board/user_list.h"
#include "shown_not_obeyed.h"
#include "stats/birthdays.h"
#include "stats/tally.h"
#include "stats/top_ten.h"
#include "stats/your_stats.h"
#include "support/harness.h"
#include "term/output.h"

namespace {

bool bounded(const UserLabel& l) { return std::memchr(l.text, '\0', sizeof l.text) != nullptr; }

void check_tally(uint16_t user_count) {
    const UserTally& t = user_tally;
    if (!t.tabulated) __builtin_trap();
    if (t.male_count > user_count) __builtin_trap();
    if (t.age_sum < 0 || t.age_sum > 255 * static_cast<int32_t>(user_count)) __builtin_trap();
    if (t.age_sum > 0 && t.lowest_age > t.highest_age) __builtin_trap();
    for (int c = 0; c < TOP_CATEGORIES; ++c)
        for (int p = 0; p < TOP_PLACES; ++p) {
            if (!bounded(t.top_names[c][p])) __builtin_trap();
            if (p > 0 && t.top_values[c][p] > t.top_values[c][p - 1]) __builtin_trap();
        }
    for (const BirthdayColumn* col : {&t.birthdays_yesterday, &t.birthdays_today, &t.birthdays_tomorrow})
        for (int i = 0; i < BIRTHDAY_ROWS && i < col->found; ++i)
            if (!bounded(col->label[i])) __builtin_trap();
}

}  // namespace

// Bytes 0-1: the user count; byte 2: the two switches and the day of the
// month; byte 3: the month; the rest is USER.LST.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = make_temp_dir();
    if (size < 4) return 0;
    harness_reset();
    // An hour left: the caller's time ends a listing at its next row.
    call_info.seconds_left = 3600;
    call_info.logon_time = 14 * 3600;
    const uint16_t user_count = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const uint8_t switches = data[2];
    const int day = 1 + (switches >> 2) % 31;
    const int month = 1 + data[3] % 12;
    harness_set_clock(2024 + (data[3] >> 4) % 4, month, day, 12, 0, 0);
    write_file(dir + "/USER.LST", std::string(reinterpret_cast<const char*>(data + 4), size - 4));

    std::snprintf(call_info.data_dir, sizeof call_info.data_dir, "%s/", dir.c_str());
    host_status.user_count = user_count;
    event_config.top_ten_show_sysop = switches & 1;
    event_config.top_ten_show_sl255 = (switches >> 1) & 1;
    call_info.ansi = 0;
    call_info.user_number = static_cast<uint16_t>(1 + data[3] % 8);
    tabulate_users();
    check_tally(user_count);

    load_caller_record();
    harness_take_output();
    for (int i = 1; i <= 4; ++i) harness_key_at(1000 * i, "x");  // the top ten's pauses
    show_top_ten();
    show_birthday_watch();
    show_your_statistics();
    if (record_byte_obeyed(harness_output())) __builtin_trap();
    return 0;
}
