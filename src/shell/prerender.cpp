#include "shell/prerender.hpp"

#include <utility>

namespace okaylight {

Prerender::Prerender(Stage stage, std::function<void()> tell_page_ended, std::chrono::milliseconds limit)
    : stage_(std::move(stage)), tell_page_ended_(std::move(tell_page_ended)), limit_(limit) {}

Prerender::~Prerender() = default;

bool Prerender::begin(bool window_visible) {
  // A visible window paints anyway; one prerender at a time. A page that
  // reloaded (after its web process ended) may ask again.
  if (window_visible || lent_) return false;
  granted_ = true;
  lent_ = true;
  stage_.lend();
  limit_timer_ = attach_timeout(limit_, &Prerender::on_limit, this);
  return true;
}

void Prerender::painted() {
  // For whoever times the first show (the benchmark): nothing on any
  // screen tells that the page has been painted ahead.
  if (lent_) g_log(kPrerenderLogDomain, G_LOG_LEVEL_DEBUG, "the page was painted ahead of its first show");
  bring_home();
}

void Prerender::before_show() {
  bring_home();
  // The page treats itself as hidden while it prerenders; told after the
  // content is home and before the window maps, it resumes on the first
  // frame it really shows. Also after a prerender that already ended: the
  // page held its checks all along.
  if (std::exchange(granted_, false) && tell_page_ended_) tell_page_ended_();
}

void Prerender::page_gone() {
  bring_home();
  granted_ = false;
}

gboolean Prerender::on_limit(gpointer self) {
  // bring_home drops the timer; GLib holds it until this dispatch is over.
  static_cast<Prerender*>(self)->bring_home();
  return G_SOURCE_REMOVE;
}

void Prerender::bring_home() {
  limit_timer_.reset();
  if (!std::exchange(lent_, false)) return;
  stage_.bring_home();
}

OffscreenStage::OffscreenStage(GtkWidget* content, GtkContainer* home, int width, int height)
    : content_(ref_object(content)), home_(ref_object(home)) {
  // GTK owns toplevels; this reference keeps ours until it is destroyed.
  offscreen_ = ref_object(gtk_offscreen_window_new());
  // An off-screen window takes its child's size; the request makes it the
  // main window's, whatever the page's own minimum.
  gtk_widget_set_size_request(offscreen_.get(), width, height);
}

OffscreenStage::~OffscreenStage() {
  bring_home();
  gtk_widget_destroy(offscreen_.get());
}

void OffscreenStage::resize(int width, int height) {
  gtk_widget_set_size_request(offscreen_.get(), width, height);
}

void OffscreenStage::lend() {
  move_content(GTK_CONTAINER(offscreen_.get()));
  gtk_widget_show(offscreen_.get());
}

void OffscreenStage::bring_home() {
  if (gtk_widget_get_parent(content_.get()) != offscreen_.get()) return;
  move_content(home_.get());
  gtk_widget_hide(offscreen_.get());
}

void OffscreenStage::move_content(GtkContainer* to) {
  GtkWidget* content = content_.get();
  GtkWidget* parent = gtk_widget_get_parent(content);
  if (parent == GTK_WIDGET(to)) return;
  // Our own reference keeps the content (the web view) alive between the
  // two containers.
  if (parent) gtk_container_remove(GTK_CONTAINER(parent), content);
  gtk_container_add(to, content);
  gtk_widget_show(content);
}

}  // namespace okaylight
