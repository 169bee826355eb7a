// Mini-apps on this desktop: none opens inside the app; the user is offered the web version.
#pragma once

#include <optional>
#include <string>

#include "app/chat/lenient.h"

class ApiClient;
namespace Gtk {
class Widget;
}

namespace container {

// Shows a persistent snackbar saying mini-apps cannot open here, whose action opens the
// web origin's "/web/#/m/<app id>" in the browser.
void openMiniApp(Gtk::Widget& context, ApiClient& client, const std::string& appId,
                 std::optional<chat::lenient::Json> card = std::nullopt, std::optional<std::string> startParam = std::nullopt,
                 bool trial = false);

// The web page of a mini-app; none when the id cannot be one path segment.
std::optional<std::string> miniAppWebUrl(const std::string& appId);

}  // namespace container
