#include <cstdio>
#include <exception>

#include "app/startup.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
  // Callbacks from C never let an exception through; one that reaches here
  // ends the program with a line that says so rather than an abort.
  try {
    return okaylight::run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "okaylight: stopped by an unexpected error: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "okaylight: stopped by an unexpected error\n");
  }
  return okaylight::kStartFailedStatus;
}
