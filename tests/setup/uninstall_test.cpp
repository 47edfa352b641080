// packaging/uninstall, behind make uninstall: it takes away what make
// install recorded under the prefix it is given, and nothing else.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/harness.h"

namespace {

int uninstall(const std::string& stage, const std::string& prefix) {
    const std::string cmd = "DESTDIR='" + stage + "' '" KESP_SOURCE_DIR "/packaging/uninstall' '" + stage +
                            "/installed' " + prefix + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Uninstall, RemovesTheRecordedFilesOfOnePrefixOnly) {
    // Two installs staged under one directory; the sysop keeps a file of
    // their own beside the sample configuration.
    const std::string stage = make_temp_dir();
    for (const char* d : {"/a/bin", "/a/share/kesp", "/a/share/doc/kesp", "/b/bin"})
        std::filesystem::create_directories(stage + d);
    for (const char* f : {"/a/bin/kesp", "/a/share/kesp/KESP.CFG", "/a/share/kesp/MINE.CFG",
                          "/a/share/doc/kesp/copyright", "/b/bin/kesp"})
        write_file(stage + f, "x");
    write_file(stage + "/installed",
               "/a/bin/kesp\n/a/share/doc/kesp/copyright\n/a/share/kesp/KESP.CFG\n/a/share/man/man1/kesp.1.gz\n"
               "/b/bin/kesp\n");

    EXPECT_EQ(0, uninstall(stage, "/a/"));
    EXPECT_FALSE(file_exists(stage + "/a/bin/kesp"));
    EXPECT_FALSE(file_exists(stage + "/a/share/kesp/KESP.CFG"));
    EXPECT_FALSE(file_exists(stage + "/a/share/doc/kesp")) << "kesp's own directory, left empty";
    EXPECT_TRUE(file_exists(stage + "/a/bin")) << "a directory kesp shares with others";
    EXPECT_TRUE(file_exists(stage + "/a/share/kesp/MINE.CFG"));
    EXPECT_TRUE(file_exists(stage + "/b/bin/kesp"));
    EXPECT_EQ("/b/bin/kesp\n", read_file(stage + "/installed"));

    EXPECT_EQ(1, uninstall(stage, "/a")) << "nothing left under /a";
    EXPECT_EQ(0, uninstall(stage, "/b"));
    EXPECT_FALSE(file_exists(stage + "/installed"));
    EXPECT_EQ(1, uninstall(stage, "/b"));

    std::filesystem::remove_all(stage);
}

// make install keeps the list under the prefix, where it names itself: it
// goes last, with kesp's directory once that is empty, whichever tree runs
// the uninstall.
TEST(Uninstall, TheListUnderThePrefixGoesLast) {
    const std::string stage = make_temp_dir();
    for (const char* d : {"/p/bin", "/p/share/kesp", "/p/share/man/man1"})
        std::filesystem::create_directories(stage + d);
    for (const char* f : {"/p/bin/kesp", "/p/share/kesp/KESP.CFG", "/p/share/man/man1/kesp.1.gz"})
        write_file(stage + f, "x");
    const std::string list = "/p/share/kesp/installed-files";
    write_file(stage + list, "/p/bin/kesp\n/p/share/kesp/KESP.CFG\n" + list + "\n/p/share/man/man1/kesp.1.gz\n");
    const std::string cmd = "DESTDIR='" + stage + "' '" KESP_SOURCE_DIR "/packaging/uninstall' '" + stage + list +
                            "' /p >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    for (const char* gone : {"/p/bin/kesp", "/p/share/man/man1/kesp.1.gz", "/p/share/kesp"})
        EXPECT_FALSE(file_exists(stage + gone)) << gone;
    EXPECT_TRUE(file_exists(stage + "/p/share/man/man1"));
    std::filesystem::remove_all(stage);
}

}  // namespace
