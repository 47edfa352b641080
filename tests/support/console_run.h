// Drives the door and the sysop's `kesp --console` side by side, each on a
// pseudo-terminal of its own: the door as a host starts it for a remote
// caller (the pty its standard input, output and error and its controlling
// terminal, a session of its own, the BBS root as working directory), the
// console as a sysop runs it from a shell in that root.  Every wait pumps
// every program, so neither blocks on a full terminal while a test looks
// at the other.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    std::string output;   // every byte it wrote
    size_t mark = 0;      // where the next expect looks from
    bool exited = false;  // reaped
    int status = 0;       // its wait status, once reaped
};

// Starts argv[0] with argv in dir on a new 80x25 pty.
bool pty_child_start(PtyChild* c, const std::vector<std::string>& argv, const std::string& dir);
void pty_child_send(PtyChild* c, const std::string& bytes);
// Waits (pumping all) until `who` has written text after its mark, and
// moves the mark past it.
bool pty_child_expect(const std::vector<PtyChild*>& all, PtyChild* who, const std::string& text,
                      int timeout_ms = 10000);
// Waits (pumping all) until `who` has exited; false on the timeout.
bool pty_child_wait_exit(const std::vector<PtyChild*>& all, PtyChild* who, int timeout_ms = 10000);
// Pumps all for ms.
void pty_children_pump(const std::vector<PtyChild*>& all, int ms);
// Exit code, or -signal, or -1000 while it runs.
int pty_child_result(const PtyChild& c);
// Kills what still runs and closes its terminal.
void pty_child_stop(PtyChild* c);

// The console sockets in a BBS root, by name.
std::vector<std::string> console_sockets(const std::string& dir);
// Waits until dir holds exactly n console sockets.
bool wait_for_console_sockets(const std::vector<PtyChild*>& all, const std::string& dir, size_t n,
                              int timeout_ms = 10000);
// The time left a door reports for its call in the list of calls, or
// -100000 when it gives none.
long console_time_left(const std::string& socket_path);

struct Board;
// A remote caller who logged on just now by the real clock.
void remote_caller_now(Board& b);

// The seconds of every "[hh:mm:ss] " time-left bracket in a door's output.
std::vector<long> times_left_shown(const std::string& output);
