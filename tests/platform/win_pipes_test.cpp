// The Windows door on the host's pipes, as WWIV 5 for Windows runs its
// logon event: two anonymous pipes for standard input and output, the
// drop file's path as the one argument, the BBS root as the working
// folder.  A whole call, the end of input, and the hang-up the host never
// tells: both pipes left open and nothing read any more.
#include <windows.h>
#undef FILE_CREATE  // the system's, not the door's file mode

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/board_fixture.h"
#include "support/harness.h"

namespace {

void finish(struct HostedDoor* d);

// The door's side of the host: the pipes' other ends and the process,
// which ends with the test whatever the test's outcome.
struct HostedDoor {
    PROCESS_INFORMATION process{};
    HANDLE to_door = INVALID_HANDLE_VALUE;    // the caller's keys
    HANDLE from_door = INVALID_HANDLE_VALUE;  // what the door sends
    std::string seen;
    ~HostedDoor() { finish(this); }
};

// The host's own pipes are of the system's default size (0); a smaller
// output pipe makes a page of text more than it holds.
bool start_door(HostedDoor* d, const std::string& dir, const std::string& args, DWORD out_size = 0) {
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
bool read_until(HostedDoor* d, const std::string& text, DWORD wait_ms) {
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

void type(HostedDoor* d, const std::string& keys) {
    DWORD put = 0;
    WriteFile(d->to_door, keys.data(), static_cast<DWORD>(keys.size()), &put, nullptr);
}

// The door's exit code once it has ended, or -1 when it is still running
// after wait_ms.
long ended_with(HostedDoor* d, DWORD wait_ms) {
    if (WaitForSingleObject(d->process.hProcess, wait_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(d->process.hProcess, &code);
    return static_cast<long>(code);
}

void finish(HostedDoor* d) {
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

class WinPipes : public BoardFixture {
protected:
    // The sample board of this moment: the real door keeps the real time.
    static Board board_of_now() {
        const PlatformOps real = native_platform();
        LocalTime today{};
        real.local_time(real.now(), &today);
        return demo_board(today, real.now());
    }
    // The board as WWIV 5 for Windows writes its drop file: CR LF lines
    // and the data folder a full Windows path without its trailing
    // separator, written over the board's own line.
    void windows_board(Board b) {
        b.line_end = "\r\n";
        enter(b);
        std::string chain;
        int line = 1;
        for (const char c : read_file(path("CHAIN.TXT"))) {
            if (line != DROP_DATA_DIR) chain += c;
            if (c != '\n') continue;
            if (++line == DROP_DATA_DIR) chain += dir_ + "\\data\r\n";
        }
        write_file(path("CHAIN.TXT"), chain);
    }
};

// The prompts of the sample board's call, each with what the caller types.
struct Answer {
    const char* prompt;
    const char* keys;
};
const Answer CALL[] = {
    {"[PAUSE]", " "},
    {"[C]ontinue or [Q]uit", "Q"},
    {"View which bulletin", "Q\r"},
    {"requires you read", ""},
    {"View which bulletin", "1\r"},
    {"Be kind.", ""},
    {"View which bulletin", "Q\r"},
    {"extended information screens?", "N"},
};

TEST_F(WinPipes, AWholeCallOverTheHostsPipes) {
    windows_board(board_of_now());
    HostedDoor d;
    ASSERT_TRUE(start_door(&d, dir_, "CHAIN.TXT"));
    for (const Answer& a : CALL) {
        ASSERT_TRUE(read_until(&d, a.prompt, 30000)) << a.prompt << " never came:\n" << d.seen;
        d.seen.erase(0, d.seen.find(a.prompt) + std::strlen(a.prompt));
        type(&d, a.keys);
    }
    ASSERT_TRUE(read_until(&d, "Returning to", 30000)) << d.seen;
    EXPECT_EQ(0, ended_with(&d, 30000)) << d.seen;
}

TEST_F(WinPipes, TheEndOfInputEndsTheCall) {
    windows_board(board_of_now());
    HostedDoor d;
    ASSERT_TRUE(start_door(&d, dir_, "CHAIN.TXT"));
    ASSERT_TRUE(read_until(&d, "[PAUSE]", 30000)) << d.seen;
    CloseHandle(d.to_door);
    d.to_door = INVALID_HANDLE_VALUE;
    EXPECT_EQ(0, ended_with(&d, 30000));
    const std::string log = read_file(path("gfiles/sysop.log"));
    EXPECT_TRUE(log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0) << log;
}

// The host's hang-up: both pipes stay open and nothing is read.  A page of
// news more than the pipe holds stops the door's output; it then ends the
// call by itself, its sysop-log entry whole.
TEST_F(WinPipes, OutputNobodyTakesEndsTheCall) {
    Board b = board_of_now();
    std::string news = "12/22/26 Long news\r\n";
    while (news.size() < 256 * 1024) news += "A line of news that nobody will ever read.\r\n";
    b.news = news;
    windows_board(b);
    HostedDoor d;
    ASSERT_TRUE(start_door(&d, dir_, "CHAIN.TXT", 256));
    ASSERT_TRUE(read_until(&d, "[PAUSE]", 30000)) << d.seen;
    type(&d, " ");
    // Well past the bound, with room for a slow machine.
    EXPECT_EQ(0, ended_with(&d, 180000));
    const std::string log = read_file(path("gfiles/sysop.log"));
    EXPECT_TRUE(log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0) << log;
}

}  // namespace
