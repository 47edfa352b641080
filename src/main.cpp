// The program: the door on the POSIX platform.
#include "control/door.h"
#include "platform/platform.h"

#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--console") == 0) return posix_console_client(argc, argv);
    platform = posix_platform();
    posix_platform_start();
    door_main(argc, argv);
}
