// Turning the start-up loaders' results into the door's messages.
#include "control/call_files.h"

#include "board/host_load.h"
#include "board/user_list.h"
#include "platform/platform.h"
#include "term/output.h"

// The caller's record is loaded only once the host's files are in. Networks report through a
// result of their own, so running out of memory there costs a message, not the call.
void load_call_files() {
    LoadResult networks{};
    const LoadResult host = load_host_files(&networks);
    if (!load_ok(host)) {
        door_println("%s not found!  Program Aborted!", host.path);
        plat_exit(0);
    }
    // The call goes on without networks.
    if (networks.status == LOAD_NO_MEMORY)
        door_println("Insufficient memory (%ld bytes) for networks.dat.", networks.needed);
    const LoadResult user = load_caller_record();
    end_call_if_missing(user);
}

// Any result that load_ok refuses ends the program here, whatever its status.
void end_call_if_missing(const LoadResult& r) {
    if (load_ok(r)) return;
    door_println("%s not found.", r.path);
    plat_exit(0);
}

// Other failures, a missing file included, pass through without a message.
void end_if_out_of_memory(const LoadResult& r) {
    if (r.status != LOAD_NO_MEMORY) return;
    door_newline();
    door_println("Not enough memory, needed %ld bytes.", r.needed);
    door_newline();
    plat_exit(1);
}
