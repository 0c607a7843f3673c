#include "app_context.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "shell/embedded_page.hpp"

namespace okaylight {

namespace {

constexpr std::size_t kStackSize = 8 * 1024 * 1024;

void* run_work(void* work) {
  // Nothing may unwind out of the thread: an escaping exception would end
  // the process without a word.
  try {
    (*static_cast<const std::function<void()>*>(work))();
  } catch (const std::exception& error) {
    g_printerr("okaylight: %s\n", error.what());
  } catch (...) {
    g_printerr("okaylight: unknown failure while building the application context\n");
  }
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() { pthread_attr_init(&attributes_); }
  ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_;
};

}  // namespace

Result<AppContext> build_app_context(const Options& options) {
  if (!find_page_file("/index.html")) return failure("the embedded page has no /index.html");
  return AppContext{WindowConfig{},
                    PageViewOptions{.mock_media = options.mock_media, .automation = options.automation}};
}

Status run_on_large_stack(const std::function<void()>& work) {
  ThreadAttributes attributes;
  int result = pthread_attr_setstacksize(attributes.get(), kStackSize);
  pthread_t thread{};
  if (result == 0) {
    result = pthread_create(&thread, attributes.get(), run_work, const_cast<std::function<void()>*>(&work));
  }
  if (result != 0) return failure(std::strerror(result));
  pthread_join(thread, nullptr);
  return success();
}

}  // namespace okaylight
