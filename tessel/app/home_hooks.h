// The home's calls into the areas that come after it (merchant feed, orders, chat,
// calls, video, music, forum, profile, chat management, devices), in one table in the
// order the home makes them. An area fills its entries when it lands; an empty entry
// does nothing, and an empty page entry opens a named placeholder page instead.
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shared/service/order_filter.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"
#include "shared/models/records_fwd.h"
#include "shared/start/channels.h"

class ApiClient;
namespace Gtk {
class Widget;
}

// Lets others ask the merchant feed to open a business channel; the feed fills it.
struct FeedKey {
  std::function<void(const KvChannel&)> openChannel;
};

// What the home hands the merchant feed (the 首页 tab).
struct MerchantFeedArgs {
  // What the feed's pages stand on.
  PageContext ctx;
  ApiClient& client;
  std::string bizType;  // "food"
  // The delivery address chosen from the address book (none: around the device), and
  // its change; the feed reloads around a new one.
  std::function<const std::optional<models::Address>&()> address;
  sigc::signal<void()>& addressChanged;
  // The place name of the device's position, or failed when it could not be located.
  std::function<void(std::string name, bool failed)> onPlaceName;
  // "切到当前位置": back to the device's position.
  std::function<void()> onUseCurrentLocation;
  std::shared_ptr<FeedKey> key;
};

// What the home hands the profile (the 我的 tab).
struct ProfileArgs {
  PageContext ctx;
  ApiClient& client;
  std::function<void(const KvChannel&)> onOpenChannel;
  std::function<void(OrderFilter, std::optional<std::string> channel)> onOpenOrders;
};

struct HomeHooks {
  using Json = nlohmann::ordered_json;
  // Identifies the home that set a callback slot, so it clears only its own.
  using Owner = const void*;

  // ---- start-up, in order
  // The music mini bar for the slot above the navigation (music).
  std::function<Gtk::Widget*()> musicMiniBar;
  // What the mini bar opens the player page on: the home's context (music).
  std::function<void(const PageContext&)> musicBarContext;
  // The music player's notice callback, then its saved settings (music).
  std::function<void(Owner, std::function<void(const std::string&)> notice)> musicStart;
  // The app-link handlers of music and forum.
  std::function<void()> registerMusicLinks;
  std::function<void()> registerForumLinks;
  // The chat avatars' resolver of relative picture paths (conversation screens).
  std::function<void(std::function<std::string(const std::string&)>)> setAvatarResolver;
  // The chat store chains its clean-up behind the session-cleared hook (chat data).
  std::function<void()> chatInstallSessionHook;
  // The chat store's messages for snackbars, and its sanction notices (chat data).
  std::function<sigc::connection(std::function<void(const std::string&)>)> chatToasts;
  std::function<sigc::connection(std::function<void(const Json&)>)> chatSanctions;
  // The call controller: `present` puts the call page up; `changed` fires on every change (calls).
  std::function<sigc::connection(Owner, std::function<void()> present, std::function<void()> changed)> callAttach;
  // A call is running with its page hidden (the pill is wanted), and whether its page shows.
  std::function<bool()> callPillWanted;
  std::function<bool()> callPageVisible;
  // The QR-login watcher: confirmation presenter, signed-out handler, then start (devices).
  std::function<void(Owner, ApiClient&, std::function<void(const Json& request)> confirm,
                     std::function<void()> signedOut)>
      qrWatcherStart;
  // The operating system's shares: listen, then initialise (profile).
  std::function<sigc::connection(std::function<void()> pendingChanged)> shareWatch;
  std::function<void()> shareInit;
  std::function<bool()> sharePending;
  // Takes the pending share out and sends it from the home's context.
  std::function<Task<void>(const PageContext& context)> shareSendPending;

  // ---- following the sign-in state
  std::function<void(ApiClient&)> chatStart;
  std::function<void()> chatStop;
  std::function<void()> videoNotifyStart;
  std::function<void()> videoNotifyStop;
  std::function<void(ApiClient&)> chatExtrasStart;
  std::function<void()> chatExtrasStop;
  std::function<void()> videoUploadsClear;
  std::function<void()> musicUploadsClear;
  std::function<void()> musicClearQueue;
  std::function<void()> qrWatcherCheck;

  // ---- tab bodies (an empty one: the tab's name over an empty state)
  std::function<Gtk::Widget*(MerchantFeedArgs)> merchantFeed;
  std::function<Gtk::Widget*(const PageContext&)> videoTab;
  std::function<Gtk::Widget*(const PageContext&)> chatTab;
  std::function<Gtk::Widget*(ProfileArgs)> profileView;

  // ---- the call's page and pill and the QR sign-in confirmation, above everything
  // (an empty one: a placeholder page of that name; other pages go through the
  // destination table)
  std::function<Gtk::Widget*()> callPage;
  std::function<Gtk::Widget*(std::function<void()> onTap)> callPill;
  std::function<Gtk::Widget*(ApiClient&, const Json& request)> qrConfirmPage;

  // ---- closing
  std::function<void(Owner)> musicNoticeClear;
  std::function<void(Owner)> callDetach;
  // Clears both watcher callbacks and stops it, when they are the owner's.
  std::function<void(Owner)> qrWatcherStop;
};

namespace home_hooks {
// The table the home reads; the app fills the entries of the areas that exist.
HomeHooks& table();
// A table with the entries of the areas that exist (what the app starts with).
HomeHooks installed();
}  // namespace home_hooks
