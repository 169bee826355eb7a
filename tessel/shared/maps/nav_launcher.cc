/*
 * Finds out which map apps are present and hands the destination over, asking the user only when
 * there is a choice to make. navigateTo drives it all: none installed goes to the web page, one is
 * opened directly, and several bring up a sheet whose rows are built by chooser. A tapped row
 * sends its app's id back through the shared `picked` handle, which ends the wait on the sheet.
 */
#include "shared/maps/nav_launcher.h"

#include "runtime/widget_watch.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/responsive.h"

namespace nav_launcher {

namespace {

Gtk::Widget* chooser(const std::string& destination, const std::vector<nav_apps::MapApp>& apps,
                     Returns<nav_apps::MapAppId> picked) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->get_style_context()->add_class("nav-chooser");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->set_margin_start(20);
  header->set_margin_end(20);
  header->set_margin_top(16);
  header->set_margin_bottom(8);
  header->pack_start(*Gtk::make_managed<KvLabel>("用哪个地图导航", brand::kvSans(16, {KvRole::ink, 600, {}})), false,
                     false);
  auto* dest = Gtk::make_managed<KvLabel>(destination, brand::kvSans(13, {KvRole::secondary}));
  // The destination fills the width the title leaves and is pushed to its far end.
  dest->oneLine().align(1);
  header->pack_end(*dest, true, true);
  col->pack_start(*header, false, false);
  for (const auto& app : apps) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    row->set_margin_start(20);
    row->set_margin_end(20);
    row->set_size_request(-1, 52);
    auto* icon = Gtk::make_managed<KvIcon>("navigation", 22, KvRole::accent);
    icon->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*icon, false, false);
    auto* label = Gtk::make_managed<KvLabel>(app.name, brand::kvSans(15, {KvRole::ink}));
    label->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*label, false, false);
    // The tap handler runs long after this loop, so it keeps its own copy of the id and no
    // reference into `apps`.
    const nav_apps::MapAppId id = app.id;
    auto* tap = Gtk::make_managed<KvTap>([picked, id] { picked.close(id); });
    tap->get_style_context()->add_class("nav-app");
    tap->add(*row);
    col->pack_start(*tap, false, false);
  }
  col->pack_start(*kvGap(12), false, false);
  col->show_all();
  return col;
}

}  // namespace

Task<void> navigateTo(Gtk::Widget& context, std::string name, double lat, double lng, NavMode mode) {
  // Set up before the first wait, because the screen can be destroyed while the apps are being
  // looked up. After that wait only the widget from shown() is used, not `context`.
  const WidgetWatch watch(context);
  const std::vector<nav_apps::MapApp> installed = co_await nav_apps::installedMapApps();
  Gtk::Widget* screen = watch.shown();
  if (screen == nullptr) co_return;
  if (installed.empty()) {
    co_await nav_apps::openWebFallback(lat, lng, std::move(name), mode);
    co_return;
  }
  if (installed.size() == 1) {
    co_await nav_apps::go(installed.front().id, lat, lng, std::move(name), mode);
    co_return;
  }
  Returns<nav_apps::MapAppId> picked;
  const std::string destination = name;
  // Holds copies of all it needs, so the sheet can call it at any time; `name` itself stays free
  // to be moved into go afterwards.
  std::function<Gtk::Widget*()> build = [destination, installed, picked] {
    return chooser(destination, installed, picked);
  };
  // Closing the sheet without a tap gives no value, and nothing is opened. Unlike the single-app
  // path, the launch after a choice is not waited for.
  const std::optional<nav_apps::MapAppId> choice = co_await responsive::kvShowSheet(*screen, picked, build);
  // The sheet is closed; the app opens on its own time.
  if (choice) detach(nav_apps::go(*choice, lat, lng, std::move(name), mode));
}

}  // namespace nav_launcher
