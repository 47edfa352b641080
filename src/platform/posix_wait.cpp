// The one wait of the POSIX platform, and the key sources it feeds.
//
// Every descriptor the door may sleep on (the caller's input and output,
// the sysop's own keyboard, the console's socket, the signal pipe) is a
// source in one list with its handler and its deadline.  A turn builds the
// poll set from the list as it stands, sleeps once, and hands each ready
// descriptor and each deadline that came to its source; which slot held
// which descriptor is known only for that turn.
#include <poll.h>

#include "platform/posix_internal.h"
#include "platform/wait_list.h"

namespace {

// The caller's input and output, the local keyboard, the signal pipe and
// the console's listener, greeting and peer, with room to spare.
constexpr size_t MAX_SOURCES = 12;
// Longest single sleep; a longer wait simply takes another turn.
constexpr int64_t LONGEST_SLEEP_MS = 3600000;

WaitList<WaitSource, MAX_SOURCES> sources;
bool handing_out = false;  // a turn's handlers are running

KeyQueue keys_decoded{};



int sleep_ms(int64_t wake_at, int64_t now) {
    return static_cast<int>(sleep_until_ms(wake_at, now, LONGEST_SLEEP_MS));
}

void expire_escape(WaitSource* w, int64_t now) { key_source_expire(static_cast<KeySource*>(w->data), &keys_decoded, now); }

}  // namespace

void wait_source_add(WaitSource* s) { sources.add(s); }

void wait_source_remove(WaitSource* s) { sources.remove(s); }

bool wait_turn(int64_t until) {
    struct pollfd fds[MAX_SOURCES];
    WaitSource* owner[MAX_SOURCES];
    size_t n = 0;
    bool can_wake = until >= 0;
    int64_t wake_at = until;
    const int64_t before = posix_monotonic_ms();
    for (size_t i = 0; i < sources.count; ++i) {
        WaitSource* s = sources.at[i];
        if (s->prepare) s->prepare(s, before);
        if (s->fd >= 0) {
            fds[n] = pollfd{s->fd, s->events, 0};
            owner[n++] = s;
            can_wake = can_wake || s->events != 0;
        }
        if (s->deadline >= 0) can_wake = true;
        wake_at = earliest_deadline(wake_at, s->deadline);
    }
    if (!can_wake) return false;

    const int r = poll(fds, static_cast<nfds_t>(n), sleep_ms(wake_at, before));
    const int64_t now = posix_monotonic_ms();
    handing_out = true;
    // A handler may close or change another source: a slot counts only
    // while its source still stands for the descriptor it was polled for.
    for (size_t i = 0; r > 0 && i < n; ++i) {
        WaitSource* s = owner[i];
        if (fds[i].revents == 0 || !sources.has(s) || s->fd != fds[i].fd || !s->on_ready) continue;
        s->on_ready(s, fds[i].revents, now);
    }
    for (size_t i = 0; i < sources.count; ++i) {
        WaitSource* s = sources.at[i];
        if (s->deadline >= 0 && now >= s->deadline && s->on_deadline) s->on_deadline(s, now);
    }
    handing_out = false;
    return true;
}

void wait_until(int64_t until) {
    while (posix_monotonic_ms() < until) wait_turn(until);
}

bool wait_turn_running() { return handing_out; }

void key_source_watch(KeySource* s, int fd, void (*on_ready)(WaitSource*, short, int64_t)) {
    s->wait = WaitSource{};
    s->wait.fd = fd;
    s->wait.events = POLLIN;
    s->wait.deadline = s->escape_until;
    s->wait.on_ready = on_ready;
    s->wait.on_deadline = expire_escape;
    s->wait.data = s;
}

void key_source_feed(KeySource* s, const unsigned char* bytes, size_t n, int64_t now) {
    key_source_take(s, &keys_decoded, bytes, n, now);
}

KeyQueue& decoded_keys() { return keys_decoded; }
