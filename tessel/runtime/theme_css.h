// Light or dark, following the desktop's colour-scheme preference (the desktop
// portal where it answers, else GNOME's GSettings key), live; and the one
// app-wide stylesheet on the default screen. Tests force either brightness.
#pragma once

#include <optional>
#include <string>

#include "runtime/notifier.h"

namespace theme_css {

// The brightness in effect: true for dark.
Notifier<bool>& dark();
// Starts following the desktop (idempotent). Without a session bus or the schema
// the desktop counts as light.
void followDesktop();
// A forced brightness (tests, or a user setting); nullopt follows the desktop again.
void force(std::optional<bool> dark);
// The desktop's own answer, as last heard.
bool desktopDark();

// Replaces the app stylesheet on the default screen (needs a display).
void setStylesheet(const std::string& css);
// CSS parse errors seen since start (a generated sheet must have none).
int parseErrors();

// color-scheme values: the portal's 1 = prefer dark; GNOME's "prefer-dark".
bool portalMeansDark(uint32_t value);
bool gsettingsMeansDark(const std::string& value);

}  // namespace theme_css
