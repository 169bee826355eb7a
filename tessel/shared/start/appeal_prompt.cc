/*
 * Runs a dialog in which the user types a free-text reason, and gives the text back only when it
 * is submitted and long enough. askAppealReason hands the page's overlay and a snackbar callback
 * to the coroutine ask, which builds a ReasonField and waits for the dialog's answer. The field
 * and the coroutine share one string: the field writes it on each accepted edit, the coroutine
 * reads it after the answer. acceptedReason then trims it and decides.
 */
#include "shared/start/appeal_prompt.h"

#include <gtkmm.h>

#include <memory>

#include "runtime/text.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_context.h"
#include "shared/start/start_dialog.h"

namespace appeal_prompt {

namespace {

using namespace std::chrono_literals;

constexpr int kLines = 3;


// A text field of up to three lines (it scrolls past that) and 500 characters, with its
// hint while empty. The hint shares the text's cell, so a long hint sizes the field too.
class ReasonField : public Gtk::Grid {
 public:
  ReasonField(const std::string& hint, std::shared_ptr<std::string> text) : text_(std::move(text)) {
    get_style_context()->add_class("kv-appeal-field");
    set_hexpand(true);
    view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view_.set_left_margin(kPadX);
    view_.set_right_margin(kPadX);
    view_.set_top_margin(kPadY);
    view_.set_bottom_margin(kPadY);
    view_.set_accepts_tab(false);
    view_.set_hexpand(true);
    scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // Lets the scroller ask for its text's height, up to the maximum that changed() sets; without
    // it the field would not grow with the typing.
    scroll_.set_propagate_natural_height(true);
    scroll_.add(view_);
    attach(scroll_, 0, 0);
    hint_.set_text(hint);
    hint_.set_xalign(0);
    hint_.set_yalign(0);
    hint_.set_line_wrap(true);
    hint_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // The line limit takes hold only with both wrapping and ellipsizing on; a longer hint ends in
    // an ellipsis instead of making the field taller.
    hint_.set_lines(kLines);
    hint_.set_ellipsize(Pango::ELLIPSIZE_END);
    hint_.set_margin_start(kPadX);
    hint_.set_margin_end(kPadX);
    hint_.set_margin_top(kPadY);
    hint_.set_margin_bottom(kPadY);
    attach(hint_, 0, 0);  // over the text view; labels take no clicks
    view_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &ReasonField::changed));
    // The edge shows the focus.
    view_.signal_focus_in_event().connect([this](GdkEventFocus*) { queue_draw(); return false; });
    view_.signal_focus_out_event().connect([this](GdkEventFocus*) { queue_draw(); return false; });
    // Runs changed() too, so the height limit and the hint are set before the first key press.
    style();
    theme_ = kv_style::themeChanged().connect(sigc::mem_fun(*this, &ReasonField::style));
  }
  ~ReasonField() override { theme_.disconnect(); }
  Gtk::TextView& view() { return view_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const KvColors& p = kv_style::paletteOf(*this);
    const bool focused = view_.has_focus();
    // Inset by half a pixel so that a 1-pixel edge falls on whole pixels; the path is kept after
    // the fill for the stroke.
    brand_paint::roundedRect(cr->cobj(), 0.5, 0.5, get_allocated_width() - 1, get_allocated_height() - 1, 12);
    brand_paint::setColor(cr->cobj(), p.raised);
    cr->fill_preserve();
    brand_paint::setColor(cr->cobj(), focused ? p.accent : p.hairline);
    cr->set_line_width(focused ? 1.5 : 1);
    cr->stroke();
    return Gtk::Grid::on_draw(cr);
  }

 private:
  static constexpr int kPadX = 14, kPadY = 11;

  void changed() {
    auto buffer = view_.get_buffer();
    std::string t = buffer->get_text();
    if (text::graphemeLength(t) > kMaxLength) {
      // Typed or pasted past the limit: the end is cut off (the buffer changes again).
      buffer->set_text(text::takeGraphemes(t, kMaxLength));
      // set_text has already re-entered this handler with the shortened text and stored it; going
      // on would overwrite that with the overlong `t`.
      return;
    }
    *text_ = std::move(t);
    hint_.set_visible(text_->empty());
    // Grows to three lines, then scrolls.
    const Pango::FontMetrics m = view_.get_pango_context()->get_metrics(view_.get_style_context()->get_font());
    const int line = (m.get_ascent() + m.get_descent()) / PANGO_SCALE;
    // A 20-pixel line gives 3 * 20 + 2 * 11 = 82 pixels; lines under 16 count as 16, so the limit
    // is at least 70. The padding is added because the view's margins are part of its height.
    scroll_.set_max_content_height(kLines * std::max(line, 16) + 2 * kPadY);
  }
  void style() {
    const KvColors& p = kv_style::paletteOf(*this);
    kv_style::setLocalCss(view_, "background-color: transparent; color: " + p.ink.css() + "; font-size: 14.5px;");
    kv_style::setLocalCss(hint_, "color: " + p.secondary.css() + "; font-size: 14.5px;");
    changed();
    queue_draw();
  }

  std::shared_ptr<std::string> text_;
  Gtk::ScrolledWindow scroll_;
  Gtk::TextView view_;
  Gtk::Label hint_;
  sigc::connection theme_;
};

}  // namespace

// For example, " abcd " trims to 4 characters and gives none, while " abcde " gives "abcde".
std::optional<std::string> acceptedReason(std::string_view text) {
  std::string reason = text::trim(text);
  if (text::graphemeLength(reason) < kMinLength) return std::nullopt;
  return reason;
}

namespace {

constexpr const char* kTooShort = "理由至少写 5 个字,复核的人要有东西可看";

// The dialog on `host`; `tooShort` tells the user when the reason was too short.
Task<std::optional<std::string>> ask(overlay::Host& host, std::string hint, std::string body, std::string title,
                                     std::function<void()> tooShort) {
  // Shared, so the text can still be read after the answer, whatever has become of the field by
  // then.
  auto typed = std::make_shared<std::string>();
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  content->pack_start(*start_dialog::text(body, true), false, false);
  auto* field = Gtk::make_managed<ReasonField>(hint, typed);
  content->pack_start(*field, false, false);
  content->show_all();
  overlay::DialogOptions options = start_dialog::options();
  options.minWidth = 360;  // room for a three-line field
  const std::optional<bool> submit =
      co_await start_dialog::show(host, title, *content, start_dialog::noYes("再想想", "提交申诉"), options);
  // Closing the dialog without an answer counts as a no; neither shows the too-short message.
  if (!submit.value_or(false)) co_return std::nullopt;
  std::optional<std::string> reason = acceptedReason(*typed);
  if (!reason) tooShort();
  co_return reason;
}

}  // namespace

Task<std::optional<std::string>> askAppealReason(const PageContext& ctx, std::string hint, std::string body,
                                                 std::string title) {
  // A copy for the callback, which runs after the dialog's answer, when the caller's `ctx` may be
  // gone.
  PageContext page = ctx;
  return ask(ctx.overlay(), std::move(hint), std::move(body), std::move(title),
             [page] { page.snack(kTooShort, 4000); });
}

}  // namespace appeal_prompt
