// The host's side of a Windows door call, as WWIV 5 for Windows runs its
// logon event: the two pipes' other ends and the process, which ends with
// the test whatever the test's outcome.  Shared by the Windows tests that
// start a door as the host does.
#pragma once

#include <windows.h>
#undef FILE_CREATE  // the system's, not the door's file mode

#include <string>

namespace win_host {

inline void finish(struct HostedDoor* d);

struct HostedDoor {
    PROCESS_INFORMATION process{};
    HANDLE to_door = INVALID_HANDLE_VALUE;    // the caller's keys
    HANDLE from_door = INVALID_HANDLE_VALUE;  // what the door sends
    std::string seen;
    ~HostedDoor() { finish(this); }
};

// The host's own pipes are of the system's default size (0); a smaller
// output pipe makes a page of text more than it holds.
inline bool start_door(HostedDoor* d, const std::string& dir, const std::string& args, DWORD out_size = 0) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read, out_write;
    if (!CreatePipe(&in_read, &d->to_door, &inherit, 0) || !CreatePipe(&d->from_door, &out_write, &inherit, out_size))
        return false;
    SetHandleInformation(d->to_door, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(d->from_door, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = std::string("\"") + KESP_BINARY + "\" " + args;
    const BOOL ok = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si,
                                   &d->process);
    CloseHandle(in_read);
    CloseHandle(out_write);
    return ok != 0;
}

// Reads what the door has sent until text is among it; false when the
// door ends first or wait_ms pass.
inline bool read_until(HostedDoor* d, const std::string& text, DWORD wait_ms) {
    const ULONGLONG give_up = GetTickCount64() + wait_ms;
    while (d->seen.find(text) == std::string::npos) {
        DWORD there = 0;
        if (!PeekNamedPipe(d->from_door, nullptr, 0, nullptr, &there, nullptr)) return false;
        if (there == 0) {
            if (GetTickCount64() > give_up) return false;
            Sleep(10);
            continue;
        }
        char buf[4096];
        DWORD got = 0;
        if (!ReadFile(d->from_door, buf, there < sizeof buf ? there : sizeof buf, &got, nullptr)) return false;
        d->seen.append(buf, got);
    }
    return true;
}

inline void type(HostedDoor* d, const std::string& keys) {
    DWORD put = 0;
    WriteFile(d->to_door, keys.data(), static_cast<DWORD>(keys.size()), &put, nullptr);
}

// The door's exit code once it has ended, or -1 when it is still running
// after wait_ms.
inline long ended_with(HostedDoor* d, DWORD wait_ms) {
    if (WaitForSingleObject(d->process.hProcess, wait_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(d->process.hProcess, &code);
    return static_cast<long>(code);
}

inline void finish(HostedDoor* d) {
    if (d->process.hProcess != nullptr) {
        if (ended_with(d, 0) < 0) TerminateProcess(d->process.hProcess, 9);
        WaitForSingleObject(d->process.hProcess, INFINITE);
        CloseHandle(d->process.hProcess);
        CloseHandle(d->process.hThread);
    }
    if (d->to_door != INVALID_HANDLE_VALUE) CloseHandle(d->to_door);
    if (d->from_door != INVALID_HANDLE_VALUE) CloseHandle(d->from_door);
    d->process = PROCESS_INFORMATION{};
    d->to_door = d->from_door = INVALID_HANDLE_VALUE;
}

}  // namespace win_host
