/*
 * Works out one dark flag from a forced value or the desktop's last answer, and passes it on to
 * GTK's own setting and to dark(). followDesktop() asks the settings portal over D-Bus without
 * blocking; a missing bus, a failed call or an answer of another type leads to GSettings instead.
 * Either source reports through setDesktop(), which ends in recompute(), as force() does. The
 * stylesheet half is separate and keeps one provider that is reloaded on each call.
 */
#include "runtime/theme_css.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "runtime/guarded.h"

namespace theme_css {
namespace {

struct State {
  std::optional<bool> forced;
  bool desktop = false;
  bool following = false;
  bool portalAnswered = false;
  GSettings* settings = nullptr;
  GtkCssProvider* provider = nullptr;
  int errors = 0;
};

State& st() {
  static State s;
  return s;
}

void recompute() {
  // A forced value covers the desktop's answer without overwriting it: st().desktop goes on being
  // updated underneath, so force(nullopt) returns to the latest one at once.
  const bool d = st().forced.value_or(st().desktop);
  // Every set of the setting reloads and re-parses the toolkit's whole theme, even to the
  // value it has: set it only when it changes.
  if (GtkSettings* gs = gtk_settings_get_default()) {
    gboolean now = FALSE;
    g_object_get(gs, "gtk-application-prefer-dark-theme", &now, nullptr);
    if ((now != FALSE) != d) g_object_set(gs, "gtk-application-prefer-dark-theme", d ? TRUE : FALSE, nullptr);
  }
  dark().set(d);
}

void setDesktop(bool d) {
  st().desktop = d;
  recompute();
}

void readGSettings() {
  if (st().settings == nullptr) return;
  gchar* v = g_settings_get_string(st().settings, "color-scheme");
  setDesktop(gsettingsMeansDark(v != nullptr ? v : ""));
  g_free(v);
}

void useGSettings() {
  // The settings object doubles as the mark that the signal is connected, so a second call cannot
  // connect it twice.
  if (st().settings != nullptr) return;
  GSettingsSchemaSource* src = g_settings_schema_source_get_default();
  if (src == nullptr) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(src, "org.gnome.desktop.interface", TRUE);
  if (schema == nullptr) return;
  // Reading a key the schema lacks aborts the process just as an unknown schema does, hence this
  // check before the object is made.
  const bool hasKey = g_settings_schema_has_key(schema, "color-scheme");
  g_settings_schema_unref(schema);
  if (!hasKey) return;
  st().settings = g_settings_new("org.gnome.desktop.interface");
  g_signal_connect(st().settings, "changed::color-scheme",
                   G_CALLBACK(guarded::callback<[](GSettings*, gchar*, gpointer) { readGSettings(); }>), nullptr);
  readGSettings();
}

// The portal nests the value in one or two variants depending on its version.
std::optional<uint32_t> unwrapU32(GVariant* v) {
  // The loop owns a reference to whatever `cur` points at and swaps it at each level, so the
  // caller's `v` is left alone. A uint32 1 inside two variants takes two passes and gives 1; a
  // string gives nullopt.
  GVariant* cur = g_variant_ref(v);
  while (g_variant_is_of_type(cur, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(cur);
    g_variant_unref(cur);
    cur = inner;
  }
  std::optional<uint32_t> out;
  if (g_variant_is_of_type(cur, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(cur);
  g_variant_unref(cur);
  return out;
}

void onPortalChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* params, gpointer) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // `ns` and `key` are borrowed from `params` and must not be freed; `value` is a new reference,
  // released at the end.
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  // The subscription has no filter on its arguments, so changes of unrelated settings arrive here
  // too.
  if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    if (auto u = unwrapU32(value)) setDesktop(portalMeansDark(*u));
  }
  g_variant_unref(value);
}

void onPortalRead(GObject* src, GAsyncResult* res, gpointer) {
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
  if (reply == nullptr) {
    g_clear_error(&err);
    useGSettings();
    return;
  }
  GVariant* v = g_variant_get_child_value(reply, 0);
  if (auto u = unwrapU32(v)) {
    st().portalAnswered = true;
    // Subscribed only once the portal has given a usable answer; the other paths go to GSettings,
    // so the two sources never both feed setDesktop().
    g_dbus_connection_signal_subscribe(G_DBUS_CONNECTION(src), "org.freedesktop.portal.Desktop",
                                       "org.freedesktop.portal.Settings", "SettingChanged",
                                       "/org/freedesktop/portal/desktop", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       guarded::callback<onPortalChanged>, nullptr, nullptr);
    setDesktop(portalMeansDark(*u));
  } else {
    useGSettings();
  }
  g_variant_unref(v);
  g_variant_unref(reply);
}

void onBus(GObject*, GAsyncResult* res, gpointer) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_finish(res, &err);
  if (bus == nullptr) {
    g_clear_error(&err);
    useGSettings();
    return;
  }
  g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                         "org.freedesktop.portal.Settings", "Read",
                         g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, guarded::callback<onPortalRead>, nullptr);
  g_object_unref(bus);
}

}  // namespace

Notifier<bool>& dark() {
  static Notifier<bool> n(false);
  return n;
}

bool portalMeansDark(uint32_t value) { return value == 1; }
bool gsettingsMeansDark(const std::string& value) { return value == "prefer-dark"; }

void followDesktop() {
  if (st().following) return;
  // Set before the answer is in, so a second call during the wait does not start another request.
  st().following = true;
  // Without a session bus address GLib would try to autolaunch one: go straight to GSettings.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    useGSettings();
    return;
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, guarded::callback<onBus>, nullptr);
}

void force(std::optional<bool> d) {
  st().forced = d;
  recompute();
}

bool desktopDark() { return st().desktop; }

void setStylesheet(const std::string& css) {
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return;
  if (st().provider == nullptr) {
    st().provider = gtk_css_provider_new();
    // Connected before the first load, so that errors in the first sheet are counted as well. GTK
    // counts lines from 0, hence the + 1 in the message.
    g_signal_connect(st().provider, "parsing-error",
                     G_CALLBACK(guarded::callback<[](GtkCssProvider*, GtkCssSection* sec, GError* e, gpointer) {
                       ++st().errors;
                       g_warning("theme css line %u: %s", gtk_css_section_get_start_line(sec) + 1, e->message);
                     }>),
                     nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(st().provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Loading replaces what the provider held before, so it is attached to the screen only once.
  gtk_css_provider_load_from_data(st().provider, css.c_str(), gssize(css.size()), nullptr);
}

int parseErrors() { return st().errors; }

}  // namespace theme_css
