/*
 * Checks that the embedded page has its /index.html, failing before anything is built if not, then
 * fills the shell's configuration from the options and a default window.
 */
#include "shell/app_context.hpp"

#include "shell/embedded_page.hpp"

namespace okaylight {

Result<AppContext> build_app_context(const Options& options) {
  if (!find_page_file("/index.html")) return failure("the embedded page has no /index.html");
  return AppContext{WindowConfig{},
                    PageViewOptions{.mock_media = options.mock_media,
                                    .automation = options.automation,
                                    .unresponsive_limit = options.unresponsive_limit},
                    options.rest_delay};
}

}  // namespace okaylight
