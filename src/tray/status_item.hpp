#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace okaylight {

// One image size of a status item: pixels as ARGB32, each pixel's bytes in
// network order (A, R, G, B), rows top to bottom.
struct ArgbPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
  bool operator==(const ArgbPixmap&) const = default;
};

struct MenuEntry {
  std::string id;  // empty for a separator
  std::string label;
  // Hidden entries appear when the program has something for them to do.
  bool visible = true;
};

// The item a tray host shows for the application: an image, a tooltip and
// a menu. Clicks and menu choices arrive on the thread that created it.
class StatusItem {
 public:
  struct Handlers {
    // Left click at a screen point.
    std::function<void(int x, int y)> activate;
    // Right or middle click at a screen point; the host shows the menu
    // itself on a right click.
    std::function<void(int x, int y)> other_click;
    // A menu entry chosen, by its id.
    std::function<void(std::string_view id)> menu_choice;
  };

  virtual ~StatusItem() = default;
  // Shows these images (sizes for the host to choose from), or, when there
  // are none, the themed icon `fallback_icon_name`.
  virtual void set_icon(std::vector<ArgbPixmap> pixmaps, std::string fallback_icon_name) = 0;
  virtual void set_tooltip(std::string text) = 0;
  // Shows or hides the menu entry `id`.
  virtual void set_entry_visible(std::string_view id, bool visible) = 0;
  // Whether a tray host is there to show the item now.
  virtual bool has_host() const = 0;
};

// The status item of this desktop (a StatusNotifierItem on the session
// bus); fails when it cannot be offered at all.
Result<std::unique_ptr<StatusItem>> make_status_item(std::string id, std::string title,
                                                     const std::vector<MenuEntry>& menu,
                                                     StatusItem::Handlers handlers);

}  // namespace okaylight
