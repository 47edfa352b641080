// The Windows door on the host's pipes, as WWIV 5 for Windows runs its
// logon event: two anonymous pipes for standard input and output, the
// drop file's path as the one argument, the BBS root as the working
// folder.  A whole call, the end of input, and the hang-up the host never
// tells: both pipes left open and nothing read any more.  And the
// sysop's `kesp --console` on such a call, over the door's named pipe.
#include <windows.h>
#undef FILE_CREATE  // the system's, not the door's file mode
#include <aclapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/board_fixture.h"
#include "support/harness.h"
#include "support/win_hosted_door.h"

namespace {

using namespace win_host;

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
    // A remote caller's call, which a sysop may watch, at its first pause.
    void start_remote_call(HostedDoor* call) {
        Board b = board_of_now();
        set_drop(b, DROP_REMOTE, "1");
        windows_board(b);
        ASSERT_TRUE(start_door(call, dir_, "CHAIN.TXT"));
        ASSERT_TRUE(read_until(call, "[PAUSE]", 30000)) << call->seen;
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

// The console finds the call by its marker, mirrors the caller's screen
// from its current page on, and its keys are the door's: the space it
// sends turns the caller's page.  A second console still finds the call
// but is turned away; Ctrl-] leaves the call going, and the call's end
// takes the marker with it.
TEST_F(WinPipes, TheConsoleWatchesTheCallAndItsKeysReachTheDoor) {
    HostedDoor call;
    ASSERT_NO_FATAL_FAILURE(start_remote_call(&call));
    HostedDoor sysop;
    ASSERT_TRUE(start_door(&sysop, dir_, "--console"));
    ASSERT_TRUE(read_until(&sysop, "Ctrl-] detaches.", 30000)) << sysop.seen;
    EXPECT_NE(std::string::npos, sysop.seen.find("Calls in progress:")) << sysop.seen;
    EXPECT_NE(std::string::npos, sysop.seen.find("Watching the call of ")) << sysop.seen;
    ASSERT_TRUE(read_until(&sysop, "[PAUSE]", 30000)) << sysop.seen;

    // The pipe still answers while a console is attached: one at a time.
    HostedDoor second;
    ASSERT_TRUE(start_door(&second, dir_, "--console"));
    EXPECT_TRUE(read_until(&second, "NIGHT OWL", 30000)) << second.seen;
    EXPECT_EQ(1, ended_with(&second, 30000));

    type(&sysop, " ");
    ASSERT_TRUE(read_until(&call, "[C]ontinue or [Q]uit", 30000)) << call.seen;
    ASSERT_TRUE(read_until(&sysop, "[C]ontinue or [Q]uit", 30000)) << sysop.seen;
    type(&sysop, "\x1d");
    ASSERT_TRUE(read_until(&sysop, "Console detached;", 30000)) << sysop.seen;
    EXPECT_EQ(0, ended_with(&sysop, 30000));

    CloseHandle(call.to_door);
    call.to_door = INVALID_HANDLE_VALUE;
    EXPECT_EQ(0, ended_with(&call, 30000));
    WIN32_FIND_DATAA f;
    const HANDLE left = FindFirstFileA((dir_ + "\\kesp-*.console").c_str(), &f);
    EXPECT_EQ(INVALID_HANDLE_VALUE, left) << f.cFileName;
    if (left != INVALID_HANDLE_VALUE) FindClose(left);
}

// The door's pipe lets in its own user and nobody else: one entry in its
// list, for the user the door runs as (the test's).
TEST_F(WinPipes, TheConsolesPipeAdmitsOnlyTheDoorsUser) {
    HostedDoor call;
    ASSERT_NO_FATAL_FAILURE(start_remote_call(&call));
    WIN32_FIND_DATAA f;
    const HANDLE found = FindFirstFileA((dir_ + "\\kesp-*.console").c_str(), &f);
    ASSERT_NE(INVALID_HANDLE_VALUE, found);
    FindClose(found);
    const std::string pipe = "\\\\.\\pipe\\" + std::string(f.cFileName).substr(0, std::strlen(f.cFileName) - 8);
    const HANDLE h = CreateFileA(pipe.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << pipe << ": " << GetLastError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, GetSecurityInfo(h, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                             nullptr, &sd));
    CloseHandle(h);
    HANDLE token = nullptr;
    unsigned char user[256];
    DWORD len = 0;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &len));
    CloseHandle(token);
    ASSERT_NE(nullptr, dacl);
    ASSERT_EQ(1, dacl->AceCount);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, static_cast<ACE_HEADER*>(ace)->AceType);
    EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart,
                         reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
    LocalFree(sd);
}

}  // namespace
