#pragma once

namespace okaylight {

// What the tray, the shortcut and the page may do with the one window.
// Every operation ignores its own failures and runs on the main thread.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  // Top-left corner in the screen's physical pixels; ignored where the
  // session cannot place windows.
  virtual void move(int x, int y) = 0;
  virtual bool is_visible() const = 0;
  // Lets the user drag the window with the pointer button that is down.
  virtual void start_dragging() = 0;
  // Paints the page once while the window is hidden (see Prerender); true
  // when that started; windows that cannot do it answer false.
  virtual bool prerender() { return false; }
  // The page has painted what a prerender asked for.
  virtual void prerendered() {}
  // A page loaded afresh has painted its first frame.
  virtual void page_painted() {}
};

}  // namespace okaylight
