// The door's entry: the whole call from the command line to the exit code.
#pragma once

// Runs one call.  Ends the program through the platform (plat_exit).
[[noreturn]] void door_main(int argc, char** argv);
// The call itself, once call_info is filled and the door initialised:
// from the cleared screen to the goodbye.
[[noreturn]] void door_call();
