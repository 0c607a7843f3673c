#pragma once

namespace okaylight {

// The program's start-up and wiring: reads the command line, opens the
// display, builds the shell, opens the page's calls onto the running
// program's parts, creates the status item and the global shortcut, runs
// until the application quits and returns the exit status. --help,
// --version and --probe answer without starting it.
int run(int argc, char** argv);

}  // namespace okaylight
