// The greeting after the banner: the greeting file's random line, the time
// of day and the caller's places today and to date.
#pragma once

void show_greeting();
// The "Good morning, Name, it's  9:05 am." line; puts the caller's handle in
// name case.
void time_of_day_greeting();
