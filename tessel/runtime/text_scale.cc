#include "runtime/text_scale.h"

#include <gio/gio.h>

#include <algorithm>

namespace text_scale {

Notifier<double>& factor() {
  static Notifier<double> n(1.0);
  return n;
}

double forApp(bool elder, double system) {
  if (elder) return 1.4;
  return std::min(system, 1.6);
}

double systemScale() {
  GSettingsSchemaSource* src = g_settings_schema_source_get_default();
  if (src == nullptr) return 1.0;
  GSettingsSchema* schema = g_settings_schema_source_lookup(src, "org.gnome.desktop.interface", TRUE);
  if (schema == nullptr) return 1.0;
  const bool has = g_settings_schema_has_key(schema, "text-scaling-factor");
  g_settings_schema_unref(schema);
  if (!has) return 1.0;
  GSettings* s = g_settings_new("org.gnome.desktop.interface");
  const double v = g_settings_get_double(s, "text-scaling-factor");
  g_object_unref(s);
  return v > 0 ? v : 1.0;
}

void apply(bool elder) { factor().set(forApp(elder, systemScale())); }

}  // namespace text_scale
