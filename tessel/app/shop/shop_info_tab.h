// The shop page's third tab, "商家": facts, address and hours, licences, photos of the
// premises with their viewer, the platform's pledge and the reviews row. It reads the
// shop record the page holds and makes no call of its own.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "shared/models/merchant_models.h"

class ApiClient;

namespace shop_info_tab {

Gtk::ScrolledWindow* build(ApiClient& api, const models::Merchant& merchant, std::optional<double> distanceM,
                           std::function<void()> onReviews);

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

// A dialog over `context` with one photo in the pan-and-zoom viewer; a tap closes it.
void showPhotoDialog(Gtk::Widget& context, const std::string& url);

}  // namespace shop_info_tab
