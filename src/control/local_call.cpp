// The local call of kesp --local: the sysop tries the door on the real
// board, in this terminal, as the user named.  Nothing comes from a drop
// file: the user's record gives the name and rights, the host's
// configuration the board, its sysop and its data directory, and the
// sysop says how long the call may last.  The sysop log is left out (it is
// the host's file), so the call writes only the door's own files.
#include "control/local_call.h"

#include <cstring>

#include "board/call_info.h"
#include "board/host_config_json.h"
#include "board/host_files.h"
#include "board/host_load.h"
#include "board/user_list.h"
#include "board/user_record.h"
#include "control/door.h"
#include "control/init_door.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "term/output.h"

namespace {

constexpr uint8_t SYSOP_LEVEL = 255;
constexpr long MAX_USER = 65535;
const char* const SYSOP_KEYS = "Sysop keys: F7 and F8 take and give five minutes, F10 chats.";

// The decimal number of the whole text, -1 when it is none, -2 when it is
// one out of range.
long user_number_of(const char* text) {
    if (!*text || std::strspn(text, "0123456789") != std::strlen(text)) return -1;
    long n = 0;
    for (const char* p = text; *p; ++p) {
        n = n * 10 + (*p - '0');
        if (n > MAX_USER) return -2;
    }
    return n >= 1 ? n : -2;
}

void copy_field(char* out, size_t size, const char* text) {
    size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// USER.LST under its shared lock, and its path for the messages; false
// after the message.
bool open_user_list(UserList* list, const char** path) {
    const LoadResult r = user_list_open(list);
    *path = user_list_path();
    if (load_ok(r)) return true;
    error_printf("kesp: %s not found\n", r.path);
    return false;
}

bool user_deleted(const UserRecord& r) { return (user_u8(r, USER_INACTIVE_FLAGS) & 1) != 0; }

// User number's record; 0, or 1 after the message.
int read_numbered(const UserList& list, const char* path, long number, UserRecord* out) {
    const long users = user_list_users(list);
    if (number > users) {
        if (users < 1)
            error_printf("kesp: user %ld is not on this board: %s holds no users\n", number, path);
        else
            error_printf("kesp: user %ld is not on this board: %s holds users 1 to %ld\n", number, path, users);
        return 1;
    }
    if (user_list_read(list, static_cast<uint32_t>(number), out) < static_cast<long>(sizeof(UserRecord))) {
        error_printf("kesp: cannot read user %ld from %s\n", number, path);
        return 1;
    }
    if (user_deleted(*out)) {
        error_printf("kesp: user %ld is deleted\n", number);
        return 1;
    }
    return 0;
}

// The one user whose handle, else whose real name, is name in any case;
// its number, or 0 after the message.
long find_named(const UserList& list, const char* path, const char* name) {
    long by_handle = 0, by_real_name = 0, real_names = 0;
    UserRecord r;
    for (long n = 1; n <= user_list_users(list) && !by_handle; ++n) {
        if (user_list_read(list, static_cast<uint32_t>(n), &r) <= 0 || user_deleted(r)) continue;
        char text[USER_HANDLE.width + 1];
        if (same_text_any_case(user_text(r, USER_HANDLE, text), name)) by_handle = n;
        if (same_text_any_case(user_text(r, USER_REAL_NAME, text), name) && real_names++ == 0) by_real_name = n;
    }
    if (by_handle) return by_handle;
    if (real_names == 1) return by_real_name;
    if (real_names > 1)
        error_printf("kesp: %ld users have the real name \"%s\" in %s: give a user number\n", real_names, name,
                     path);
    else
        error_printf("kesp: no user is called \"%s\" in %s\n", name, path);
    return 0;
}

// The user's record and number; 0, or 1 after the message.
int read_user(const char* user_arg, UserRecord* out, long* number) {
    *number = user_number_of(user_arg);
    if (*number == -2) {
        error_printf("kesp: --local takes a user number from 1 to %ld, not \"%s\"\n", MAX_USER, user_arg);
        return 1;
    }
    UserList list;
    const char* path = nullptr;
    if (!open_user_list(&list, &path)) return 1;
    if (*number < 0) *number = find_named(list, path, user_arg);
    const int result = *number > 0 ? read_numbered(list, path, *number, out) : 1;
    user_list_close(&list);
    return result;
}

// Seconds after local midnight now, as the host writes the logon time.
int32_t seconds_since_midnight() {
    LocalTime t = plat_local_now();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

// The way out the call had before it began.
void (*call_exit)(int code);

// The call ran in the sysop's own shell terminal: whichever way it ends,
// the colours go back to the terminal's own.
void exit_in_own_colours(int code) {
    static const char RESET[] = "\x1b[0m";
    platform.exit_program = call_exit;
    platform.write(RESET, sizeof RESET - 1);
    platform.exit_program(code);
}

}  // namespace

int local_call_info(const char* user_arg, long minutes) {
    if (!load_ok(read_host_config())) {
        error_printf("kesp: no usable %s or CONFIG.DAT here: run kesp --local in the BBS root\n", HOST_CONFIG_JSON);
        return 1;
    }
    CallInfo& c = call_info;
    std::memset(&c, 0, sizeof c);
    copy_field(c.data_dir, sizeof c.data_dir, host_config.data_dir);
    UserRecord user;
    long number = 0;
    if (read_user(user_arg, &user, &number) != 0) return 1;

    c.user_number = static_cast<uint16_t>(number);
    char handle[USER_HANDLE.width + 1];
    copy_field(c.handle, sizeof c.handle, user_text(user, USER_HANDLE, handle));
    c.screen_width = 80;
    c.screen_lines = 24;
    c.is_sysop = user_u8(user, USER_SECURITY_LEVEL) == SYSOP_LEVEL;
    c.ansi = 1;
    c.remote = 0;
    c.seconds_left = static_cast<double>(minutes) * 60.0;
    copy_field(c.bbs_name, sizeof c.bbs_name, host_config.system_name);
    copy_field(c.sysop_name, sizeof c.sysop_name, host_config.sysop_name);
    c.logon_time = seconds_since_midnight();
    return 0;
}

void run_local_call() {
    start_call();
    if (platform.exit_program != exit_in_own_colours) {
        call_exit = platform.exit_program;
        platform.exit_program = exit_in_own_colours;
    }
    door_call(SYSOP_KEYS);
}
