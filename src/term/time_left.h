// The caller's remaining time, worked out from the drop file and the clock.
#pragma once

double seconds_remaining();
const char* format_hms(double seconds);
const char* time_left_text();
void check_time_expired();
bool check_time_left();
