// The sysop's options: a usage text, the version, the board check and a
// local call without a drop file.  Anything else on the command line is
// left to the host's calling convention (one argument, the drop file).
#include "control/options.h"

#include <cstring>

#include "board/call_info.h"
#include "control/init_door.h"
#include "control/check.h"
#include "control/door.h"
#include "control/local_call.h"
#include "platform/platform.h"
#include "term/output.h"

namespace {

const char* const kUsage =
    "Usage: kesp DROPFILE\n"
    "       kesp --check [DROPFILE]\n"
    "       kesp --local [USER]\n"
    "       kesp --console [USER]\n"
    "       kesp --help | --version\n"
    "\n"
    "The Vaskirel logon event for WWIV boards.  The host runs it in the BBS\n"
    "root for each caller, with the path of its drop file (chain.txt).\n"
    "\n"
    "  --check [DROPFILE]  report what the door finds on this board: the host's\n"
    "                      configuration and files, KESP.CFG, the greeting and\n"
    "                      bulletin files, COM1/COM2 and the files it writes;\n"
    "                      with a drop file, its caller too.  Changes nothing.\n"
    "                      Exit 0 when there is no problem, 1 otherwise.\n"
    "  --local [USER]      a local call here for user number USER (default 1),\n"
    "                      built from the user's record and the host's\n"
    "                      configuration, with an hour left.\n"
    "  --console [USER]    watch the remote call in progress here (of user\n"
    "                      number USER when there are several): F7/F8 take or\n"
    "                      give five minutes, F10 chats, Ctrl-] detaches.\n"
    "  --help              this text.\n"
    "  --version           the version.\n";

// Below the version line, which scripts compare, the notice GNU tools print.
const char* const kLicence =
    "Copyright (C) 2026 The kesp authors.\n"
    "License: Apache License 2.0 <https://www.apache.org/licenses/LICENSE-2.0>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

bool is(const char* arg, const char* option) { return arg && std::strcmp(arg, option) == 0; }

[[noreturn]] void too_many(const char* option) {
    plain_printf("kesp: too many arguments for %s (see kesp --help)\n", option);
    plat_exit(1);
}

}  // namespace

bool is_report_option(int argc, char** argv) {
    if (argc < 2) return false;
    return is(argv[1], "--help") || is(argv[1], "--version") || is(argv[1], "--check");
}

void run_option(int argc, char** argv) {
    if (argc < 2) return;
    const char* option = argv[1];
    if (is(option, "--help") || is(option, "--version")) {
        if (argc > 2) too_many(option);
        if (is(option, "--help")) {
            platform.write(kUsage, std::strlen(kUsage));
        } else {
            plain_printf("kesp %s\n", KESP_VERSION);
            platform.write(kLicence, std::strlen(kLicence));
        }
        plat_exit(0);
    }
    if (is(option, "--check")) {
        if (argc > 3) too_many(option);
        plat_exit(check_board(argc > 2 ? argv[2] : nullptr));
    }
    if (is(option, "--local")) {
        if (argc > 3) too_many(option);
        if (local_call_info(argc > 2 ? argv[2] : "1") != 0) plat_exit(1);
        start_call();
        door_call();
    }
}
