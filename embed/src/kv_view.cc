// The view hosts the application: it loads the application library when realized,
// starts it from an idle callback (the runner registers the plugins right after
// realizing), and emits "first-frame" when the application says its first page is
// built. GTK 3 never draws a hidden window, so a draw cannot be that signal.
#include <dlfcn.h>

#include <exception>

#include "kv_internal.h"
#include "kvembed/channel.h"

struct _KvView {
  GtkEventBox parent_instance;
  KvProject* project;
  KvPluginRegistry* registry;
  kvembed::Messenger* messenger;
  kvembed::FrameRegistry* frames;
  GdkRGBA background;
  guint start_source;
  gboolean started;
  gboolean first_frame_seen;
  gchar* load_error;
};

enum { SIGNAL_FIRST_FRAME, SIGNAL_COUNT };
static guint view_signals[SIGNAL_COUNT];

G_DEFINE_TYPE(KvView, kv_view, GTK_TYPE_EVENT_BOX)

static void set_load_error(KvView* self, const gchar* what, const gchar* detail) {
  g_free(self->load_error);
  self->load_error = g_strdup(detail != nullptr ? detail : "unknown error");
  g_warning("kvembed: %s: %s", what, self->load_error);
}

static void start_application(KvView* self) {
  const gchar* path = kv_project_get_app_library_path(self->project);
  // Never closed: the application registers types and callbacks that outlive any unload.
  // Its own dependencies first when binding: most of its hundreds of thousands of symbol
  // references are to itself and the toolkit's C++ bindings, which come late in the
  // runner's scope (tens of milliseconds of start-up). Not under the address sanitizer,
  // whose interceptors must stay first.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kBind = 0;
#else
  constexpr int kBind = RTLD_DEEPBIND;
#endif
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | kBind);
  if (handle == nullptr) {
    set_load_error(self, "cannot load the application library", dlerror());
    return;
  }
  dlerror();
  auto entry = reinterpret_cast<KvAppEntry>(dlsym(handle, KV_APP_ENTRY_SYMBOL));
  if (entry == nullptr) {
    set_load_error(self, "cannot find the application entry", dlerror());
    return;
  }
  gchar** args = kv_project_get_entrypoint_arguments(self->project);
  try {
    entry(self, static_cast<int>(g_strv_length(args)), args);
  } catch (const std::exception& e) {
    set_load_error(self, "the application entry failed", e.what());
  } catch (...) {
    set_load_error(self, "the application entry failed", "unknown exception");
  }
}

static gboolean start_idle(gpointer data) {
  KvView* self = KV_VIEW(data);
  self->start_source = 0;
  start_application(self);
  return G_SOURCE_REMOVE;
}

static void kv_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(kv_view_parent_class)->realize(widget);
  KvView* self = KV_VIEW(widget);
  if (self->started) return;
  self->started = TRUE;
  self->start_source = g_idle_add(start_idle, self);
}

static gboolean kv_view_draw(GtkWidget* widget, cairo_t* cr) {
  KvView* self = KV_VIEW(widget);
  gdk_cairo_set_source_rgba(cr, &self->background);
  cairo_paint(cr);
  return GTK_WIDGET_CLASS(kv_view_parent_class)->draw(widget, cr);
}

static void kv_view_dispose(GObject* object) {
  KvView* self = KV_VIEW(object);
  if (self->start_source != 0) {
    g_source_remove(self->start_source);
    self->start_source = 0;
  }
  G_OBJECT_CLASS(kv_view_parent_class)->dispose(object);
}

static void kv_view_finalize(GObject* object) {
  KvView* self = KV_VIEW(object);
  // Channels first: their handlers may hold plugin state that refers to the view.
  delete self->messenger;
  delete self->frames;
  g_clear_object(&self->registry);
  g_clear_object(&self->project);
  g_free(self->load_error);
  G_OBJECT_CLASS(kv_view_parent_class)->finalize(object);
}

static void kv_view_class_init(KvViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = kv_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = kv_view_finalize;
  GTK_WIDGET_CLASS(klass)->realize = kv_view_realize;
  GTK_WIDGET_CLASS(klass)->draw = kv_view_draw;
  view_signals[SIGNAL_FIRST_FRAME] = g_signal_new("first-frame", KV_TYPE_VIEW, G_SIGNAL_RUN_LAST, 0, nullptr,
                                                  nullptr, nullptr, G_TYPE_NONE, 0);
}

static void kv_view_init(KvView* self) {
  self->messenger = new kvembed::Messenger();
  self->frames = new kvembed::FrameRegistry();
  self->registry = kv_plugin_registry_new_for_view(self);
  self->background = GdkRGBA{0, 0, 0, 1};
  gtk_widget_set_app_paintable(GTK_WIDGET(self), TRUE);
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
}

KvView* kv_view_new(KvProject* project) {
  g_return_val_if_fail(KV_IS_PROJECT(project), nullptr);
  KvView* self = KV_VIEW(g_object_new(KV_TYPE_VIEW, nullptr));
  self->project = KV_PROJECT(g_object_ref(project));
  return self;
}

void kv_view_set_background_color(KvView* view, const GdkRGBA* color) {
  g_return_if_fail(KV_IS_VIEW(view) && color != nullptr);
  view->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

KvPluginRegistry* kv_view_get_registry(KvView* view) {
  g_return_val_if_fail(KV_IS_VIEW(view), nullptr);
  return view->registry;
}

void kv_view_notify_first_frame(KvView* view) {
  g_return_if_fail(KV_IS_VIEW(view));
  if (view->first_frame_seen) return;
  view->first_frame_seen = TRUE;
  g_signal_emit(view, view_signals[SIGNAL_FIRST_FRAME], 0);
}

gboolean kv_view_first_frame_seen(KvView* view) {
  g_return_val_if_fail(KV_IS_VIEW(view), FALSE);
  return view->first_frame_seen;
}

const gchar* kv_view_get_load_error(KvView* view) {
  g_return_val_if_fail(KV_IS_VIEW(view), nullptr);
  return view->load_error;
}

kvembed::Messenger* kv_view_get_messenger(KvView* view) {
  g_return_val_if_fail(KV_IS_VIEW(view), nullptr);
  return view->messenger;
}

kvembed::FrameRegistry* kv_view_get_frames(KvView* view) {
  g_return_val_if_fail(KV_IS_VIEW(view), nullptr);
  return view->frames;
}
