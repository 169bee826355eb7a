// The rationale dialog over a screen: the widget forms of PermissionRationale.
#include <gtkmm.h>

#include <memory>

#include "runtime/prefs.h"
#include "runtime/widget_watch.h"
#include "shared/kit/kv_style.h"
#include "shared/start/permission_helper.h"
#include "shared/start/start_dialog.h"

namespace {

Task<bool> showRationale(std::shared_ptr<WidgetWatch> watch, PermissionCopy copy) {
  // Looked up when the dialog is due, not when the Asker was made: the screen may have gone in
  // between, and then the answer is false with no dialog shown.
  Gtk::Widget* screen = watch->shown();
  overlay::Host* host = screen != nullptr ? overlay::of(*screen) : nullptr;
  if (host == nullptr) co_return false;
  KvLabel* reason = start_dialog::text(copy.reason);
  reason->get_style_context()->add_class("kv-rationale");
  const std::optional<bool> answer =
      co_await start_dialog::show(*host, copy.title, *reason, start_dialog::noYes("暂不", "去授权"));
  // A dialog closed without a button gives no value, which counts as a no.
  co_return answer.value_or(false);
}

}  // namespace

// Both functions share one watch and hold it instead of the widget, so an Asker kept across an
// await can outlive the screen.
PermissionRationale::Asker PermissionRationale::askerFor(Gtk::Widget& context) {
  auto watch = std::make_shared<WidgetWatch>(context);
  return Asker{[watch] { return watch->shown() != nullptr; },
               [watch](PermissionCopy copy) { return showRationale(watch, std::move(copy)); }};
}

Task<bool> PermissionRationale::ensure(Gtk::Widget& context, AppPermissionKind kind, std::optional<std::string> reason) {
  return ensure(askerFor(context), kind, std::move(reason));
}

Task<bool> PermissionRationale::ensureCall(Gtk::Widget& context, bool video) { return ensureCall(askerFor(context), video); }
