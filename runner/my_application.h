#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// The application object; every launch is its own instance (non-unique).
MyApplication* my_application_new(void);

// What the window's screen is, for the title-style rule.
typedef enum {
  MY_SCREEN_NONE,   // the window has no screen
  MY_SCREEN_OTHER,  // not X11 (Wayland, ...)
  MY_SCREEN_X11,
} MyScreenKind;

// A header bar everywhere except on X11 under a window manager other than GNOME Shell,
// where a plain title fits in with the other windows.
gboolean my_application_use_header_bar(MyScreenKind kind, const gchar* wm_name);

G_END_DECLS
