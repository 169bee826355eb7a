/*
 * Combines the elder flag and the desktop's text-scaling factor, both held in one function-local
 * state, into a single published number. apply() and systemScale() each attach to GSettings on
 * first use; from then on a change signal rereads the factor and recomputes.
 */
#include "runtime/text_scale.h"

#include <gio/gio.h>

#include <algorithm>

#include "runtime/guarded.h"

namespace text_scale {
namespace {

constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "text-scaling-factor";

struct State {
  bool elder = false;
  double system = 1.0;
  GSettings* settings = nullptr;  // kept for the run: its signal is the live feed
  bool looked = false;
};

State& st() {
  static State s;
  return s;
}

void recompute() { factor().set(forApp(st().elder, st().system)); }

void readDesktop() {
  const double v = g_settings_get_double(st().settings, kKey);
  st().system = v > 0 ? v : 1.0;
}

void followDesktop() {
  if (st().looked) return;
  // Set before the lookups, so a desktop without the schema is asked once and the factor stays
  // 1.0.
  st().looked = true;
  GSettingsSchemaSource* src = g_settings_schema_source_get_default();
  if (src == nullptr) return;
  // g_settings_new() aborts the process on an unknown schema, so schema and key are both looked up
  // first.
  GSettingsSchema* schema = g_settings_schema_source_lookup(src, kSchema, TRUE);
  if (schema == nullptr) return;
  const bool has = g_settings_schema_has_key(schema, kKey);
  g_settings_schema_unref(schema);
  if (!has) return;
  st().settings = g_settings_new(kSchema);
  g_signal_connect(st().settings, "changed::text-scaling-factor",
                   G_CALLBACK(guarded::callback<[](GSettings*, gchar*, gpointer) {
                     readDesktop();
                     recompute();
                   }>),
                   nullptr);
  readDesktop();
}

}  // namespace

Notifier<double>& factor() {
  static Notifier<double> n(1.0);
  return n;
}

double forApp(bool elder, double system) {
  if (elder) return 1.4;
  return std::min(system, 1.6);
}

double systemScale() {
  followDesktop();
  return st().system;
}

void apply(bool elder) {
  st().elder = elder;
  followDesktop();
  recompute();
}

}  // namespace text_scale
