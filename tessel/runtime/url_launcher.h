// Opening URLs outside the app through the URL plugin ("corvane/url_launcher"): the
// browser, mail, the phone, map apps.
//
// Two doors: `launch` for URIs the app builds itself (a map app's route, geo:, tel: of
// a shop's number), which go out as they are; `openLink` for links that come from the
// server or from other users, which leave only as http, https, mailto or tel.
#pragma once

#include <string>
#include <string_view>

#include "runtime/task.h"

namespace url_launcher {

inline constexpr const char* kChannel = "corvane/url_launcher";

enum class LaunchMode {
  platformDefault,
  externalApplication,  // never inside the app (a web page goes to the browser)
};

// True when something here opens the URL; a failed question counts as false.
Task<bool> canLaunch(std::string url);
// Opens a URI the app built. Throws channel::PlatformError when it cannot be opened.
Task<void> launch(std::string url, LaunchMode mode = LaunchMode::platformDefault);

// True for the schemes a server's or user's link may leave by.
bool isOutgoingLink(std::string_view url);
// Opens a server's or user's link in the browser or the matching app; false (and
// nothing opened) for any other scheme. Throws channel::PlatformError like launch.
Task<bool> openLink(std::string url);

}  // namespace url_launcher
