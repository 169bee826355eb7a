// A stand-in application: records what it was started with on the view, then
// reports its first frame from an idle, the way the real application does.
#include <kvembed/channel.h>
#include <kvembed/kvembed.h>

extern "C" void kv_app_main(KvView* view, int argc, char** argv) {
  GObject* object = G_OBJECT(view);
  g_object_set_data(object, "test-app-argc", GINT_TO_POINTER(argc));
  g_object_set_data_full(object, "test-app-args", g_strdupv(argv), reinterpret_cast<GDestroyNotify>(g_strfreev));
  // Plugins are registered right after realize; the app must start after that.
  g_object_set_data(object, "test-app-saw-plugin",
                    GINT_TO_POINTER(kv_view_get_messenger(view)->hasHandler("test/plugin") ? 1 : 0));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        KvView* v = KV_VIEW(data);
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(v));
        g_object_set_data(G_OBJECT(v), "test-app-visible-before", GINT_TO_POINTER(gtk_widget_get_visible(top) ? 1 : 0));
        kv_view_notify_first_frame(v);
        kv_view_notify_first_frame(v);  // a second report must not fire again
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}
