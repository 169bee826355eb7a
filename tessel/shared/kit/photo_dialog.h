// Photos full screen: the pan-and-zoom viewer (a shop's photos, an order's proof photo)
// and a dialog with one photo in it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

class PageContext;
namespace overlay {
class Host;
}

namespace photo_dialog {

// The full-screen viewer of the shop's photos, opened at `index`.
class PhotoViewer : public Gtk::EventBox {
 public:
  // A tap on the picture runs `onClose`; without one it pops the viewer's page.
  PhotoViewer(std::vector<std::string> urls, size_t index, std::function<void()> onClose = nullptr);
  size_t index() const { return index_; }
  void setOnClose(std::function<void()> f) { onClose_ = std::move(f); }
  double zoom() const { return zoom_; }
  void go(int step);
  void zoomBy(double factor);

 protected:
  bool on_scroll_event(GdkEventScroll* e) override;
  bool on_key_press_event(GdkEventKey* e) override;

 private:
  void show();
  std::vector<std::string> urls_;
  size_t index_;
  std::function<void()> onClose_;
  double zoom_ = 1, dx_ = 0, dy_ = 0;
  Gtk::Overlay* frame_ = nullptr;
  Gtk::Widget* picture_ = nullptr;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  double pinchStart_ = 1;
};

// A dialog with one photo in the viewer; a tap closes it.
void show(const PageContext& ctx, const std::string& url);
void show(overlay::Host& host, const std::string& url);

}  // namespace photo_dialog
