// The board builder as a command, kesp-mkbbs, run through the shell: the
// sample boards it writes, and a folder with files in it left alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/harness.h"

TEST(Board, ToolWritesTheSampleBoard) {
    std::string tool = std::string(KESP_BINARY);
    tool = tool.substr(0, tool.rfind('/') + 1) + "kesp-mkbbs";
    std::string dir = make_temp_dir();
    ASSERT_EQ(std::system((tool + " " + dir + "/dos >/dev/null").c_str()), 0);
    EXPECT_TRUE(file_exists(dir + "/dos/CHAIN.TXT"));
    EXPECT_TRUE(file_exists(dir + "/dos/CONFIG.DAT"));
    ASSERT_EQ(std::system((tool + " " + dir + "/w5 --wwiv5 >/dev/null").c_str()), 0);
    EXPECT_TRUE(file_exists(dir + "/w5/chain.txt"));
    EXPECT_TRUE(file_exists(dir + "/w5/config.json"));
    EXPECT_NE(std::system((tool + " 2>/dev/null").c_str()), 0);
    std::filesystem::remove_all(dir);
}

// The builder writes a user list and a configuration: it never does so
// over a directory that holds anything unless told to.
TEST(Board, ToolLeavesADirectoryWithFilesAlone) {
    const std::string tool = std::string(KESP_BINARY).substr(0, std::string(KESP_BINARY).rfind('/') + 1) + "kesp-mkbbs";
    const std::string dir = make_temp_dir();
    const auto run = [&](const std::string& args, std::string* out, std::string* err) {
        const int status = std::system(("cd '" + dir + "' && '" + tool + "' " + args + " >out.txt 2>err.txt").c_str());
        *out = read_file(dir + "/out.txt");
        *err = read_file(dir + "/err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out, err;
    // A sysop's BBS root, say: its files survive, byte for byte.
    std::filesystem::create_directories(dir + "/root/data");
    write_file(dir + "/root/data/USER.LST", "the sysop's users");
    write_file(dir + "/root/KESP.CFG", "the sysop's switches");
    EXPECT_EQ(1, run("root", &out, &err));
    EXPECT_EQ("", out);
    EXPECT_EQ("kesp-mkbbs: root is not empty; the sample board would write its own USER.LST, KESP.CFG\n"
              "and more over what is there.  Name a new or empty directory, or add --force.\n",
              err);
    EXPECT_EQ("the sysop's users", read_file(dir + "/root/data/USER.LST"));
    EXPECT_EQ("the sysop's switches", read_file(dir + "/root/KESP.CFG"));
    EXPECT_FALSE(file_exists(dir + "/root/CHAIN.TXT"));
    // A file in its place, an unknown option, a second directory.
    write_file(dir + "/plain", "x");
    EXPECT_EQ(1, run("plain", &out, &err));
    EXPECT_EQ("kesp-mkbbs: plain is there and is not a directory\n", err);
    EXPECT_EQ(2, run("--bogus new", &out, &err));
    EXPECT_EQ("kesp-mkbbs: unrecognized option '--bogus'\nTry 'kesp-mkbbs --help' for more information.\n", err);
    EXPECT_EQ(2, run("one two", &out, &err));
    EXPECT_FALSE(file_exists(dir + "/one"));
    // --help is an option, not a directory to make.
    EXPECT_EQ(0, run("--help", &out, &err));
    EXPECT_EQ(0u, out.find("Usage: kesp-mkbbs [--wwiv5] [--force] DIR\n"));
    EXPECT_FALSE(file_exists(dir + "/--help"));
    // An empty directory is taken, and the builder says what it made.
    std::filesystem::create_directories(dir + "/empty");
    EXPECT_EQ(0, run("empty --wwiv5", &out, &err));
    EXPECT_EQ(0u, out.find("A sample board in the WWIV 5 layout, for today, is in empty; ")) << out;
    EXPECT_NE(std::string::npos, out.find("  data/         ")) << out;
    EXPECT_NE(std::string::npos, out.find("user.lst")) << out;
    EXPECT_NE(std::string::npos, out.find("Run the door there as a local caller: cd empty && kesp chain.txt\n"));
    // --force writes over what is there.
    EXPECT_EQ(0, run("root --force", &out, &err)) << err;
    EXPECT_NE("the sysop's users", read_file(dir + "/root/data/USER.LST"));
    std::filesystem::remove_all(dir);
}
