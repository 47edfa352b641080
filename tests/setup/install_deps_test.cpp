// tools/install-deps: silent when every package is there; otherwise the
// one apt-get line to run, or, as root with apt-get, the installation.
// A package list and a stand-in apt-get take the machine's place where the
// test must not install anything.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/harness.h"

namespace {

struct Ran {
    int code;
    std::string out;
    std::string err;
};

Ran install_deps(const std::string& env, const std::string& args) {
    const std::string dir = make_temp_dir();
    const std::string cmd = env + " '" KESP_SOURCE_DIR "/tools/install-deps' " + args + " >'" + dir +
                            "/out' 2>'" + dir + "/err'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir + "/out"), read_file(dir + "/err")};
}

// A machine with the door's packages but for nlohmann-json3-dev, and an
// apt-get that only writes down how it was called.
struct FakeMachine {
    std::string dir = make_temp_dir();
    FakeMachine() {
        write_file(dir + "/installed", "cmake\nmake\ng++\n");
        write_file(dir + "/apt-get", "#!/bin/sh\necho \"$*\" >>'" + dir + "/apt-calls'\n");
        chmod((dir + "/apt-get").c_str(), 0755);
    }
    std::string env(bool root) const {
        return "KESP_DEPS_INSTALLED='" + dir + "/installed' KESP_DEPS_APT_GET='" + dir +
               "/apt-get' KESP_DEPS_ROOT=" + (root ? "1" : "0");
    }
    std::string apt_calls() const { return file_exists(dir + "/apt-calls") ? read_file(dir + "/apt-calls") : ""; }
};

TEST(InstallDeps, SilentWhenEverythingIsThere) {
    // The tests are running, so what building and testing needs is here.
    const Ran r = install_deps("", "door test");
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
}

TEST(InstallDeps, NotRootPrintsTheLineToRun) {
    const FakeMachine m;
    const Ran r = install_deps(m.env(false), "door");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("\n    sudo apt-get install nlohmann-json3-dev\n")) << r.err;
    EXPECT_EQ("", m.apt_calls());
}

TEST(InstallDeps, RootInstallsWhatIsMissingAfterOneUpdate) {
    const FakeMachine m;
    const Ran r = install_deps(m.env(true), "door test");
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("update -qq\ninstall -y -qq --no-install-recommends libgmock-dev libgtest-dev nlohmann-json3-dev\n",
              m.apt_calls());
}

TEST(InstallDeps, RefusesAnUnknownPurpose) {
    const Ran r = install_deps("", "door toys");
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("unknown purpose 'toys'"));
}

}  // namespace
