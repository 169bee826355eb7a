// Photos full screen: the pan-and-zoom viewer (a shop's photos, an order's proof photo)
// and a dialog with one photo in it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

class KvZoomView;
class PageContext;
namespace overlay {
class Host;
}

namespace photo_dialog {

// The full-screen viewer of photos on black, opened at `index`: each photo whole in the
// kit's pan-and-zoom surface, paged sideways by swipes, the arrows and the arrow keys.
// Where the viewer's controls sit and how a picture that did not load looks.
struct ViewerLook {
  bool closeAtStart = false;  // the cross at the top left (else the top right)
  bool counterAtTop = false;  // the counter at the top right in tabular figures (else below, centred)
  double brokenSize = 56;
  double brokenAlpha = 0.3;
  bool escapeCloses = false;
  // After the viewer moved to another photo.
  std::function<void(size_t index)> onPage = {};
};

class PhotoViewer : public Gtk::EventBox {
 public:
  static constexpr double kMaxZoom = 4;
  // A tap on the picture or the close button runs `onClose`; without one it pops the
  // viewer's page.
  PhotoViewer(std::vector<std::string> urls, size_t index, std::function<void()> onClose = nullptr,
              ViewerLook look = {});
  size_t index() const { return index_; }
  void setOnClose(std::function<void()> f) { onClose_ = std::move(f); }
  double zoom() const;
  void go(int step);
  void zoomBy(double factor);
  // The surface of the photo shown now.
  KvZoomView& surface() { return *surface_; }
  // The broken-image mark shows: the photo did not load.
  bool showsBroken() const;

 protected:
  bool on_key_press_event(GdkEventKey* e) override;

 private:
  void show();
  void close();
  std::vector<std::string> urls_;
  size_t index_;
  std::function<void()> onClose_;
  ViewerLook look_;
  Gtk::Overlay* frame_ = nullptr;
  KvZoomView* surface_ = nullptr;
  Gtk::Widget* broken_ = nullptr;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
};

// A dialog with one photo in the viewer; a tap closes it.
void show(const PageContext& ctx, const std::string& url);
void show(overlay::Host& host, const std::string& url);

}  // namespace photo_dialog
