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

namespace {

// The caller's input and output, the local keyboard, the signal pipe and
// the console's listener, greeting and peer, with room to spare.
constexpr size_t kMaxSources = 12;
// Longest single sleep; a longer wait simply takes another turn.
constexpr int64_t kLongestSleepMs = 3600000;

struct SourceList {
    WaitSource* at[kMaxSources];
    size_t count = 0;
};
SourceList sources;
bool handing_out = false;  // a turn's handlers are running

KeyQueue keys_decoded{};

bool registered(const WaitSource* s) {
    for (size_t i = 0; i < sources.count; ++i)
        if (sources.at[i] == s) return true;
    return false;
}

int64_t earliest(int64_t a, int64_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

int sleep_ms(int64_t wake_at, int64_t now) {
    if (wake_at < 0) return -1;
    const int64_t left = wake_at - now;
    return left <= 0 ? 0 : static_cast<int>(left > kLongestSleepMs ? kLongestSleepMs : left);
}

void expire_escape(WaitSource* w, int64_t now) {
    KeySource* s = static_cast<KeySource*>(w->data);
    if (s->escape_until < 0 || now < s->escape_until) return;
    key_decoder_expire(&s->decoder, &keys_decoded);
    s->escape_until = -1;
    s->wait.deadline = -1;
}

}  // namespace

void wait_source_add(WaitSource* s) {
    if (registered(s) || sources.count == kMaxSources) return;
    sources.at[sources.count++] = s;
}

void wait_source_remove(WaitSource* s) {
    for (size_t i = 0; i < sources.count; ++i) {
        if (sources.at[i] != s) continue;
        for (size_t j = i + 1; j < sources.count; ++j) sources.at[j - 1] = sources.at[j];
        --sources.count;
        return;
    }
}

bool wait_turn(int64_t until) {
    struct pollfd fds[kMaxSources];
    WaitSource* owner[kMaxSources];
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
        wake_at = earliest(wake_at, s->deadline);
    }
    if (!can_wake) return false;

    const int r = poll(fds, static_cast<nfds_t>(n), sleep_ms(wake_at, before));
    const int64_t now = posix_monotonic_ms();
    handing_out = true;
    // A handler may close or change another source: a slot counts only
    // while its source still stands for the descriptor it was polled for.
    for (size_t i = 0; r > 0 && i < n; ++i) {
        WaitSource* s = owner[i];
        if (fds[i].revents == 0 || !registered(s) || s->fd != fds[i].fd || !s->on_ready) continue;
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
    key_decoder_feed(&s->decoder, &keys_decoded, bytes, n);
    s->escape_until = key_decoder_holding(&s->decoder) ? now + kEscapeWaitMs : -1;
    s->wait.deadline = s->escape_until;
}

KeyQueue& decoded_keys() { return keys_decoded; }
