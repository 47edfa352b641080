// Puts every program-wide record of the door back to its start value, so the
// test harness can run call after call in one process.
#pragma once

void door_reset_state();
