// The sysop's options: a usage text, the version, the board check, a local
// call without a drop file, the console of a remote call and a host's call
// over a socket.  One table says what each option takes, what it goes with
// and how --help explains it; the system's option parser reads the command
// line by it, with the habits of GNU tools (an unambiguous prefix,
// --opt=value, "--" ending the options, complaints on standard error, exit
// code 2).  A first argument that is not an option is left to the host's
// calling convention (one argument, the drop file).
#include "control/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/host_config_json.h"
#include "control/check.h"
#include "control/door.h"
#include "control/init_door.h"
#include "control/local_call.h"
#include "platform/platform.h"
#include "term/output.h"

namespace {

enum Action : int { HOST_CALL = -1, HELP, VERSION, CHECK, LOCAL, CONSOLE, SOCKET };
enum Value : int { NO_VALUE, OPTIONAL_VALUE, REQUIRED_VALUE };

struct OptionEntry {
    const char* name;
    const char* alias;  // a short form, or nullptr
    Value value;
    const char* value_name;
    Action action;     // what it asks for, or the action it goes with
    bool modifier;     // goes with action rather than asking for it
    const char* help;  // lines of --help, each ended by \n
};

// The order of --help.  The index of each entry is its OptionIndex.
const OptionEntry kOptions[] = {
    {"--check", nullptr, OPTIONAL_VALUE, "DROPFILE", CHECK, false,
     "report what the door finds on this board: wwiv.ini's\n"
     "logon event, the host's configuration and files,\n"
     "KESP.CFG, the news, greeting and bulletin files,\n"
     "COM1/COM2 and the files a call writes; with a drop\n"
     "file, its caller too.  Changes nothing.  Exit 0 when\n"
     "there is no problem, 1 otherwise.\n"},
    {"--local", nullptr, OPTIONAL_VALUE, "USER", LOCAL, false,
     "a local call here, in this terminal, as USER: a user\n"
     "number, handle or real name, in any case (default 1).\n"
     "Built from the user's record and the host's\n"
     "configuration; writes no sysop-log entry.\n"},
    {"--time", nullptr, REQUIRED_VALUE, "MINUTES", LOCAL, true,
     "with --local: the minutes the caller has (default 60).\n"},
    {"--console", nullptr, OPTIONAL_VALUE, "USER", CONSOLE, false,
     "watch a remote call in progress here (user number\n"
     "USER's when there are several): F7/F8 take or give\n"
     "five minutes, F10 chats, Ctrl-] detaches.\n"},
    {"--node", nullptr, REQUIRED_VALUE, "N", CONSOLE, true, "with --console: the call on the host's node N.\n"},
    {"--pid", nullptr, REQUIRED_VALUE, "P", CONSOLE, true, "with --console: the call whose door is process P.\n"},
    {"--socket", nullptr, REQUIRED_VALUE, "ADDRESS", SOCKET, false,
     "a host's call over a socket (LOGON_CMD = kesp\n"
     "--socket %Z %1): connect to ADDRESS, a port on\n"
     "127.0.0.1 or a Unix socket's path, and take the\n"
     "call of the drop file after it there.\n"},
    {"--help", "-h", NO_VALUE, nullptr, HELP, false, "this text.\n"},
    {"--version", nullptr, NO_VALUE, nullptr, VERSION, false, "the version.\n"},
};
enum OptionIndex : int {
    OPT_CHECK, OPT_LOCAL, OPT_TIME, OPT_CONSOLE, OPT_NODE, OPT_PID, OPT_SOCKET, OPT_HELP, OPT_VERSION
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
static_assert(kOptionCount == OPT_VERSION + 1, "an OptionIndex for every option");

const char* const kSynopsis =
    "Usage: kesp DROPFILE\n"
    "       kesp --check [DROPFILE]\n"
    "       kesp --local [USER] [--time MINUTES]\n"
    "       kesp --console [USER] [--node N | --pid P]\n"
    "       kesp --socket ADDRESS DROPFILE\n"
    "       kesp --help | --version\n"
    "\n"
    "The Vaskirel logon event for WWIV boards.  The host runs it in the BBS\n"
    "root for each caller, with the path of its drop file (chain.txt).\n"
    "\n";

// Below the version line, which scripts compare, the notice GNU tools print.
const char* const kLicence =
    "Copyright (C) 2026 The kesp authors.\n"
    "License: Apache License 2.0 <https://www.apache.org/licenses/LICENSE-2.0>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr int kHelpColumn = 22;
constexpr long kDefaultMinutes = 60;
constexpr long kMaxMinutes = 24 * 60;

// The command line as the table reads it.
struct OptionCall {
    int action;  // an Action
    bool given[kOptionCount];
    const char* value[kOptionCount];
    const char* drop_file;  // the one argument that is no option (--socket's)
    char complaint[256];  // not empty: the command line is refused
    int drop_at;          // a host's call: where its argument is (after "--", 2)
};

[[gnu::format(printf, 2, 3)]] bool refuse(OptionCall* call, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(call->complaint, sizeof call->complaint, fmt, ap);
    va_end(ap);
    return false;
}

const char* action_name(int action) {
    for (const OptionEntry& o : kOptions)
        if (!o.modifier && o.action == action) return o.name;
    return "";
}

// The table as the system's parser takes it.
struct ParserTable {
    LongOption at[kOptionCount];
};
ParserTable parser_table() {
    ParserTable t{};
    for (int i = 0; i < kOptionCount; ++i) {
        const OptionEntry& o = kOptions[i];
        const OptionValue v = o.value == REQUIRED_VALUE   ? OPTION_REQUIRED_VALUE
                              : o.value == OPTIONAL_VALUE ? OPTION_OPTIONAL_VALUE
                                                          : OPTION_NO_VALUE;
        t.at[i] = LongOption{o.name, o.alias ? o.alias[1] : '\0', v};
    }
    return t;
}

// Why the parser refused a long option: the options whose names begin as
// the argument's does (before any '=').
bool refuse_long(OptionCall* call, const char* arg) {
    const size_t len = std::strcspn(arg, "=");
    int matches = 0, match = -1;
    char names[200] = "";
    for (int i = 0; i < kOptionCount; ++i) {
        if (std::strncmp(kOptions[i].name, arg, len) != 0) continue;
        if (std::strlen(kOptions[i].name) == len) {  // the whole name: an exact match wins
            matches = 1, match = i;
            break;
        }
        ++matches, match = i;
        const size_t used = std::strlen(names);
        std::snprintf(names + used, sizeof names - used, " '%s'", kOptions[i].name);
    }
    if (matches == 0) return refuse(call, "unrecognized option '%.*s'", static_cast<int>(len), arg);
    if (matches > 1)
        return refuse(call, "option '%.*s' is ambiguous; possibilities:%s", static_cast<int>(len), arg, names);
    return refuse(call, "option '%s' doesn't allow an argument", kOptions[match].name);
}

// The whole name of the option that takes a value and that arg, a prefix
// of its name, stands for.
const char* full_name(const char* arg) {
    for (const OptionEntry& o : kOptions)
        if (o.value == REQUIRED_VALUE && std::strncmp(o.name, arg, std::strlen(arg)) == 0) return o.name;
    return arg;
}

// Option i, found with value (or none): its own value, when it takes one
// and none came with '=', from the next argument that is no option.
bool take_option(OptionCall* call, int i, const char* value, int argc, char** argv, OptionScan* scan) {
    const OptionEntry& o = kOptions[i];
    if (call->given[i]) return refuse(call, "option '%s' is given twice", o.name);
    if (!value && o.value == OPTIONAL_VALUE && scan->next < argc && argv[scan->next][0] != '-')
        value = argv[scan->next++];
    call->given[i] = true;
    call->value[i] = value;
    if (o.modifier) return true;
    if (call->action != HOST_CALL) return refuse(call, "%s cannot go with %s", o.name, action_name(call->action));
    call->action = o.action;
    return true;
}

// The arguments after the options: the value of the action's own
// optional value when it has none yet, else refused.
bool take_operands(OptionCall* call, int argc, char** argv, int from) {
    for (int at = from; at < argc; ++at) {
        if (call->action == SOCKET) {
            if (call->drop_file) return refuse(call, "unexpected argument '%s'", argv[at]);
            call->drop_file = argv[at];
            continue;
        }
        int own = -1;
        for (int i = 0; i < kOptionCount; ++i)
            if (!kOptions[i].modifier && kOptions[i].action == call->action && kOptions[i].value == OPTIONAL_VALUE)
                own = i;
        if (own < 0 || call->value[own]) return refuse(call, "unexpected argument '%s'", argv[at]);
        call->value[own] = argv[at];
    }
    return true;
}

// A decimal number from low to high, the whole text.
bool number_in(const char* text, long low, long high, long* out) {
    long n = 0;
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || n > high) return false;
        n = n * 10 + (*p - '0');
    }
    *out = n;
    return n >= low && n <= high;
}

// What the options given say together.
bool options_agree(OptionCall* call) {
    for (int i = 0; i < kOptionCount; ++i)
        if (call->given[i] && kOptions[i].modifier && kOptions[i].action != call->action)
            return refuse(call, "%s goes with %s", kOptions[i].name, action_name(kOptions[i].action));
    if (call->drop_file && call->action != SOCKET) return refuse(call, "unexpected argument '%s'", call->drop_file);
    if (call->action == SOCKET && !call->drop_file) return refuse(call, "--socket needs the drop file after ADDRESS");
    long n = 0;
    if (call->given[OPT_TIME] && !number_in(call->value[OPT_TIME], 1, kMaxMinutes, &n))
        return refuse(call, "--time takes minutes from 1 to %ld, not '%s'", kMaxMinutes, call->value[OPT_TIME]);
    if (call->action != CONSOLE) return true;
    const int named = (call->value[OPT_CONSOLE] != nullptr) + call->given[OPT_NODE] + call->given[OPT_PID];
    if (named > 1) return refuse(call, "name the call one way: USER, --node N or --pid P");
    const struct {
        int option;
        const char* what;
    } numbers[] = {{OPT_CONSOLE, "a user number"}, {OPT_NODE, "a node number"}, {OPT_PID, "a process id"}};
    for (const auto& v : numbers)
        if (call->value[v.option] && !number_in(call->value[v.option], 0, 0x7FFFFFFF, &n))
            return refuse(call, "%s takes %s, not '%s'", kOptions[v.option].name, v.what, call->value[v.option]);
    return true;
}

// The whole command line; false with the complaint when it is refused.
bool parse_options(int argc, char** argv, OptionCall* call) {
    *call = OptionCall{};
    call->action = HOST_CALL;
    call->drop_at = 1;
    if (argc < 2 || argv[1][0] != '-' || argv[1][1] == '\0') return true;
    static const ParserTable table = parser_table();
    OptionScan scan{};
    for (;;) {
        const int i = platform.next_option(argc, argv, table.at, kOptionCount, &scan);
        if (i == OPTION_END) break;
        const char* arg = scan.bad_at < argc ? argv[scan.bad_at] : "";
        if (i == OPTION_NO_VALUE_GIVEN) return refuse(call, "option '%s' requires an argument", full_name(arg));
        if (i == OPTION_REFUSED && scan.bad_short) return refuse(call, "unrecognized option '-%c'", scan.bad_short);
        if (i == OPTION_REFUSED) return refuse_long(call, arg);
        if (!take_option(call, i, scan.value, argc, argv, &scan)) return false;
    }
    // "kesp -- DROPFILE": the host's call, its argument after the "--".
    if (call->action == HOST_CALL && scan.next == 2 && std::strcmp(argv[1], "--") == 0) {
        call->drop_at = 2;
        return true;
    }
    if (call->action == HOST_CALL && scan.next < argc)
        return refuse(call, "unexpected argument '%s'", argv[scan.next]);
    return take_operands(call, argc, argv, scan.next) && options_agree(call);
}

const char* const kHint = "Try 'kesp --help' for more information.\n";

[[noreturn]] void complain(const char* complaint) {
    char text[400];
    const int n = std::snprintf(text, sizeof text, "kesp: %s\n%s", complaint, kHint);
    if (n > 0) platform.error_write(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
    plat_exit(2);
}

void write_text(const char* text) { platform.write(text, std::strlen(text)); }

// Each option's left column, then its help lines in a column of their own.
void show_help() {
    write_text(kSynopsis);
    for (const OptionEntry& o : kOptions) {
        char left[64];
        const char* open = o.value == OPTIONAL_VALUE ? " [" : " ";
        std::snprintf(left, sizeof left, "  %s%s%s%s%s%s", o.alias ? o.alias : "", o.alias ? ", " : "", o.name,
                      o.value_name ? open : "", o.value_name ? o.value_name : "",
                      o.value == OPTIONAL_VALUE ? "]" : "");
        plain_printf("%-*s", kHelpColumn, left);
        for (const char* line = o.help; *line;) {
            const char* end = std::strchr(line, '\n');
            plain_printf("%s%.*s\n", line == o.help ? "" : "                      ", static_cast<int>(end - line),
                         line);
            line = end + 1;
        }
    }
}

// A report ends once it is out: one that could not be written (a full
// disk, a closed pipe) says so on standard error and fails, as GNU tools do.
[[noreturn]] void end_report(int code) {
    platform.flush();
    const int e = platform.output_error();
    if (e == 0) plat_exit(code);
    error_printf("kesp: write error%s%s\n", e > 0 ? ": " : "", e > 0 ? std::strerror(e) : "");
    plat_exit(code != 0 ? code : 1);
}

long value_number(const char* text, long fallback) {
    long n = fallback;
    return text && number_in(text, 0, 0x7FFFFFFF, &n) ? n : fallback;
}

[[noreturn]] void run_console(const OptionCall& call) {
    char how = 0;
    long number = 0;
    if (call.value[OPT_CONSOLE]) how = 'u', number = value_number(call.value[OPT_CONSOLE], 0);
    if (call.given[OPT_NODE]) how = 'n', number = value_number(call.value[OPT_NODE], 0);
    if (call.given[OPT_PID]) how = 'p', number = value_number(call.value[OPT_PID], 0);
    const int code = platform.console_client(how, number);
    if (code == CONSOLE_OTHERS_CALL) {
        error_printf("kesp: the call in progress here is another user's, not %s's: run kesp --console as the "
                     "user the board runs as, or as root.\n", platform.user_name());
    } else if (code == CONSOLE_NO_CALL) {
        const bool root = platform.file_exists(HOST_CONFIG_JSON) || platform.file_exists("CONFIG.DAT");
        error_printf("kesp: no call is in progress here%s\n",
                     root ? "." : "; run kesp --console in the BBS root, where the door of a call listens.");
    }
    plat_exit(code == CONSOLE_OTHERS_CALL || code == CONSOLE_NO_CALL ? 1 : code);
}

// The host's call, its caller on the socket the host listens on.
[[noreturn]] void run_socket_call(const OptionCall& call, char* program) {
    if (!platform.socket_connect) {
        error_printf("kesp: --socket is not available on this system\n");
        plat_exit(1);
    }
    if (platform.socket_connect(call.value[OPT_SOCKET]) != 0) {
        error_printf("kesp: cannot connect to %s: %s\n", call.value[OPT_SOCKET], platform.file_error());
        plat_exit(1);
    }
    char* args[] = {program, const_cast<char*>(call.drop_file), nullptr};
    if (init_door(2, args) != 0) plat_exit(1);
    door_call(nullptr);
}

}  // namespace

bool option_takes_terminal(int argc, char** argv) {
    OptionCall call;
    return parse_options(argc, argv, &call) && (call.action == HOST_CALL || call.action == LOCAL || call.action == SOCKET);
}

int run_option(int argc, char** argv) {
    OptionCall call;
    if (!parse_options(argc, argv, &call)) complain(call.complaint);
    switch (call.action) {
        case HOST_CALL: return call.drop_at;
        case HELP:
            show_help();
            end_report(0);
        case VERSION:
            plain_printf("kesp %s\n", KESP_VERSION);
            write_text(kLicence);
            end_report(0);
        case CHECK: end_report(check_board(call.value[OPT_CHECK], argv[0]));
        case LOCAL: {
            const long minutes = value_number(call.value[OPT_TIME], kDefaultMinutes);
            if (local_call_info(call.value[OPT_LOCAL] ? call.value[OPT_LOCAL] : "1", minutes) != 0) plat_exit(1);
            run_local_call();
        }
        case CONSOLE: run_console(call);
        case SOCKET: run_socket_call(call, argv[0]);
    }
    return call.drop_at;  // every action but the host's call ends the program above
}
