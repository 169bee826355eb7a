#include "app/orders/feedback_ui.h"

#include "runtime/overlay.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_parts.h"
#include "shared/service/evidence_photo.h"

namespace feedback_ui {

namespace {

order_feedback::PhotoPicker& picker() {
  static order_feedback::PhotoPicker p;
  return p;
}

}  // namespace

}  // namespace feedback_ui

void order_feedback::setPhotoPicker(PhotoPicker p) { feedback_ui::picker() = std::move(p); }

namespace feedback_ui {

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
  auto* glyph = Gtk::make_managed<KvIcon>(icon, 18, kind == "filled" ? KvInk(KvRole::onPrimary) : KvInk(KvRole::ink), true);
  b->set_image(*glyph);
  b->set_always_show_image(true);
  b->set_hexpand(true);
  return b;
}

LinesField::LinesField(const std::string& hint, int lines, size_t maxChars, std::shared_ptr<std::string> text)
    : max_(maxChars), text_(std::move(text)) {
  get_style_context()->add_class("feedback-field");
  view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_.set_accepts_tab(false);
  view_.set_left_margin(10);
  view_.set_right_margin(10);
  view_.set_top_margin(8);
  view_.set_bottom_margin(8);
  view_.set_size_request(-1, lines * 22 + 16);
  hint_.set_text(hint);
  hint_.set_xalign(0);
  hint_.set_yalign(0);
  hint_.set_line_wrap(true);
  hint_.set_margin_start(12);
  hint_.set_margin_top(8);
  hint_.set_halign(Gtk::ALIGN_START);
  hint_.set_valign(Gtk::ALIGN_START);
  hint_.get_style_context()->add_class("kv-c-secondary");
  overlay_.add(view_);
  overlay_.add_overlay(hint_);
  overlay_.set_overlay_pass_through(hint_, true);
  add(overlay_);
  if (!text_->empty()) view_.get_buffer()->set_text(*text_);
  hint_.set_visible(text_->empty());
  hint_.set_no_show_all(true);
  view_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &LinesField::changed));
}

void LinesField::changed() {
  auto buffer = view_.get_buffer();
  std::string t = buffer->get_text();
  if (text::graphemeLength(t) > max_) {
    buffer->set_text(text::takeGraphemes(t, max_));  // changes again with the cut text
    return;
  }
  *text_ = std::move(t);
  hint_.set_visible(text_->empty());
}

}  // namespace feedback_ui
