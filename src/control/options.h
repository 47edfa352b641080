// The sysop's own command line, beside the drop file a host passes:
// --help, --version, --check [DROPFILE], --local [USER] [--time MINUTES],
// --console [USER] [--node N | --pid P] and --socket ADDRESS DROPFILE (a
// host's call over a socket), from one table.
#pragma once

// When argv is the sysop's (its first argument starts with '-'), does
// what it asks and ends the program: a complaint about the command line
// goes to standard error with exit code 2.  Otherwise argv is a host's
// call: returns where its argument starts (1, or 2 after a "--").
int run_option(int argc, char** argv);
// Whether argv takes over the terminal for a call (a host's call or
// --local); reports, the console and refused command lines leave it as it is.
bool option_takes_terminal(int argc, char** argv);
