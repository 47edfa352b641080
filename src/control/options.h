// The sysop's own command line, beside the drop file a host passes:
// --help, --version, --check [DROPFILE], --local [USER] [--time MINUTES]
// and --console [USER] [--node N | --pid P], from one table.
#pragma once

// The program.  When argv is the sysop's (its first argument starts with
// '-'), does what it asks: a complaint about the command line goes to
// standard error with exit code 2.  Otherwise argv is a host's call, run
// when it has the one argument.  Ends the program through the platform.
[[noreturn]] void kesp_main(int argc, char** argv);
// Whether argv takes over the terminal for a call (a host's call or
// --local); reports, the console and refused command lines leave it as it is.
bool option_takes_terminal(int argc, char** argv);
