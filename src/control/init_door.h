// The door's start: the drop file read into call_info, then the call set up.
#pragma once

// Reads the drop file that argv[1] names; 1 after "Can't open ...".
int init_door(int argc, char** argv);
// The door initialisation once call_info holds the call: the call kind,
// the caller's port for a remote call, the start values of the flags.
void start_call();
