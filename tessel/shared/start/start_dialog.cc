#include "shared/start/start_dialog.h"

#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"

namespace start_dialog {

ScreenWatch::ScreenWatch(Gtk::Widget& w) : w_(w.gobj()) { g_object_weak_ref(G_OBJECT(w_), &ScreenWatch::gone, this); }

ScreenWatch::~ScreenWatch() {
  if (w_ != nullptr) g_object_weak_unref(G_OBJECT(w_), &ScreenWatch::gone, this);
}

void ScreenWatch::gone(gpointer self, GObject*) { static_cast<ScreenWatch*>(self)->w_ = nullptr; }

Gtk::Widget* ScreenWatch::shown() const {
  if (w_ == nullptr || gtk_widget_in_destruction(w_)) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(w_);
  if (top == nullptr || !gtk_widget_is_toplevel(top)) return nullptr;
  return Glib::wrap(w_);
}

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
