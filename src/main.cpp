// The program: the door and the sysop's options on the POSIX platform.
#include "control/entry.h"
#include "control/options.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform = posix_platform();
    // A report leaves the terminal as it is; a call takes it over.
    if (option_takes_terminal(argc, argv)) posix_platform_start();
    door_main(argc, argv);
}
