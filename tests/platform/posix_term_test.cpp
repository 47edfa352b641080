// The real caller terminal over pipes: output held back at most a few
// KiB and flushed before a wait, keys looked for between characters
// without flushing, keys as the call kind wants them, the hang-up (also
// while a write waits for room), and waits that sleep.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/posix_internal.h"

namespace {

// Puts a pipe in place of one of our standard descriptors for a test.
struct PipeOn {
    int target;
    int saved;
    int other;  // our end of the pipe
    PipeOn(int fd, bool we_write) : target(fd) {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        saved = dup(fd);
        dup2(we_write ? p[0] : p[1], fd);
        close(we_write ? p[0] : p[1]);
        other = we_write ? p[1] : p[0];
        fcntl(other, F_SETFL, O_NONBLOCK);
    }
    ~PipeOn() {
        dup2(saved, target);
        close(saved);
        if (other >= 0) close(other);
    }
    std::string drain() {
        std::string s;
        char buf[4096];
        for (ssize_t n; (n = read(other, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
        return s;
    }
    void put(const std::string& s) { EXPECT_EQ(write(other, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    void close_ours() {
        close(other);
        other = -1;
    }
};

double cpu_seconds() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

class PosixTerm : public testing::Test {
protected:
    void SetUp() override {
        reset_posix_term();
        ops = posix_platform();
    }
    void TearDown() override { reset_posix_term(); }
    PlatformOps ops{};
};

TEST_F(PosixTerm, OutputIsHeldBackAtMostABufferAndFlushedBeforeAWait) {
    PipeOn out(1, false);
    ops.write("\r\n\x1b[0m\x00\xff", 8);
    EXPECT_EQ(out.drain(), "") << "a short write waits in the buffer";
    ops.flush();
    EXPECT_EQ(out.drain(), std::string("\r\n\x1b[0m\x00\xff", 8)) << "bytes pass untranslated";

    const std::string big(3 * OUTPUT_BUFFER_BYTES + 100, 'x');
    ops.write(big.data(), big.size());
    const std::string sent = out.drain();
    EXPECT_GE(sent.size(), big.size() - OUTPUT_BUFFER_BYTES);
    EXPECT_LE(OUTPUT_BUFFER_BYTES, 8192u);

    PipeOn in(0, true);
    ops.write("tail", 4);
    EXPECT_EQ(ops.read_key(0), KEY_TIMEOUT);
    EXPECT_EQ(sent.size() + out.drain().size(), big.size() + 4) << "a key wait flushes first";
    ops.write("d", 1);
    ops.delay_ms(1);
    EXPECT_EQ(out.drain(), "d") << "a delay flushes first";
}

TEST_F(PosixTerm, RemoteCallerKeysNeverMakeASysopKeyOrALetter) {
    PipeOn in(0, true);
    ops.set_remote(1);
    in.put(std::string("a\0B\x1b[18~\x1b[A\x1bOP\x7f\r\0", 17));
    std::vector<int> got;
    for (int k; (k = ops.read_key(100)) >= 0;) got.push_back(k);
    EXPECT_EQ(got, (std::vector<int>{'a', 'B', KEY_SEQUENCE, KEY_SEQUENCE, KEY_SEQUENCE, 0x7f, '\r'}))
        << "each sequence one key of no character, a caller's 0 never passes";
}

TEST_F(PosixTerm, LocalKeyboardSequencesBecomeScanCodesAndALoneEscWaits) {
    PipeOn in(0, true);
    ops.set_remote(0);
    in.put(std::string("y\x1b[19~\x1b[A\x1b[21;5~\0A", 18));
    EXPECT_EQ(ops.read_key(100), 'y');
    EXPECT_EQ(ops.read_key(100), 0);
    EXPECT_EQ(ops.read_key(100), 66);
    EXPECT_EQ(ops.read_key(100), KEY_SEQUENCE);
    EXPECT_EQ(ops.read_key(100), 0);
    EXPECT_EQ(ops.read_key(100), 103);
    EXPECT_EQ(ops.read_key(100), 0) << "a raw 0 at the sysop's keyboard is an extended key";
    EXPECT_EQ(ops.read_key(100), 'A');

    // A sequence that arrives in two pieces within the wait is still one key.
    const int64_t split_at = posix_monotonic_ms();
    in.put("\x1b[1");
    EXPECT_EQ(ops.read_key(5), KEY_TIMEOUT);
    in.put("8~z");
    const bool in_time = posix_monotonic_ms() - split_at < ESCAPE_WAIT_MS - 10;  // not held up by the machine
    std::vector<int> keys;
    for (int k; keys.size() < 6 && (k = ops.read_key(100)) >= 0;) keys.push_back(k);
    if (in_time) {
        EXPECT_EQ(keys, (std::vector<int>{0, 65, 'z'}));
    }

    in.put("\x1b");
    const int64_t t0 = posix_monotonic_ms();
    EXPECT_EQ(ops.read_key(1000), 27);
    const int64_t waited = posix_monotonic_ms() - t0;
    EXPECT_GE(waited, ESCAPE_WAIT_MS - 5);
    EXPECT_LT(waited, 500);
}

TEST_F(PosixTerm, WaitsSleepAndEndOfInputMeansTheCallerIsGone) {
    PipeOn in(0, true);
    ops.set_remote(1);
    const double cpu0 = cpu_seconds();
    const int64_t t0 = posix_monotonic_ms();
    EXPECT_EQ(ops.read_key(400), KEY_TIMEOUT);
    EXPECT_GE(posix_monotonic_ms() - t0, 395);
    EXPECT_LT(cpu_seconds() - cpu0, 0.05) << "a wait must sleep, not spin";
    EXPECT_FALSE(ops.caller_gone());

    // Keys typed before the hang-up are still read; then the caller is gone.
    in.put("q");
    in.close_ours();
    EXPECT_EQ(ops.read_key(-1), 'q');
    EXPECT_EQ(ops.read_key(-1), KEY_GONE);
    EXPECT_TRUE(ops.caller_gone());
    EXPECT_EQ(ops.read_key(0), KEY_GONE) << "sticky";
}

TEST_F(PosixTerm, FailedWriteMeansTheCallerIsGone) {
    signal(SIGPIPE, SIG_IGN);
    PipeOn out(1, false);
    out.close_ours();
    ops.write("x", 1);
    ops.flush();
    EXPECT_TRUE(ops.caller_gone());
}

TEST_F(PosixTerm, KeysAreLookedForWithoutFlushingTheOutput) {
    PipeOn out(1, false);
    PipeOn in(0, true);
    ops.set_remote(1);
    ops.write("line of text\r\n", 14);
    EXPECT_FALSE(ops.key_ready());
    in.put("x");
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ready = ops.key_ready();
    }
    EXPECT_TRUE(ready) << "a key is seen within a few milliseconds";
    EXPECT_EQ(out.drain(), "") << "looking for it sent nothing";
    EXPECT_EQ(ops.read_key(0), 'x');
    EXPECT_EQ(out.drain(), "line of text\r\n") << "reading it is a key wait: the text goes first";
}

// Nobody reads the output and the pipe is full: the write waits, and the
// end of the caller's input ends the wait, the rest of the output dropped.
TEST_F(PosixTerm, AWriteThatCannotProceedEndsWithTheInput) {
    PipeOn out(1, false);
    PipeOn in(0, true);
    ops.set_remote(1);
    const std::string screenful(4 * 64 * 1024, 'x');
    std::thread hang_up([&in] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        in.close_ours();
    });
    const auto t0 = std::chrono::steady_clock::now();
    ops.write(screenful.data(), screenful.size());
    ops.flush();
    const auto waited = std::chrono::steady_clock::now() - t0;
    hang_up.join();
    EXPECT_TRUE(ops.caller_gone());
    EXPECT_GE(waited, std::chrono::milliseconds(150)) << "the write did wait for room";
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    const size_t sent = out.drain().size();
    EXPECT_LT(sent, screenful.size());
    ops.write("more", 4);
    ops.flush();
    EXPECT_EQ(out.drain(), "") << "nothing more is sent";
}

// The caller's side closes the output while the door waits for a key.
TEST_F(PosixTerm, AClosedOutputEndsAKeyWait) {
    PipeOn out(1, false);
    PipeOn in(0, true);
    ops.set_remote(1);
    out.close_ours();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ops.read_key(5000), KEY_GONE);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_TRUE(ops.caller_gone());
}

// Console text is for the sysop's screen: under a host that makes one pty
// standard output and error alike it would reach the caller, so it is
// dropped there and written only where standard error is a place of its own.
TEST_F(PosixTerm, ConsoleTextNeverGoesWhereTheCallerReads) {
    PipeOn out(1, false);
    const int saved_err = dup(2);
    dup2(1, 2);
    reset_posix_term();
    ops.console_write("+++", 3);
    ops.flush();
    EXPECT_EQ(out.drain(), "") << "standard error is the caller's too";
    dup2(saved_err, 2);
    close(saved_err);
    {
        PipeOn err(2, false);
        reset_posix_term();
        ops.console_write("+++", 3);
        EXPECT_EQ(err.drain(), "+++");
        EXPECT_EQ(out.drain(), "");
    }
}

// A sysop's terminal that stops reading (scroll lock, a stopped relay) must
// not hold the call: console text waits a second for room, then is dropped.
TEST_F(PosixTerm, ConsoleTextWaitsASecondAtMostForAFullStandardError) {
    PipeOn err(2, false);
    fcntl(2, F_SETFL, fcntl(2, F_GETFL) | O_NONBLOCK);
    const std::string block(4096, 'f');
    while (write(2, block.data(), block.size()) > 0) {
    }
    reset_posix_term();
    const auto t0 = std::chrono::steady_clock::now();
    ops.console_write("+++", 3);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(900)) << "it did wait for room";
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_EQ(err.drain().find('+'), std::string::npos) << "what did not fit was dropped";
    ops.console_write("ATH", 3);
    EXPECT_EQ(err.drain(), "ATH") << "text goes out again once there is room";
}

TEST(PosixClock, ClockAndRandom) {
    const PlatformOps ops = posix_platform();
    LocalTime t{};
    ops.local_time(ops.now(), &t);
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.weekday >= 0 && t.weekday <= 6);
    const int64_t m0 = ops.monotonic_ms();
    ops.delay_ms(30);
    EXPECT_GE(ops.monotonic_ms() - m0, 30);

    ops.seed_random(7);
    const int a = ops.random15();
    ops.seed_random(7);
    EXPECT_EQ(ops.random15(), a) << "the same seed gives the same draws";
    bool high = false;
    for (int i = 0; i < 1000; ++i) {
        const int r = ops.random15();
        ASSERT_TRUE(r >= 0 && r <= 32767);
        high = high || r > 16383;
    }
    EXPECT_TRUE(high);
}

}  // namespace
