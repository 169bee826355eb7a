/*
 * Runs a GTK application with one window around an embedded view. The command line handler comes
 * first: it stores the arguments, registers the application and activates it. Activation builds
 * the window, passes the stored arguments to the view's project and registers the plugins, but
 * leaves the window hidden until the view's first-frame signal shows it. The arguments stay owned
 * by the application object until dispose.
 */
#include "my_application.h"

#include <kvembed/kvembed.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "generated_plugin_registrant.h"

#define MY_APPLICATION_ID "com.corvane.brenlo"

struct _MyApplication {
  GtkApplication parent_instance;
  char** kept_arguments;  // every argument after the program name; NULL until the command line is handled
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

gboolean my_application_use_header_bar(MyScreenKind kind, const gchar* wm_name) {
  if (kind != MY_SCREEN_X11) return TRUE;
  // g_strcmp0 accepts NULL, so an unknown window manager name gives FALSE and a plain title. The
  // match is exact, case included.
  return g_strcmp0(wm_name, "GNOME Shell") == 0;
}

static gboolean window_uses_header_bar(GtkWindow* window) {
  GdkScreen* screen = gtk_window_get_screen(window);
  if (screen == nullptr) return my_application_use_header_bar(MY_SCREEN_NONE, nullptr);
#ifdef GDK_WINDOWING_X11
  // Building with X11 support does not mean running on X11, so the screen's type is also tested at
  // run time before the X11-only call.
  if (GDK_IS_X11_SCREEN(screen))
    return my_application_use_header_bar(MY_SCREEN_X11, gdk_x11_screen_get_window_manager_name(screen));
#endif
  return my_application_use_header_bar(MY_SCREEN_OTHER, nullptr);
}

static void first_frame_cb(MyApplication* self, KvView* view) {
  (void)self;
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  if (window_uses_header_bar(window)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, "Corvane");
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    // Has to come before the realize below: GTK does not expect a custom titlebar on a window that
    // is already realized.
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, "Corvane");
  }

  gtk_window_set_default_size(window, 1280, 720);

  g_autoptr(KvProject) project = kv_project_new();
  kv_project_set_entrypoint_arguments(project, self->kept_arguments);

  KvView* view = kv_view_new(project);
  GdkRGBA background;
  gdk_rgba_parse(&background, "#000000");
  kv_view_set_background_color(view, &background);
  // first_frame_cb shows just the toplevel, so the view needs its own visible flag by then.
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // The window stays hidden until the application has its first page.
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  // A child of a hidden window is not realized by being shown, so it is done by hand, which also
  // realizes the window without putting it on screen. The signal is connected first so that no
  // first frame is missed.
  gtk_widget_realize(GTK_WIDGET(view));

  fl_register_plugins(kv_view_get_registry(view));

  gtk_widget_grab_focus(GTK_WIDGET(view));
}

// TRUE on both paths tells GApplication the command line is handled, so it does no option parsing
// or activation of its own. For example, {"app", "--a", "b"} keeps {"--a", "b"}.
static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments, int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // Everything after the program name goes to the application, as given.
  self->kept_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  // Registering runs startup, and g_application_activate requires a registered application.
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  // Chaining up is required: GtkApplication initializes GTK in its own startup.
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  // Dispose may run more than once; clearing the pointer as it is freed makes a second run do
  // nothing.
  g_clear_pointer(&self->kept_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new(void) {
  // GTK derives the window class from the program name, so it is set before startup initializes
  // GTK.
  g_set_prgname(MY_APPLICATION_ID);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", MY_APPLICATION_ID, "flags",
                                     G_APPLICATION_NON_UNIQUE, nullptr));
}
