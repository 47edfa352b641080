// The board fixture: where a test starts and what it leaves behind.
#include "support/board_fixture.h"

#include <unistd.h>

void BoardFixture::SetUp() {
    // A second call within one test keeps the first home_ and first_dir_, so TearDown still
    // returns to where the test began and removes the folders of each start.
    if (!set_up_) {
        set_up_ = true;
        if (!getcwd(home_, sizeof home_)) home_[0] = '\0';
        first_dir_ = temp_dirs_made();
    }
    fresh_start();
}

void BoardFixture::TearDown() {
    // Leaves the board folder before it is removed.
    if (home_[0] && chdir(home_) != 0) ADD_FAILURE() << "cannot return to " << home_;
    remove_temp_dirs(first_dir_);
}

void BoardFixture::fresh_start() {
    harness_reset();
    dir_ = make_temp_dir();
}

void BoardFixture::enter(const Board& b) {
    ASSERT_EQ(0, write_board(b, dir_));
    ASSERT_EQ(0, chdir(dir_.c_str()));
}
