// The one wait of the Windows platform, the threads that stand in for the
// pipes and sockets it cannot wait on, and the key sources it feeds.
//
// A turn builds the handle set from the list as it stands, sleeps once in
// WaitForMultipleObjects, then asks each handle without sleeping whether
// it is signalled, so that every source that woke is heard in its order;
// then each deadline that came runs.

#include "platform/win_internal.h"
#include "platform/wait_list.h"

namespace {

// The caller's input and output, the local keyboard and the console's
// listener and peer, with room to spare (the system's limit is 64).
constexpr size_t MAX_SOURCES = 12;
// Longest single sleep; a longer wait simply takes another turn.
constexpr int64_t LONGEST_SLEEP_MS = 3600000;

WaitList<WinSource, MAX_SOURCES> sources;

KeyQueue keys_decoded{};
bool handing_out = false;  // a turn's handlers are running



DWORD sleep_ms(int64_t wake_at, int64_t now) {
    const int64_t ms = sleep_until_ms(wake_at, now, LONGEST_SLEEP_MS);
    return ms < 0 ? INFINITE : static_cast<DWORD>(ms);
}

void expire_escape(WinSource* w, int64_t now) { key_source_expire(static_cast<WinKeySource*>(w->data), &keys_decoded, now); }

DWORD WINAPI reader_main(void* arg) {
    WinReader* r = static_cast<WinReader*>(arg);
    for (;;) {
        WaitForSingleObject(r->go, INFINITE);
        DWORD got = 0;
        bool ok;
        if (r->socket != ~uintptr_t{0}) {
            const int n = recv(static_cast<SOCKET>(r->socket), reinterpret_cast<char*>(r->bytes), sizeof r->bytes, 0);
            ok = n > 0;
            got = n > 0 ? static_cast<DWORD>(n) : 0;
        } else {
            ok = ReadFile(r->from, r->bytes, sizeof r->bytes, &got, nullptr) != 0;
            // A pipe may carry a write of no bytes, and then still stands;
            // a file, or a pipe whose writer is gone, ends with one.
            if (ok && got == 0 && GetFileType(r->from) == FILE_TYPE_PIPE &&
                PeekNamedPipe(r->from, nullptr, 0, nullptr, nullptr, nullptr)) {
                SetEvent(r->go);
                continue;
            }
            ok = ok && got > 0;
        }
        r->count = got;
        r->ended = !ok;
        SetEvent(r->ready);
        if (!ok) return 0;
    }
}

DWORD WINAPI writer_main(void* arg) {
    WinWriter* w = static_cast<WinWriter*>(arg);
    for (;;) {
        WaitForSingleObject(w->go, INFINITE);
        bool ok = true;
        const char* data = w->data;
        DWORD left = w->count;
        while (ok && left > 0) {
            DWORD put = 0;
            if (w->socket != ~uintptr_t{0}) {
                const int n = send(static_cast<SOCKET>(w->socket), data, static_cast<int>(left), 0);
                ok = n > 0;
                put = n > 0 ? static_cast<DWORD>(n) : 0;
            } else {
                ok = WriteFile(w->to, data, left, &put, nullptr) != 0;
            }
            data += put;
            left -= put;
        }
        w->failed = !ok;
        SetEvent(w->done);
        if (!ok) return 0;
    }
}

}  // namespace

void win_source_add(WinSource* s) { sources.add(s); }

void win_source_remove(WinSource* s) { sources.remove(s); }

bool win_wait_turn(int64_t until) {
    HANDLE handles[MAX_SOURCES];
    WinSource* owner[MAX_SOURCES];
    DWORD n = 0;
    bool can_wake = until >= 0;
    int64_t wake_at = until;
    const int64_t before = win_monotonic_ms();
    for (size_t i = 0; i < sources.count; ++i) {
        WinSource* s = sources.at[i];
        if (s->prepare) s->prepare(s, before);
        if (s->handle != nullptr) {
            handles[n] = s->handle;
            owner[n++] = s;
            can_wake = true;
        }
        if (s->deadline >= 0) can_wake = true;
        wake_at = earliest_deadline(wake_at, s->deadline);
    }
    if (!can_wake) return false;

    const DWORD timeout = sleep_ms(wake_at, before);
    if (n == 0) {
        Sleep(timeout);
    } else {
        WaitForMultipleObjects(n, handles, FALSE, timeout);
    }
    const int64_t now = win_monotonic_ms();
    handing_out = true;
    // A handler may close or change another source: a slot counts only
    // while its source still stands for the handle it was waited on.
    for (DWORD i = 0; i < n; ++i) {
        WinSource* s = owner[i];
        if (!sources.has(s) || s->handle != handles[i] || !s->on_ready) continue;
        if (WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0) s->on_ready(s, now);
    }
    for (size_t i = 0; i < sources.count; ++i) {
        WinSource* s = sources.at[i];
        if (s->deadline >= 0 && now >= s->deadline && s->on_deadline) s->on_deadline(s, now);
    }
    handing_out = false;
    return true;
}

bool win_wait_turn_running() { return handing_out; }

bool win_reader_start(WinReader* r) {
    r->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    r->go = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    r->ended = false;
    r->count = 0;
    if (r->ready && r->go) r->thread = CreateThread(nullptr, 64 * 1024, reader_main, r, 0, nullptr);
    return r->thread != nullptr;
}

void win_reader_next(WinReader* r) {
    ResetEvent(r->ready);
    r->count = 0;
    if (!r->ended) SetEvent(r->go);
}

bool win_writer_start(WinWriter* w) {
    w->go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    w->done = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    w->failed = false;
    if (w->go && w->done) w->thread = CreateThread(nullptr, 64 * 1024, writer_main, w, 0, nullptr);
    return w->thread != nullptr;
}

void win_writer_put(WinWriter* w, const char* data, DWORD count) {
    w->data = data;
    w->count = count;
    ResetEvent(w->done);
    SetEvent(w->go);
}

void win_key_source_watch(WinKeySource* s, HANDLE h, void (*on_ready)(WinSource*, int64_t)) {
    s->wait = WinSource{};
    s->wait.handle = h;
    s->wait.deadline = s->escape_until;
    s->wait.on_ready = on_ready;
    s->wait.on_deadline = expire_escape;
    s->wait.data = s;
}

void win_key_source_feed(WinKeySource* s, const unsigned char* bytes, size_t n, int64_t now) {
    key_source_take(s, &keys_decoded, bytes, n, now);
}

KeyQueue& win_decoded_keys() { return keys_decoded; }
