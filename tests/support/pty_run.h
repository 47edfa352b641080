// Runs a program under a pseudo-terminal, as a host runs the door for a
// caller: a script of "wait for this text, then type these bytes", the
// output collected, the exit code, the CPU it used, and whether the
// terminal modes it found were there again when it left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PtyStep {
    std::string wait_for;  // text to see in the output (after the previous step's)
    std::string send;      // bytes typed once it is seen
    int pause_ms = 0;      // idle time between seeing the text and typing (reading on, if it reads)
    bool to_stdin = false; // with stdin_pipe: the bytes go to the pipe, not the terminal
    int signal = 0;        // sent to the program after the bytes, when not 0
    // Then, with stdin_pipe, the caller's input ends (the pipe is closed).
    bool close_stdin = false;
    // From then on nobody reads the terminal: what the program writes
    // fills it up (what is left is read once the program has exited).
    bool stop_reading = false;
};

struct PtyOptions {
    std::string dir;          // working directory of the program ("": ours)
    bool stdin_null = false;  // standard input from /dev/null, not the terminal
    // Standard input from a pipe that steps with to_stdin write to, as a
    // host relays a remote caller; the terminal stays the controlling
    // terminal (the sysop's keyboard).  The pipe closes when the run ends.
    bool stdin_pipe = false;
    // Signals the program starts with ignored, as a host may hand them on.
    std::vector<int> ignored_signals;
    // The program runs in a process group of its own, in the background of
    // its controlling terminal (the exit code and signal are handed back).
    bool background = false;
    int timeout_ms = 10000;   // the program is killed after this long
};

struct PtyRun {
    bool started = false;
    bool exited = false;        // on its own, before the timeout
    int exit_code = -1;         // when it exited
    int signal = 0;             // when a signal ended it
    size_t steps_done = 0;      // script steps whose text was seen
    std::string output;         // every byte it wrote to the terminal
    bool modes_restored = false;
    int64_t elapsed_ms = 0;     // from start to exit
    int64_t exit_after_script_ms = -1;  // from the last step's bytes to exit
    double cpu_seconds = -1;    // user + system time of the whole run
    double pause_cpu_seconds = -1;  // CPU used during the steps' pauses
};

struct Board;
// Sets the drop file's logon time to this moment of the real clock, so the
// real door finds the caller's hour still ahead.
void log_on_now(Board& b);

PtyRun pty_run(const std::string& program, const std::vector<std::string>& args,
               const std::vector<PtyStep>& script, const PtyOptions& options = PtyOptions());
