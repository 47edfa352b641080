// A host's call from its drop file to the exit code.
#pragma once

// Runs the call of argv[1], the drop file.  Ends the program through the
// platform (plat_exit).
[[noreturn]] void door_main(int argc, char** argv);
// The call itself, once call_info is filled and the door initialised:
// from the cleared screen to the goodbye.  opening_note, when given, is a
// line shown under the banner.
[[noreturn]] void door_call(const char* opening_note);
