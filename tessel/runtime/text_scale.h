// The root app's text scale: 1.4 fixed in elder mode, else the desktop's own
// text-scaling factor clamped to at most 1.6, followed live. Kit text listens to `factor()`.
#pragma once

#include "runtime/notifier.h"

namespace text_scale {

Notifier<double>& factor();
// The rule: elder → 1.4; otherwise `system` clamped to at most 1.6.
double forApp(bool elder, double system);
// The desktop's text-scaling factor as last heard (1.0 when GNOME's schema is absent).
double systemScale();
// Sets elder mode and from then on keeps factor() at the rule's value, through every
// later change of the desktop's factor as well.
void apply(bool elder);

}  // namespace text_scale
