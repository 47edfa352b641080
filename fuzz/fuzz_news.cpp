// Random system news files, at logon and from the menu: the reader must
// never crash, overrun its line buffer or hang, whatever the lines hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bulletins/reader.h"
#include "board/call_info.h"
#include "board/event_config.h"
#include "board/last_visit.h"
#include "board/user_record.h"
#include "support/fake_platform.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = make_temp_dir();
    if (size < 1) return 0;
    harness_reset();
    fake.root = dir;  // the door's relative names; the fuzzer's stay its own
    // An hour left: the caller's time ends a listing at its next row.
    call_info.seconds_left = 3600;
    call_info.logon_time = 14 * 3600;
    const uint8_t mode = data[0];
    ++data;
    --size;
    call_info.screen_width = static_cast<int16_t>(mode & 0x40 ? 40 : 80);
    call_info.screen_lines = 24;
    call_info.ansi = mode & 1;
    std::strcpy(call_info.bbs_name, "Test Board");
    std::strcpy(event_config.news_path, "NEWS.TXT");
    user_set_text(caller_record, USER_LAST_ON_DATE, mode & 2 ? "Never." : "01/07/93");
    last_visit.visit_time = mode & 4 ? 0xFFFFFFFFu : 0;
    write_file(dir + "/NEWS.TXT", std::string(reinterpret_cast<const char*>(data), size));

    // Answers at the prompts, one a second, then the caller hangs up, or
    // hangs up part-way through the file, which the pass must notice.
    const char answer = mode & 8 ? 'Q' : 'C';
    for (int i = 1; i <= 16; ++i) harness_key_at(1000 * i, std::string(1, answer));
    harness_hangup_when_done();
    const long long hang_up_at = mode & 0x20 ? static_cast<long long>(size / 2) : -1;
    fake.hangup_after_bytes = hang_up_at;
    show_system_news((mode & 16) != 0);
    show_system_news(true);
    // Once the caller is gone, a pass reads at most the buffer it was in.
    if (hang_up_at >= 0 && fake.file_bytes_read > hang_up_at + 8192) __builtin_trap();
    return 0;
}
