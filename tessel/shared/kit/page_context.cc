/*
 * Carries pointers to the run's services and sends page, snackbar and dialog requests to the
 * navigator and overlay in here_. on() and top() return changed copies and leave the original as
 * it was, so a context already handed to a page keeps its target.
 */
#include "shared/kit/page_context.h"

#include <gtkmm.h>

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_widgets.h"

PageContext::PageContext(ApiClient& api, prefs::Store& prefs, Destinations& dest, Roots here, Roots top)
    : api_(&api), prefs_(&prefs), dest_(&dest), here_(here), top_(top) {}

PageContext PageContext::on(navigator::Navigator& nav, overlay::Host& host) const {
  PageContext c = *this;
  // top_ is left alone, so top() still leads to the window's roots from a nested context.
  c.here_ = {&nav, &host};
  return c;
}

PageContext PageContext::top() const {
  PageContext c = *this;
  c.here_ = top_;
  return c;
}

Task<void> PageContext::push(Gtk::Widget* page, const std::string& routeName) const {
  return here_.navigator->push(page, navigator::RouteOptions::named(routeName));
}

void PageContext::snack(const std::string& text, int ms, std::string action, std::function<void()> onAction) const {
  overlay::SnackOptions o;
  o.duration = overlay::Ms(ms);
  o.actionLabel = std::move(action);
  o.onAction = std::move(onAction);
  here_.overlay->showSnackbar(text, o);
}

Task<std::optional<bool>> PageContext::ask(const std::string& title, Gtk::Widget& content, const std::string& no,
                                           const std::string& yes) const {
  // The button callbacks hold copies of `result`, since this function returns long before a tap.
  // Closing it with a value is what tells the two buttons apart; a dismissal passes through
  // neither.
  Returns<bool> result;
  auto* noButton = kvButton(no, "text", [result] { result.close(false); });
  auto* yesButton = kvButton(yes, "filled", [result] { result.close(true); });
  auto* t = Gtk::make_managed<KvLabel>(title, brand::kvSans(18, {KvRole::ink, 600, {}}));
  t->set_xalign(0);
  auto* dialog = Gtk::make_managed<KvDialog>(t, content, std::vector<Gtk::Widget*>{noButton, yesButton});
  dialog->show_all();
  const overlay::DialogOptions o;
  return here_.overlay->showDialog(dialog, result, o);
}
