#pragma once

namespace okaylight {

// Builds the application, runs it until it quits and returns the exit
// status; --help and --version answer without starting it.
int run(int argc, char** argv);

}  // namespace okaylight
