#include "app/entry.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#ifdef KV_TEST_HOOKS
#include <gdk/gdkx.h>
#endif

#include "app/app_context.h"
#include "app/app_main.h"
#include "app/root_app.h"
#include "runtime/channel.h"
#include "runtime/guarded.h"
#include "runtime/lifecycle_watch.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_palette.h"
#include "shared/kit/kv_style.h"
#include "shared/start/remote_copy.h"

namespace entry {

namespace {
std::vector<std::string>& storedArguments() {
  static std::vector<std::string> args;
  return args;
}

#ifdef KV_TEST_HOOKS
// Test builds report on stdout what the runner tests check from outside the process.
void reportLine(const std::string& line) {
  std::printf("kv-test: %s\n", line.c_str());
  std::fflush(stdout);
}

unsigned long windowId(GtkWidget* top) {
  GdkWindow* window = gtk_widget_get_window(top);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return 0;
  return gdk_x11_window_get_xid(window);
}
#endif
}  // namespace

const std::vector<std::string>& arguments() { return storedArguments(); }

void notifyFirstFrame(KvView* view) {
#ifdef KV_TEST_HOOKS
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const bool before = gtk_widget_get_visible(top);
  kv_view_notify_first_frame(view);
  const bool after = gtk_widget_get_visible(top);
  reportLine("first-frame visible-before=" + std::to_string(before) + " visible-after=" + std::to_string(after) +
             " xid=" + std::to_string(windowId(top)));
#else
  kv_view_notify_first_frame(view);
#endif
}

}  // namespace entry

extern "C" void kv_app_main(KvView* view, int argc, char** argv) {
  // Installed once for the run: a throw out of a slot or vfunc is logged, the window stays.
  [[maybe_unused]] static const sigc::connection toolkitThrows = guarded::catchToolkitThrows();
  channel::setMessenger(kv_view_get_messenger(view));
  channel::setFrames(kv_view_get_frames(view));
  auto& args = entry::storedArguments();
  args.assign(argv, argv + argc);
#ifdef KV_TEST_HOOKS
  entry::reportLine("args " + nlohmann::json(args).dump());
#endif

  // The toolkit's own texts (entry menus and the like) in the app's one language.
  g_setenv("LANGUAGE", "zh_CN", TRUE);
  navigator::gtkmmReady("");
  kv_style::installTheme();
  prefs::Store& store = prefs::instance();
  app_main::loadElderMode(store);
  // Server texts and switches are in place for the first frame.
  RemoteCopy::loadCached();

  // The composition root lives for the whole run: the view never goes before the process.
  static AppContext* app = new AppContext(std::make_unique<ApiClient>(), store);
  Gtk::Widget& root = app->overlay();
  root.get_style_context()->add_class("kv-root");
  // The page colour under every page (the view paints black, an overlay paints nothing).
  root.signal_draw().connect(
      [](const Cairo::RefPtr<Cairo::Context>& cr) {
        const KvColor& page = brand_palette::of(kv_style::isDark()).page;
        cr->set_source_rgb(page.red(), page.green(), page.blue());
        cr->paint();
        return false;
      },
      false);
  gtk_container_add(GTK_CONTAINER(view), root.gobj());
  root.show_all();
  root_app::start(*app);
  if (auto* window = dynamic_cast<Gtk::Window*>(Glib::wrap(gtk_widget_get_toplevel(GTK_WIDGET(view))))) {
    // The app names its window; the runner's header bar, when it has one, shows the same.
    window->set_title(app_main::kTitle);
    if (auto* bar = dynamic_cast<Gtk::HeaderBar*>(window->get_titlebar())) bar->set_title(app_main::kTitle);
    lifecycle::watch(*window);
  }

  // A hidden window gets no size allocation in GTK 3; an idle below the resize
  // priority runs after whatever layout is pending, so the page is as laid out as it gets.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      guarded::callback<[](gpointer data) -> gboolean {
        entry::notifyFirstFrame(KV_VIEW(data));
        return G_SOURCE_REMOVE;
      }>,
      g_object_ref(view), g_object_unref);
}
