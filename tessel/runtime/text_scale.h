// The root app's text scale: 1.4 fixed in elder mode, else the desktop's own
// text-scaling factor clamped to at most 1.6. Kit text listens to `factor()`.
#pragma once

#include "runtime/notifier.h"

namespace text_scale {

Notifier<double>& factor();
// The rule: elder → 1.4; otherwise `system` clamped to at most 1.6.
double forApp(bool elder, double system);
// The desktop's text-scaling factor (1.0 when GNOME's schema is absent).
double systemScale();
// Sets factor() from the rule and the desktop's scale.
void apply(bool elder);

}  // namespace text_scale
