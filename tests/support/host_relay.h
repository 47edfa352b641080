// Runs the door the way a WWIV 5 host on Linux starts a STDIO logon event:
// forkpty() at 80x25 in the host's cooked modes (with the control-character
// table it garbles, VMIN 18 and VTIME 21 among them), the pty as standard
// input, output, error and controlling terminal, `/bin/sh -c` in the BBS
// root, and a relay that moves one byte each way per pass and stops reading
// the moment the door has exited: what it had not read by then is lost.
#pragma once

#include <string>
#include <vector>

#include "support/pty_run.h"

struct RelayStep {
    std::string wait_for;  // text to see in the door's output (after the previous step's)
    std::string send;      // bytes the caller types once it is seen
    bool hang_up = false;  // then the caller drops: the relay closes the pty and waits
    // From then on the relay reads nothing from the door (its pty fills
    // up); a hang-up comes STALLED_MS later.
    bool stop_reading = false;
};

constexpr int STALLED_MS = 300;

struct RelayRun {
    bool exited = false;
    int exit_code = -1;
    int signal = 0;
    size_t steps_done = 0;
    std::string output;  // every byte the relay read from the door, in order
    bool modes_restored = false;  // the pty's modes as the host set them, at the end
    int64_t exit_after_hang_up_ms = -1;
};

// The command line is run by /bin/sh in dir, as the host runs LOGON_CMD,
// the door in its place.
RelayRun host_relay_run(const std::string& command, const std::string& dir, const std::vector<RelayStep>& script,
                        int timeout_ms = 20000);
