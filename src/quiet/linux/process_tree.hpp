#pragma once

#include <sys/types.h>

namespace okaylight::quiet {

// Whether `pid` is this process or one of its descendants (the web view's
// processes play and listen for us), read from /proc; false for a process
// that has gone.
bool in_our_process_tree(pid_t pid);

}  // namespace okaylight::quiet
