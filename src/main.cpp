// The program: the door on the POSIX platform.
#include "control/door.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform = posix_platform();
    posix_platform_start();
    door_main(argc, argv);
}
