// The local call of kesp --local: the sysop tries the door on the real
// board, in this terminal, as the user named.  Nothing comes from a drop
// file: the user's record gives the name and rights, the host's
// configuration the board, its sysop and its data directory, and the call
// has an hour left.  The sysop log is left out (it is the host's file), so
// the call writes only the door's own files.
#include "control/local_call.h"

#include <cstring>

#include "board/call_info.h"
#include "board/host_config_json.h"
#include "board/host_files.h"
#include "board/host_load.h"
#include "board/user_list.h"
#include "platform/platform.h"
#include "board/user_record.h"
#include "term/output.h"

namespace {

constexpr double kSecondsLeft = 3600.0;
constexpr uint8_t kSysopLevel = 255;
constexpr long kMaxUser = 65535;

// The decimal number of the whole text, or -1.
long user_number_of(const char* text) {
    long n = 0;
    if (!text || !*text) return -1;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || n > kMaxUser) return -1;
        n = n * 10 + (*p - '0');
    }
    return n >= 1 && n <= kMaxUser ? n : -1;
}

void copy_field(char* out, size_t size, const char* text) {
    size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The user's record from USER.LST under the data directory; 0, or 1 after
// the message.
int read_user(uint16_t number, UserRecord* out) {
    const char* path = user_list_path();
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) {
        plain_printf("kesp: %s not found\n", path);
        return 1;
    }
    const bool locked = lock_host_file(h);
    const long users = platform.file_length(h) / static_cast<long>(sizeof(UserRecord)) - 1;
    const long got = number <= users ? read_user_record(h, number, out) : -1;
    unlock_host_file(h, locked);
    platform.file_close(h);
    if (number > users) {
        if (users < 1)
            plain_printf("kesp: user %u is not on this board: %s holds no users\n", number, path);
        else
            plain_printf("kesp: user %u is not on this board: %s holds users 1 to %ld\n", number, path, users);
        return 1;
    }
    if (got < static_cast<long>(sizeof(UserRecord))) {
        plain_printf("kesp: cannot read user %u from %s\n", number, path);
        return 1;
    }
    if (user_u8(*out, USER_INACTIVE_FLAGS) & 1) {
        plain_printf("kesp: user %u is deleted\n", number);
        return 1;
    }
    return 0;
}

// Seconds after local midnight now, as the host writes the logon time.
int32_t seconds_since_midnight() {
    LocalTime t = plat_local_now();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

int local_call_info(const char* user_arg) {
    const long number = user_number_of(user_arg);
    if (number < 0) {
        plain_printf("kesp: --local takes a user number from 1 to %ld, not \"%s\"\n", kMaxUser, user_arg);
        return 1;
    }
    if (!load_ok(read_host_config())) {
        plain_printf("kesp: no usable %s or CONFIG.DAT here: run kesp --local in the BBS root\n",
                     HOST_CONFIG_JSON);
        return 1;
    }
    CallInfo& c = call_info;
    std::memset(&c, 0, sizeof c);
    copy_field(c.data_dir, sizeof c.data_dir, host_config.data_dir);
    UserRecord user;
    if (read_user(static_cast<uint16_t>(number), &user) != 0) return 1;

    c.user_number = static_cast<uint16_t>(number);
    char handle[USER_HANDLE.width + 1];
    copy_field(c.handle, sizeof c.handle, user_text(user, USER_HANDLE, handle));
    c.screen_width = 80;
    c.screen_lines = 24;
    c.is_sysop = user_u8(user, USER_SECURITY_LEVEL) == kSysopLevel;
    c.ansi = 1;
    c.remote = 0;
    c.seconds_left = kSecondsLeft;
    copy_field(c.bbs_name, sizeof c.bbs_name, host_config.system_name);
    copy_field(c.sysop_name, sizeof c.sysop_name, host_config.sysop_name);
    c.logon_time = seconds_since_midnight();
    return 0;
}
