// The embedding layer: a project (entry-point arguments, where the application
// library is), a view widget that hosts the application, and a plugin registry.
// C API in the GObject style, as the runner uses it.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define KV_TYPE_PROJECT (kv_project_get_type())
G_DECLARE_FINAL_TYPE(KvProject, kv_project, KV, PROJECT, GObject)

// A project whose application library is lib/libtessel.so beside the executable.
KvProject* kv_project_new(void);
// Copies `args` (NULL-terminated; NULL means none). The application gets them in order.
void kv_project_set_entrypoint_arguments(KvProject* project, char** args);
// The arguments as set (never NULL: an empty vector when none were set).
gchar** kv_project_get_entrypoint_arguments(KvProject* project);
// Overrides where the application library is (tests).
void kv_project_set_app_library_path(KvProject* project, const gchar* path);
const gchar* kv_project_get_app_library_path(KvProject* project);

#define KV_TYPE_PLUGIN_REGISTRAR (kv_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(KvPluginRegistrar, kv_plugin_registrar, KV, PLUGIN_REGISTRAR, GObject)

#define KV_TYPE_PLUGIN_REGISTRY (kv_plugin_registry_get_type())
G_DECLARE_FINAL_TYPE(KvPluginRegistry, kv_plugin_registry, KV, PLUGIN_REGISTRY, GObject)

#define KV_TYPE_VIEW (kv_view_get_type())
G_DECLARE_FINAL_TYPE(KvView, kv_view, KV, VIEW, GtkEventBox)

// The view keeps a reference to the project. When realized it loads the
// application library and runs its entry from an idle callback.
KvView* kv_view_new(KvProject* project);
void kv_view_set_background_color(KvView* view, const GdkRGBA* color);
// Borrowed; lives as long as the view.
KvPluginRegistry* kv_view_get_registry(KvView* view);
// The application calls this once its first page is built and laid out;
// the view then emits "first-frame" (once).
void kv_view_notify_first_frame(KvView* view);
gboolean kv_view_first_frame_seen(KvView* view);
// The message of the last failure to load or start the application, or NULL.
const gchar* kv_view_get_load_error(KvView* view);

// A new reference; the caller releases it with g_object_unref.
KvPluginRegistrar* kv_plugin_registry_get_registrar_for_plugin(KvPluginRegistry* registry, const gchar* name);
// The names registrars were asked for, in order (free with g_strfreev).
gchar** kv_plugin_registry_dup_plugin_names(KvPluginRegistry* registry);
const gchar* kv_plugin_registrar_get_name(KvPluginRegistrar* registrar);
// The view (borrowed), for plugins that need a widget or the top-level window.
KvView* kv_plugin_registrar_get_view(KvPluginRegistrar* registrar);

// The application library's entry, looked up by this name with dlsym.
#define KV_APP_ENTRY_SYMBOL "kv_app_main"
typedef void (*KvAppEntry)(KvView* view, int argc, char** argv);

G_END_DECLS

#ifdef __cplusplus
namespace kvembed {
class Messenger;
class FrameRegistry;
}
// The view's channels and frames (borrowed; live as long as the view).
kvembed::Messenger* kv_view_get_messenger(KvView* view);
kvembed::FrameRegistry* kv_view_get_frames(KvView* view);
kvembed::Messenger* kv_plugin_registrar_get_messenger(KvPluginRegistrar* registrar);
kvembed::FrameRegistry* kv_plugin_registrar_get_frames(KvPluginRegistrar* registrar);
#endif
