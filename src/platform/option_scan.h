// The sysop's command line read by the C library's getopt_long, for the
// next_option of every system's table.
#pragma once

#include "platform/platform.h"

int getopt_next_option(int argc, char** argv, const LongOption* table, int count, OptionScan* scan);
