// The words and the exit of a call that lacks a host file.
#include "term/missing_file.h"

#include "platform/platform.h"
#include "term/output.h"

void end_call_not_found(const char* path) {
    door_println("%s not found.", path);
    plat_exit(0);
}
