// From the command line to the call: a sysop's option runs and ends the
// program; anything else must be a host's drop file.
#include "control/entry.h"

#include "board/call_info.h"
#include "control/door.h"
#include "control/init_door.h"
#include "control/main_menu.h"
#include "control/options.h"
#include "platform/platform.h"
#include "term/output.h"

void door_main(int argc, char** argv) {
    reset_main_menu();
    const char* program = argc > 0 && argv[0] ? argv[0] : "kesp";
    const int drop_at = run_option(argc, argv);
    // After a "--" the host's one argument stands one place on; argv[0]
    // then stands on the "--", which init_door never reads.
    argc -= drop_at - 1;
    argv += drop_at - 1;
    if (argc != 2) {
        // The host's own convention, on standard output.  A caller of a
        // misconfigured board sees whatever is written here, standard error
        // included, so no hint about the sysop's options follows it.
        plain_printf("Useage: %s [path to BBS drop file]\n", program);
        plat_exit(1);
    }
    if (init_door(argc, argv) != 0) plat_exit(1);
    door_call(nullptr);
}
