// Before the app first uses a device permission it says why, in its own dialog, once
// per kind of permission; the agreement is remembered ("perm_rationale_v1_<kind>") and
// the dialog never comes again for that kind. A refusal is not stored. The platform's
// own permission request is the caller's business, after a yes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "runtime/task.h"

namespace Gtk {
class Widget;
}

enum class AppPermissionKind { location, riderLocation, camera, microphone, photos, bluetooth, notification };

struct PermissionCopy {
  std::string title;
  std::string reason;
};

namespace permission_helper {
// The kind's name as the preference key ends ("camera").
const char* nameOf(AppPermissionKind kind);
// "perm_rationale_v1_" followed by the kind's name.
std::string prefKey(AppPermissionKind kind);
// The kind's dialog title and default reason.
PermissionCopy copyOf(AppPermissionKind kind);
}  // namespace permission_helper

class PermissionRationale {
 public:
  // The screen that asks: whether it still shows, and how it puts the rationale dialog
  // up over itself (true for "去授权"; false for "暂不" or a tap outside).
  struct Asker {
    std::function<bool()> mounted;
    std::function<Task<bool>(PermissionCopy)> show;
  };

  // True when the kind's rationale was agreed before or is agreed now; false when
  // refused, dismissed, or when the asking screen has gone. `reason` replaces the
  // kind's default reason in the dialog.
  static Task<bool> ensure(Asker asker, AppPermissionKind kind, std::optional<std::string> reason = std::nullopt);
  // Before a call: the microphone rationale, and for a video call the camera's as well.
  static Task<bool> ensureCall(Asker asker, bool video);
  // Whether the microphone rationale was agreed before; never shows a dialog.
  static bool agreed();

  // The same from a widget of the asking screen (permission_dialog.cc): the dialog
  // opens over that screen's overlay while the widget is still on a window.
  static Asker askerFor(Gtk::Widget& context);
  static Task<bool> ensure(Gtk::Widget& context, AppPermissionKind kind,
                           std::optional<std::string> reason = std::nullopt);
  static Task<bool> ensureCall(Gtk::Widget& context, bool video);
};
