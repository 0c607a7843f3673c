#include "base/source_census.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace okaylight {
namespace {

struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

gboolean keep(gpointer) { return G_SOURCE_CONTINUE; }

// A source GLib gives no name of its own (its idle and timeout sources
// have one).
GSource* bare_source() {
  static GSourceFuncs funcs{};
  return g_source_new(&funcs, sizeof(GSource));
}

GSourcePtr named(GSource* source, const char* name, GMainContext* context) {
  g_source_set_name(source, name);
  return attach_source(source, keep, nullptr, context);
}

TEST(SourceCensus, CountsAttachedSourcesByNameAndForgetsDestroyedOnes) {
  std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
  EXPECT_EQ(count_sources(context.get()).total, 0u);

  std::vector<GSourcePtr> sources;
  sources.push_back(named(g_timeout_source_new(1000), "poll", context.get()));
  sources.push_back(named(g_timeout_source_new(1000), "poll", context.get()));
  sources.push_back(attach_source(bare_source(), keep, nullptr, context.get()));
  sources.push_back(named(g_timeout_source_new(1000), "watch", context.get()));
  // Destroyed in the middle of the id range: not counted, and the ids after
  // it still are.
  sources.erase(sources.begin() + 1);

  const SourceCount count = count_sources(context.get());
  EXPECT_EQ(count.total, 3u);
  EXPECT_EQ(count.by_name, (std::map<std::string, std::size_t>{{"poll", 1}, {"unnamed", 1}, {"watch", 1}}));
  EXPECT_EQ(source_count_line(count), "main-context sources: 3 (poll: 1, unnamed: 1, watch: 1)");
  // Counting leaves nothing of its own behind.
  EXPECT_EQ(count_sources(context.get()).total, 3u);

  sources.clear();
  EXPECT_EQ(source_count_line(count_sources(context.get())), "main-context sources: 0");
}

}  // namespace
}  // namespace okaylight
