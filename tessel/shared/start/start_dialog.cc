/*
 * Builds the start-up dialogs from small parts: styled title and text, a yes/no button pair, and
 * the options for closing. show() ties them together through one result slot, which it hands to
 * the actions and then waits on at the host, so a button ends the dialog by closing that slot.
 */
#include "shared/start/start_dialog.h"

#include <algorithm>

#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"

namespace start_dialog {

FitScroll::FitScroll(Gtk::Widget& content) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  add(content);
}

// The natural height stays the child's own, while the minimum is capped: a child reporting 300 and
// 420 gives 96 and 420, one reporting 40 and 40 is left alone. A missing or hidden child takes no
// height.
void FitScroll::get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const {
  min = nat = 0;
  if (const Gtk::Widget* c = get_child(); c != nullptr && c->get_visible()) c->get_preferred_height_for_width(width, min, nat);
  // Enough for a few lines; the rest scrolls when the window is that short.
  min = std::min(min, 96);
}

// The labels are captured by value because the buttons are only made later, when show() calls the
// returned function.
Actions noYes(std::string no, std::string yes) {
  return [no, yes](Returns<bool> result) {
    return std::vector<Gtk::Widget*>{kvButton(no, "text", [result] { result.close(false); }),
                                     kvButton(yes, "filled", [result] { result.close(true); })};
  };
}

Gtk::Widget* title(const std::string& text) {
  auto* label = Gtk::make_managed<KvLabel>(text, brand::kvSans(16.5, {KvRole::ink, 600, {}}));
  label->align(0);
  label->set_line_wrap(true);
  return label;
}

KvLabel* text(const std::string& text, bool small) {
  const TextStyle style = small ? brand::brandTheme(false).text.bodySmall : brand::kvSans(14, {KvRole::secondary, {}, 1.6});
  auto* label = Gtk::make_managed<KvLabel>(text, style);
  label->align(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return label;
}

overlay::DialogOptions options(bool dismissible) {
  overlay::DialogOptions o;
  o.barrierDismissible = dismissible;
  o.escapeDismisses = dismissible;
  o.maxWidth = 440;  // an alert, not a sheet: text wraps instead of running across a wide window
  return o;
}

Task<std::optional<bool>> show(overlay::Host& host, std::string titleText, Gtk::Widget& content, Actions actions,
                               overlay::DialogOptions dialogOptions) {
  Returns<bool> result;
  auto* dialog = Gtk::make_managed<KvDialog>(titleText.empty() ? nullptr : title(titleText), content, actions(result));
  dialog->show_all();
  co_return co_await host.showDialog(dialog, result, dialogOptions);
}

}  // namespace start_dialog
