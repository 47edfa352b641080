// The program: the door and the sysop's options on the platform of the
// system it is built for.
#include "control/entry.h"
#include "control/options.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform = native_platform();
    // A report leaves the terminal as it is; a call takes it over.
    if (option_takes_terminal(argc, argv)) native_platform_start();
    door_main(argc, argv);
}
