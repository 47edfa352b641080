// The caller's side of a benchmark: the door's standard output into a pipe
// that a thread reads as fast as it can, standard input a pipe it types
// into, and the POSIX platform installed over them.
#pragma once

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/posix_internal.h"

// A caller who reads everything the door sends; with answer_page, one who
// answers the first page prompt with "C".  Both standard descriptors come
// back at finish().
struct Caller {
    int out[2] = {-1, -1}, in[2] = {-1, -1};
    int saved_out = -1, saved_in = -1;
    long long received = 0;
    bool paged;
    std::string* copy = nullptr;  // everything read, when wanted
    std::thread reader;

    explicit Caller(bool answer_page = false, std::string* keep = nullptr) : paged(answer_page), copy(keep) {
        if (pipe(out) != 0 || pipe(in) != 0) std::perror("pipe");
        std::fflush(stdout);
        saved_out = dup(1);
        saved_in = dup(0);
        dup2(out[1], 1);
        dup2(in[0], 0);
        close(out[1]);
        close(in[0]);
        reader = std::thread([this] {
            pthread_setname_np(pthread_self(), "caller");
            read_all();
        });
        reset_posix_term();
        platform = posix_platform();
    }
    // Reads everything; answers the first page prompt with "C" when paged
    // (a key typed ahead would be taken by the abort check of the text).
    void read_all() {
        static char buf[64 * 1024 + 32];
        static const char prompt[] = "ext Page: ";
        const size_t keep = sizeof prompt - 2;
        size_t held = 0;
        bool answered = false;
        for (ssize_t n; (n = read(out[0], buf + held, sizeof buf - 32)) > 0;) {
            received += n;
            if (copy != nullptr) copy->append(buf + held, static_cast<size_t>(n));
            const size_t len = held + static_cast<size_t>(n);
            if (!answered && paged && std::search(buf, buf + len, prompt, prompt + keep) != buf + len) {
                answered = true;
                if (write(in[1], "C", 1) != 1) std::perror("type");
            }
            held = len < keep ? len : keep;
            std::memmove(buf, buf + len - held, held);
        }
    }
    // Everything sent and read; the bytes the caller received.
    long long finish() {
        platform.flush();
        reset_posix_term();  // lets go of the platform's own opening of the pipe
        dup2(saved_out, 1);
        dup2(saved_in, 0);
        close(saved_out);
        close(saved_in);
        reader.join();
        close(out[0]);
        close(in[1]);
        return received;
    }
};


// cat of the file at path to a caller of its own, as a process of its own:
// the yardstick of a door that shows a file.  The bytes the caller got.
inline long long cat_to_caller(const std::string& path) {
    Caller c;
    char* const argv[] = {const_cast<char*>("cat"), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "cat", nullptr, nullptr, argv, environ) == 0) {
        int status;
        waitpid(pid, &status, 0);
    } else {
        std::perror("cat");
    }
    return c.finish();
}
