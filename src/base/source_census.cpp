/*
 * Counts the live sources of a GLib main context by probing ids, formats the counts as one line,
 * and prints that line when SIGUSR2 arrives. The signal is taken as a main-loop source, so
 * counting and printing run as an ordinary callback, where allocating is allowed.
 */
#include "base/source_census.hpp"

#include <csignal>

#include <glib-unix.h>

namespace okaylight {

SourceCount count_sources(GMainContext* context) {
  // The id a new source gets is one past every id in use.
  GSourcePtr probe(g_idle_source_new());
  // Attached only to learn its id: if the probe gets 8, ids 1 to 7 are asked for.
  const guint next = g_source_attach(probe.get(), context);
  probe.reset();
  SourceCount count;
  for (guint id = 1; id < next; ++id) {
    GSource* source = g_main_context_find_source_by_id(context, id);
    if (!source) continue;
    const char* name = g_source_get_name(source);
    ++count.total;
    ++count.by_name[name ? name : "unnamed"];
  }
  return count;
}

std::string source_count_line(const SourceCount& count) {
  std::string line = "main-context sources: " + std::to_string(count.total);
  const char* separator = " (";
  for (const auto& [name, number] : count.by_name) {
    line += separator + name + ": " + std::to_string(number);
    separator = ", ";
  }
  if (!count.by_name.empty()) line += ")";
  return line;
}

SourceCensusOnSignal::SourceCensusOnSignal()
    : signal_(attach_source(
          g_unix_signal_source_new(SIGUSR2),
          +[](gpointer) -> gboolean {
            // GLib calls this from C code, which an exception must not unwind through.
            try {
              g_printerr("okaylight: %s\n",
                         source_count_line(count_sources(g_main_context_default())).c_str());
            } catch (...) {
              g_printerr("okaylight: the main-context sources could not be counted\n");
            }
            return G_SOURCE_CONTINUE;
          },
          nullptr)) {}

}  // namespace okaylight
