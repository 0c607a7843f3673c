#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <glib.h>

#include "base/glib_ptr.hpp"

namespace okaylight {

// The sources attached to a main context and not yet destroyed, by name
// ("unnamed" for those without one).
struct SourceCount {
  std::size_t total = 0;
  std::map<std::string, std::size_t> by_name;
};

// GLib has no call that lists a context's sources. Its ids are handed out
// in order per context, so every id below the one the next source gets is
// asked for; a leaked timer or watch shows as a count that keeps growing.
SourceCount count_sources(GMainContext* context);

// One line for standard error: "main-context sources: 12 (GDK: 1, unnamed: 9, …)".
std::string source_count_line(const SourceCount& count);

// While it lives, SIGUSR2 prints the default main context's source count on
// standard error (not SIGUSR1: JavaScriptCore takes that one for its
// collector in every process that runs it). Only for load benchmarks, which start the program with
// OKAYLIGHT_SOURCE_CENSUS set; a signal only the user's own processes can
// send, nothing a bus peer can ask for.
class SourceCensusOnSignal {
 public:
  SourceCensusOnSignal();
  SourceCensusOnSignal(const SourceCensusOnSignal&) = delete;
  SourceCensusOnSignal& operator=(const SourceCensusOnSignal&) = delete;

 private:
  GSourcePtr signal_;
};

}  // namespace okaylight
