// What the scan page does with one scanned code, apart from its widgets: a login code
// tells the server it was scanned and hands over to the confirmation; a profile card
// opens that user or public chat; anything else goes to the content sheet. One code at
// a time: codes that arrive while one is handled are dropped.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

class QrScanState : public ScreenState {
 public:
  using Json = ApiClient::Json;

  // What the page does on the state's behalf.
  struct Host {
    // The error dialog ("继续扫"); ends when it closes.
    std::function<Task<void>(std::string title, std::string message)> cannot;
    // Replaces the page by the confirmation of this scan reply.
    std::function<void(Json reply)> confirm;
    // Replaces the page by this user's profile.
    std::function<void(int64_t userId)> profile;
    // Opens a public group or channel from its resolve object; ends when that is done.
    std::function<Task<void>(Json chat)> publicChat;
    // A card's public id, else its username, resolved over `client` (the chat's resolve).
    std::function<Task<Json>(ApiClient client, std::optional<std::string> publicId, std::string username)>
        resolveCard;
    // The sheet for other content; ends when it closes.
    std::function<Task<void>(std::string text)> content;
  };

  QrScanState(ApiClient& client, Host host);

  bool busy() const { return busy_; }
  ApiClient& client() { return root_; }
  // One scanned text.
  Task<void> onCode(std::string text);

 private:
  // True when the page was replaced or has gone.
  Task<bool> openCard(std::optional<std::string> publicId, std::optional<std::string> username);
  bool showProfile(int64_t userId);

  ApiClient& root_;
  Host host_;
  bool busy_ = false;
};
