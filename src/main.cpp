// The program: the door on the POSIX platform.
#include "control/entry.h"
#include "control/options.h"
#include "platform/platform.h"

#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--console") == 0) return posix_console_client(argc, argv);
    platform = posix_platform();
    // A report leaves the terminal as it is; a call takes it over.
    if (!is_report_option(argc, argv)) posix_platform_start();
    door_main(argc, argv);
}
