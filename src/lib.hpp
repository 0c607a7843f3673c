#pragma once

namespace okaylight {

// Starts the program and returns its exit status.
int run(int argc, char** argv);

}  // namespace okaylight
