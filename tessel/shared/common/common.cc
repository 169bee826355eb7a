/*
 * Shows toasts, asks questions in dialogs and builds small views for errors, sign-in, section
 * heads and tags. A dialog function finds the overlay host from its context widget, lets the
 * buttons close a shared kind of result, and awaits showDialog for the answer; vPrompt puts a
 * KvLimitedField inside and reads it when OK is pressed. Work that can outlast its widget, such as
 * delayed focus or a sign-in, carries a guard from life_ and tests it before going on.
 */
#include "shared/common/common.h"

#include <memory>
#include <utility>
#include <vector>

#include "runtime/overlay.h"
#include "runtime/result_slot.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"

namespace common {
namespace {

KvLabel* dialogTitle(const std::string& title) {
  auto* t = Gtk::make_managed<KvLabel>(title, brand::kvSans(18, {KvRole::ink, 600, {}}));
  t->set_xalign(0);
  t->set_line_wrap(true);
  t->set_size_request(260, -1);  // GTK 3 measures wrapped text in dialogs at the wrong width
  return t;
}

}  // namespace

void vToast(Gtk::Widget& context, const std::string& message) {
  overlay::Host* host = overlay::of(context);
  if (host == nullptr) return;
  overlay::SnackOptions o;
  o.duration = overlay::Ms(3000);
  host->showSnackbar(message, o);
}

void vToast(Gtk::Widget& context, std::exception_ptr error) { vToast(context, videoErrorText(error)); }

Task<bool> vConfirm(Gtk::Widget& context, std::string title, ConfirmOpts o) {
  overlay::Host* host = overlay::of(context);
  // With no host there is nowhere to ask, so the answer is no; the caller cannot tell this from a
  // refusal.
  if (host == nullptr) co_return false;
  Returns<bool> result;
  auto* no = kvButton("取消", "text", [result] { result.close(false); });
  auto* yes = kvButton(o.ok, "text", [result] { result.close(true); });
  yes->get_style_context()->add_class("v-confirm-ok");
  if (o.danger) {
    yes->get_style_context()->add_class("v-danger");
    kv_style::setLocalCss(*yes, "color: " + kv_style::paletteOf(context).red.css() + ";");
  }
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (o.body) {
    auto* body = kit_bits::text(*o.body, 14.5, KvRole::secondary);
    body->set_xalign(0);
    body->set_size_request(260, -1);
    content->pack_start(*body, false, false);
  }
  auto* dialog = Gtk::make_managed<KvDialog>(dialogTitle(title), *content, std::vector<Gtk::Widget*>{no, yes});
  dialog->get_style_context()->add_class("v-confirm");
  dialog->show_all();
  const overlay::DialogOptions options;
  const std::optional<bool> answer = co_await host->showDialog(dialog, result, options);
  // A dialog that ends without a button's answer yields no value, which counts as a refusal.
  co_return answer.value_or(false);
}

Task<std::optional<std::string>> vPrompt(Gtk::Widget& context, int maxLength, std::string title, PromptOpts o) {
  overlay::Host* host = overlay::of(context);
  if (host == nullptr) co_return std::nullopt;
  Returns<std::string> result;
  auto* field = Gtk::make_managed<KvLimitedField>(maxLength, o.hint, o.initial, o.maxLines);
  auto validate = o.validate;
  // Its handler is connected on the next line because the closure needs the finished button's
  // pointer. Closing through the host passes no text, unlike `ok`, which hands the typed text to
  // `result`.
  auto* cancel = kvButton("取消", "text", nullptr);
  cancel->signal_clicked().connect([cancel] { overlay::Host::close(*cancel); });
  auto* ok = kvButton(o.ok, "filled", [result, field, validate] {
    const std::string typed = field->text();
    if (validate) {
      // A message from validate keeps the dialog open and shows under the field; without validate,
      // even an empty text is accepted.
      if (auto message = validate(typed)) {
        field->setMessage(message);
        return;
      }
    }
    result.close(typed);
  });
  ok->get_style_context()->add_class("v-prompt-ok");
  auto* dialog = Gtk::make_managed<KvDialog>(dialogTitle(title), *field, std::vector<Gtk::Widget*>{cancel, ok});
  dialog->get_style_context()->add_class("v-prompt");
  dialog->show_all();
  // show_all() has just made the empty message label visible as well; this hides it again, so it
  // has to come after.
  field->setMessage(std::nullopt);
  const overlay::DialogOptions options;
  co_return co_await host->showDialog(dialog, result, options);
}

Gtk::Widget* videoErrorView(std::exception_ptr error, std::function<void()> retry) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ApiException& e) {
    // A 503 shows the exception's own message, and `retry` is not offered.
    if (e.status == 503) {
      auto* empty = Gtk::make_managed<KvEmpty>(e.message, BrandArt::bowl);
      empty->get_style_context()->add_class("v-error-503");
      return empty;
    }
  } catch (...) {
  }
  // Other exceptions end up here, and so does a null pointer, which skips the rethrow.
  auto* view = Gtk::make_managed<KvError>(videoErrorText(error), std::move(retry));
  view->get_style_context()->add_class("v-error");
  return view;
}

}  // namespace common

// Builds a KvField for one line or fewer, otherwise a KvTextArea; text(), counterText() and the
// focus code go by which of the two was made. A negative maxLength becomes 0: -1 cast straight to
// size_t would be an enormous limit.
KvLimitedField::KvLimitedField(int maxLength, const std::string& hint, const std::string& initial, int lines)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), max_(size_t(std::max(maxLength, 0))) {
  get_style_context()->add_class("kv-limited-field");
  if (lines <= 1) {
    entry_ = Gtk::make_managed<KvField>(hint);
    entry_->setLimit(max_, true);
    entry_->set_text(initial);
    input_ = entry_;
  } else {
    area_ = Gtk::make_managed<KvTextArea>(hint, KvTextAreaOpts{.lines = lines, .maxChars = max_, .counter = true});
    area_->setText(initial);
    input_ = area_;
  }
  pack_start(*input_, false, false);
  message_ = kit_bits::text("", 12, KvRole::red);
  message_->set_xalign(0);
  message_->get_style_context()->add_class("kv-field-message");
  pack_start(*message_, false, false);
  input_->set_size_request(280, -1);
  // Focus at once, after the dialog has placed its own.
  signal_map().connect([this] {
    // The idle call can come after the widget is gone, so `alive` is tested before any member is
    // touched.
    Glib::signal_idle().connect_once([this, alive = life_.guard()] {
      if (!alive) return;
      if (area_) area_->view().grab_focus();
      else input_->grab_focus();
    });
  });
}

std::string KvLimitedField::text() const { return entry_ ? std::string(entry_->get_text()) : area_->text(); }

std::string KvLimitedField::counterText() const {
  // The area's count is built here in graphemes: "abc" with a limit of 20 gives "3/20".
  return entry_ ? entry_->counterText() : std::to_string(text::graphemeLength(text())) + "/" + std::to_string(max_);
}

void KvLimitedField::setMessage(const std::optional<std::string>& message) {
  message_->setText(message.value_or(""));
  // nullopt hides the label; an empty string that is present leaves it visible.
  message_->set_visible(message.has_value());
}

namespace {

// Owns its arguments: the gate may go while the sign-in page is open.
Task<void> signInThen(std::function<Task<bool>()> signIn, std::function<void()> then, WeakGuard gate) {
  Task<bool> ask = signIn();
  const bool ok = co_await std::move(ask);
  // Tested after the await: the gate may have gone during the sign-in, and then `then` is not run
  // even if the sign-in succeeded.
  if (ok && gate && then) then();
}

}  // namespace

VideoLoginGate::VideoLoginGate(const std::string& message, std::function<Task<bool>()> signIn,
                               std::function<void()> onLoggedIn)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("v-login-gate");
  auto* empty = Gtk::make_managed<KvEmpty>(message, BrandArt::bowl, std::string("登录 / 注册"),
                                           [signIn = std::move(signIn), onLoggedIn = std::move(onLoggedIn), life = life_.guard()] {
                                             // Both functions are copied for each click, not
                                             // moved, so the button still works after a failed
                                             // sign-in.
                                             detach(signInThen(signIn, onLoggedIn, life));
                                           });
  pack_start(*empty, true, true);
  show_all();
}

VSection::VSection(const std::string& title, Gtk::Widget* trailing) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  get_style_context()->add_class("v-section");
  auto* label = kit_bits::text(title, 14, KvRole::accent, 600, 1);
  label->set_xalign(0);
  pack_start(*label, true, true);
  if (trailing) pack_end(*trailing, false, false);
  set_margin_start(18);
  set_margin_end(18);
  set_margin_top(14);
  set_margin_bottom(6);
  show_all();
}

VTag::VTag(const std::string& text, KvInk color) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("v-tag");
  TextStyle style = brand::kvSans(11, {color, 400, 1.4});
  auto* label = Gtk::make_managed<KvLabel>(text, style);
  label->set_margin_start(4);
  label->set_margin_end(4);
  auto* frame = Gtk::make_managed<kit_bits::Framed>(
      *label, kit_bits::Framed::Look{std::nullopt, color, 1, 0.6, 4, false});
  // Centred so the frame keeps its own height instead of stretching with a taller row.
  frame->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*frame, false, false);
  show_all();
}
