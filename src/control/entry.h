// The door's entry: the command line, a sysop's option or a host's call,
// to the exit code.
#pragma once

// Runs one call.  Ends the program through the platform (plat_exit).
[[noreturn]] void door_main(int argc, char** argv);
