// The sysop's own command-line options, beside the drop file a host
// passes: --help, --version, --check [DROPFILE] and --local [USER].
#pragma once

// When argv[1] is one of the options, does what it asks and ends the
// program; otherwise returns and argv is a host's call.
void run_option(int argc, char** argv);
// Whether argv asks only for a report (--help, --version, --check): the
// terminal is then left in its own modes.
bool is_report_option(int argc, char** argv);
