#include "app/entry.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#ifdef KV_TEST_HOOKS
#include <gdk/gdkx.h>
#endif

#include "app/app_context.h"
#include "runtime/channel.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_palette.h"

namespace entry {

namespace {
std::vector<std::string>& storedArguments() {
  static std::vector<std::string> args;
  return args;
}

// The light page colour, until the app shell draws real pages.
gboolean drawPage(GtkWidget*, cairo_t* cr, gpointer) {
  const KvColor& page = brand_palette::light().page;
  cairo_set_source_rgb(cr, page.red(), page.green(), page.blue());
  cairo_paint(cr);
  return FALSE;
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
  channel::setMessenger(kv_view_get_messenger(view));
  auto& args = entry::storedArguments();
  args.assign(argv, argv + argc);
#ifdef KV_TEST_HOOKS
  entry::reportLine("args " + nlohmann::json(args).dump());
#endif

  // The composition root lives for the whole run: the view never goes before the process.
  navigator::gtkmmReady("");
  static AppContext* app = new AppContext(std::make_unique<ApiClient>(), prefs::instance());
  Gtk::Widget& root = app->overlay();
  gtk_container_add(GTK_CONTAINER(view), root.gobj());
  root.show_all();

  GtkWidget* page = gtk_drawing_area_new();
  g_signal_connect(page, "draw", G_CALLBACK(entry::drawPage), nullptr);
  gtk_widget_show(page);
  detach(app->navigator().push(Glib::wrap(page)));

  // A hidden window gets no size allocation in GTK 3; an idle below the resize
  // priority runs after whatever layout is pending, so the page is as laid out as it gets.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        entry::notifyFirstFrame(KV_VIEW(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}
