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

}  // namespace
