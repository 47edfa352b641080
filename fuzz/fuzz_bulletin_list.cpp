// Random KESPBULL.DAT files: loading, the caller's view, the reader's list,
// the slot list and a save must never crash or overrun, every used text
// must end inside its field, and a save must give back what was loaded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bulletins/bulletin_list.h"
#include "bulletins/maintenance.h"
#include "bulletins/reader.h"
#include "board/call_info.h"
#include "board/event_config.h"
#include "board/last_visit.h"
#include "board/user_record.h"
#include "support/fake_platform.h"
#include "support/harness.h"

namespace {

void set_caller(const uint8_t* data, size_t size) {
    call_info.user_number = 2;
    call_info.screen_width = 80;
    call_info.screen_lines = 24;
    call_info.seconds_left = 3600;
    call_info.ansi = size > 0 && (data[0] & 1);
    event_config.bulletins_enabled = 1;
    event_config.check_file_dates = size > 0 && (data[0] & 2);
    std::strcpy(call_info.sysop_name, "THE SYSOP");
    std::strcpy(call_info.sysop_log_path, "sysop.log");
    caller_record.raw[USER_SECURITY_LEVEL] = size > 1 ? data[1] : 20;
    caller_record.raw[USER_AR_FLAGS] = size > 2 ? data[2] : 0;
    user_set_text(caller_record, USER_LAST_ON_DATE, size > 0 && (data[0] & 4) ? "Never." : "12/21/26");
    last_visit.visit_time = size > 3 ? data[3] * 0x01010101u : 0;
}

void check_bounded() {
    for (int s = 0; s < MAX_BULLETINS; ++s) {
        if (!bulletin_used(s)) continue;
        const BulletinEntry& e = bulletin_table[s];
        if (!std::memchr(e.title, 0, sizeof e.title) || !std::memchr(e.path, 0, sizeof e.path) ||
            !std::memchr(e.date_text, 0, sizeof e.date_text))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The door's names are relative, under the fake's root; the fuzzer's
    // own (its corpus, its artifacts) stay relative to where it was run.
    static const std::string dir = make_temp_dir();
    const auto at = [](const char* name) { return dir + "/" + name; };
    harness_reset();
    fake.root = dir;
    harness_hangup_when_done();  // the reader's prompt ends the call
    set_caller(data, size);
    write_file(at("KESPBULL.DAT"), std::string(reinterpret_cast<const char*>(data), size));

    if (load_bulletin_list() != 0) __builtin_trap();
    check_bounded();
    scan_bulletins();
    const int n = bulletin_view_length();
    if (n < 0 || n > MAX_BULLETINS) __builtin_trap();
    for (int p = 0; p < n; ++p) {
        bulletin_is_new(bulletin_view.slots[p]);
        compare_dates(bulletin_table[bulletin_view.slots[p]].date_text, "12/21/26");
    }
    list_bulletin_slots();
    read_bulletins();

    // What a killed save left is cleared by the next one; a link left under
    // such a name goes, and what it points to stays.
    const bool litter = size > 0 && (data[0] & 8);
    if (litter) {
        write_file(at("KESPBULL.DAT.KILLED"), "half a list");
        write_file(at("outside"), "not the door's");
        unlink(at("KESPBULL.DAT.LINKED").c_str());
        if (symlink("outside", at("KESPBULL.DAT.LINKED").c_str()) != 0) __builtin_trap();
    }
    // A save writes back exactly what a load of it gives.
    static BulletinEntry before[MAX_BULLETINS];
    std::memcpy(before, bulletin_table, sizeof before);
    save_bulletin_list();
    if (litter && (file_exists(at("KESPBULL.DAT.KILLED")) || access(at("KESPBULL.DAT.LINKED").c_str(), F_OK) == 0 ||
                   read_file(at("outside")) != "not the door's"))
        __builtin_trap();
    reset_bulletin_list();
    if (load_bulletin_list() != 0) __builtin_trap();
    if (std::memcmp(before, bulletin_table, sizeof before) != 0) __builtin_trap();
    return 0;
}
