/*
 * Small building blocks for the complaint and review screens. One replaceable photo picker sits in
 * a function-local static: setPhotoPicker writes it and pickPhoto reads it on every call, falling
 * back to evidence_photo when it is empty. The remaining functions build widgets or hand out the
 * page's state, and share nothing with the picker.
 */
#include "app/orders/feedback_ui.h"

#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_parts.h"
#include "shared/service/evidence_photo.h"

namespace feedback_ui {

namespace {

// Built on first use, so setPhotoPicker works however early it is called. The initial value is an
// empty picker, which pickPhoto takes as "use the default"; setting an empty one restores that
// default.
order_feedback::PhotoPicker& picker() {
  static order_feedback::PhotoPicker p;
  return p;
}

}  // namespace

}  // namespace feedback_ui

void order_feedback::setPhotoPicker(PhotoPicker p) { feedback_ui::picker() = std::move(p); }

namespace feedback_ui {

// The cast is unchecked: the page's state must really be an OrderDetailState.
std::shared_ptr<order_detail::OrderDetailState> stateOf(OrderDetailPage& page) {
  return std::static_pointer_cast<order_detail::OrderDetailState>(page.state().shared_from_this());
}

Task<std::optional<std::string>> pickPhoto(PageContext ctx, ApiClient& client, std::string purpose,
                                           std::function<void()> onUploading) {
  if (picker()) {
    Task<std::optional<std::string>> picked = picker()(ctx, client, std::move(purpose), std::move(onUploading));
    co_return co_await picked;
  }
  Task<std::optional<std::string>> picked = evidence_photo::pickAndUpload(
      ctx, client, std::move(purpose), evidence_photo::kMaxWidth, evidence_photo::kQuality, std::move(onUploading));
  co_return co_await picked;
}

Gtk::Widget* thumbnail(ApiClient& client, const std::string& url, int size) {
  KvImageOpts o;
  o.radius = 8;
  o.icon = "image";
  auto* image = Gtk::make_managed<KvImage>(client.resolveUrl(url), "照片", size, o);
  image->get_style_context()->add_class("feedback-thumb");
  return image;
}

Gtk::Box* tintedBox(const KvColor& color, int spacing, double alpha) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  kv_style::setLocalCss(*box, "background-color: " + color.withAlpha(alpha).css() +
                                  "; border-radius: 14px; padding: 14px;");
  return box;
}

Gtk::Button* iconButton(const std::string& icon, const std::string& label, const std::string& kind,
                        std::function<void()> onTap) {
  auto* b = kvButton(label, kind, std::move(onTap));
  // "filled" gets the ink meant for the primary colour; any other kind gets the normal ink.
  auto* glyph = Gtk::make_managed<KvIcon>(icon, 18, kind == "filled" ? KvInk(KvRole::onPrimary) : KvInk(KvRole::ink), true);
  b->set_image(*glyph);
  b->set_always_show_image(true);
  b->set_hexpand(true);
  return b;
}

}  // namespace feedback_ui
