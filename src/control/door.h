// The door's entry: the whole call from the command line to the exit code.
#pragma once

// Runs one call.  Ends the program through the platform (plat_exit).
[[noreturn]] void door_main(int argc, char** argv);
