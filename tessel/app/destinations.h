// How the home and the areas reach each other's pages and services: one table of typed
// entries, grouped by the area that owns them, the home's own calls into the areas (`home`)
// among them. Every entry starts as its default (app/placeholders.cc: a page entry opens a
// page of its name over an empty state, a picker ends with nothing, a home entry does
// nothing); the owning area replaces its entries in its <area>_install.cc, and the wiring
// test finds none left at its default in the installed table. No area includes another
// area's pages: it calls `ctx.dest().<area>.<entry>(ctx, ...)`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/kv_clock.h"
#include "runtime/task.h"

class ApiClient;
class PageContext;
// What the home hands its tabs (app/home_args.h).
struct MerchantFeedArgs;
struct ProfileArgs;
namespace Gtk {
class Widget;
}
namespace sigc {
struct connection;
}
namespace models {
struct Address;
struct CartLine;
struct Dish;
struct Merchant;
struct MiniAppCard;
struct Order;
struct StayOrder;
struct VoucherTicket;
}  // namespace models
namespace chat {
struct ChatInfo;
struct ChatMessage;
struct ChatUser;
struct LocalAttachment;
struct TagsBadges;
}  // namespace chat
// The dish page's answer in the group cart (shared/models/dish_pick.h).
struct DishPick;
enum class OrderFilter;

struct Destinations {
  using Ctx = const PageContext&;
  using Json = nlohmann::ordered_json;
  using ChatPtr = std::shared_ptr<chat::ChatInfo>;
  using MessagePtr = std::shared_ptr<const chat::ChatMessage>;
  template <class T>
  using Opt = std::optional<T>;
  // A place picked on the map: address, position and title (Places::Picked).
  struct PlacePick {
    std::string address;
    double lat = 0, lng = 0;
    std::string title;
  };

  // ---- the home's calls into the areas, in the order the home makes them (app/home_page)
  struct Home {
    using Json = nlohmann::ordered_json;
    // Identifies the home that set a callback slot, so it clears only its own.
    using Owner = const void*;

    // -- start-up, in order
    // The music mini bar for the slot above the navigation (music).
    std::function<Gtk::Widget*()> musicMiniBar;
    // What the mini bar opens the player page on: the home's context (music).
    std::function<void(Ctx)> musicBarContext;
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
    std::function<Task<void>(Ctx context)> shareSendPending;

    // -- following the sign-in state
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

    // -- tab bodies (the default: the tab's name over an empty state)
    std::function<Gtk::Widget*(MerchantFeedArgs)> merchantFeed;
    std::function<Gtk::Widget*(Ctx)> videoTab;
    std::function<Gtk::Widget*(Ctx)> chatTab;
    std::function<Gtk::Widget*(ProfileArgs)> profileView;

    // -- the call's page and pill and the QR sign-in confirmation, above everything
    // (the default: a page of that name, and no pill)
    std::function<Gtk::Widget*()> callPage;
    std::function<Gtk::Widget*(std::function<void()> onTap)> callPill;
    std::function<Gtk::Widget*(ApiClient&, const Json& request)> qrConfirmPage;

    // -- closing
    std::function<void(Owner)> musicNoticeClear;
    std::function<void(Owner)> callDetach;
    // Clears both watcher callbacks and stops it, when they are the owner's.
    std::function<void(Owner)> qrWatcherStop;
  } home;

  // ---- the session (app/session)
  struct Account {
    // True at once with a session; otherwise the sign-in page on the caller's navigator,
    // and whether it ended signed in.
    std::function<Task<bool>(Ctx)> ensureSignedIn;
  } account;

  // ---- shop (app/shop)
  struct Shop {
    std::function<void(Ctx, const models::Merchant&)> open;
    // The shop page with an order's dishes put back in the cart (dish id, quantity).
    std::function<void(Ctx, const models::Merchant&, std::vector<std::pair<int64_t, int64_t>> reorder)> reorder;
    // The dish page over the group cart: what the add button handed back, none when closed.
    std::function<Task<Opt<DishPick>>(Ctx, const models::Merchant&, const models::Dish&, int64_t inCart)> pickDish;
  } shop;

  // ---- the group cart (app/group_cart)
  struct GroupCart {
    // The group cart of a shop under its code.
    std::function<void(Ctx, const models::Merchant&, std::string code)> open;
  } groupCart;

  // ---- checkout and payment (app/checkout)
  struct Checkout {
    // 确认订单 for a shop's cart lines; `groupCode` is the group cart's, or "".
    std::function<void(Ctx, const models::Merchant&, std::vector<models::CartLine>, std::string groupCode)> open;
    // Pays a new order: the order as it stands after the payment.
    std::function<Task<models::Order>(Ctx, models::Order)> payOrder;
    // Pays an order still waiting for payment: the paid order, none when not paid.
    std::function<Task<Opt<models::Order>>(Ctx, models::Order)> payPending;
    std::function<Task<Opt<models::StayOrder>>(Ctx, models::StayOrder)> payStay;
    std::function<Task<Opt<models::VoucherTicket>>(Ctx, models::VoucherTicket)> payVoucher;
  } checkout;

  // ---- checkout's side pages (app/checkout_pages)
  struct CheckoutPages {
    // 加菜 for an order.
    std::function<void(Ctx, const models::Order&)> appendOrder;
    // The user's coupons.
    std::function<void(Ctx)> coupons;
    // The sheet on the five-percent commission cap.
    std::function<Task<void>(Ctx)> fivePercent;
  } checkoutPages;

  // ---- orders (app/orders)
  struct Orders {
    // The order page.
    std::function<void(Ctx, std::string orderNo)> open;
    // The orders list under a filter, for a channel or all of them.
    std::function<void(Ctx, OrderFilter, Opt<std::string> channel)> list;
    // The active-orders bar above the feed (a widget; null: none).
    std::function<Gtk::Widget*(Ctx)> activeBar;
    // The banner of the given running orders (null: none); `running`, when the caller knows
    // how many run in all (more than it holds), is the number its title says.
    std::function<Gtk::Widget*(Ctx, std::vector<models::Order>, Opt<int64_t> running)> activeBanner;
  } orders;

  // ---- stays, vouchers and errands (app/stays)
  struct Stays {
    std::function<void(Ctx, double lat, double lng)> hotels;
    std::function<void(Ctx)> deals;
    std::function<void(Ctx)> myVouchers;
    // The errand form: the created order, none when left.
    std::function<Task<Opt<models::Order>>(Ctx)> errand;
    // A stay booking's card in the orders list; `changed` after it changed the booking.
    std::function<Gtk::Widget*(Ctx, models::StayOrder, std::function<void()> changed)> stayOrderCard;
    // The rider on a map for a delivery order.
    std::function<void(Ctx, models::Order)> deliveryMap;
    // The user's food-safety complaints.
    std::function<void(Ctx)> foodSafetyRecords;
  } stays;

  // ---- the public money trail (app/trust)
  struct Trust {
    // 钱去哪了: the money flow of one order.
    std::function<void(Ctx, models::Order)> orderFlow;
    // The platform's money flow page.
    std::function<void(Ctx)> moneyFlow;
    // 平台账本 and 平台体检.
    std::function<void(Ctx)> ledger;
    std::function<void(Ctx)> checkUp;
  } trust;

  // ---- after-sale and support (app/aftersale)
  struct AfterSale {
    // The support centre, with a ticket's text filled in ("" for none).
    std::function<void(Ctx, std::string ticketText)> support;
  } afterSale;

  // ---- the merchant feed and search (app/feed)
  struct Feed {
    // The platform's announcement banner for an audience (null: none).
    std::function<Gtk::Widget*(Ctx, std::string audience)> announcementBanner;
  } feed;

  // ---- profile, addresses, settings (app/profile)
  // One dish line of a shop's share card.
  struct ShareDish {
    bool from = false;  // a starting price: " 起" follows it
    std::string name;
    int64_t priceCents = 0;
  };
  struct Profile {
    // The share sheet with a shop's card (its first three dish lines); ends when it closes.
    std::function<Task<void>(Ctx, models::Merchant, std::vector<ShareDish>)> shareShop;
    // The share sheet with an order's card (where its money went, amounts masked at first).
    std::function<Task<void>(Ctx, models::Order)> shareOrder;
    // The address book in picking mode: the picked address, or none.
    std::function<Task<Opt<models::Address>>(Ctx)> pickAddress;
    // 实名认证.
    std::function<void(Ctx)> identity;
    // 证照信息 of a merchant (shops and hotels).
    std::function<void(Ctx, int64_t merchantId, std::string shopName)> licences;
    std::function<void(Ctx)> settings;
    std::function<void(Ctx)> myCard;
    std::function<void(Ctx, Opt<int64_t> sanctionId)> sanctions;
    // A user's profile.
    std::function<Task<void>(Ctx, int64_t userId, bool fromChat)> openUserProfile;
    // A public username ("@name").
    std::function<Task<void>(Ctx, std::string username)> openUsername;
    // The address book in list mode (not picking).
    std::function<void(Ctx)> addressBook;
    std::function<void(Ctx)> feedback;
    std::function<void(Ctx)> helpCenter;
    // The credit page: ends when it closes.
    std::function<Task<void>(Ctx)> credit;
    // Account deletion; `deleted` runs with that page's context once the account is gone.
    std::function<void(Ctx, std::function<void(Ctx)> deleted)> accountDeletion;
    // The merchant favourites.
    std::function<void(Ctx)> favorites;
    // Subsystem 19's pages reached from the profile and settings.
    std::function<void(Ctx)> agentTokens;
    std::function<void(Ctx)> myAiBots;
    std::function<void(Ctx)> loginDevices;
    std::function<void(Ctx)> miniAppData;
  } profile;

  // ---- chat (app/chat): pages of chats and the order group chat
  struct Chat {
    // An order's group chat; with `openOrder` its pinned card offers "看订单".
    std::function<void(Ctx, std::string orderNo, std::string title, std::vector<std::string> quickReplies,
                       std::function<void()> openOrder)>
        orderChat;
    // A chat by id.
    std::function<void(Ctx, int64_t chatId)> open;
    // Sends a share card ({"type", "id"}) to chats the user picks: how many got it (0 when
    // none was picked or no one is signed in to chat).
    std::function<Task<int>(Ctx, std::string id, std::string type)> shareCardToChat;
    // A link of the service's web origin opened as a screen of the app: true when handled.
    std::function<Task<bool>(Ctx, std::string uri)> openAppLink;
    // The private chat with a user; ends when it closes.
    std::function<Task<void>(Ctx, int64_t userId)> openPrivateWith;
    // A profile's badge and tag chips; a tap on a tag runs `onTag` (none: tags do not react).
    std::function<Gtk::Widget*(Ctx, const chat::TagsBadges&, bool centred, std::function<void(std::string tag)> onTag)>
        tagsBadgesView;
    // The editor of the signed-in user's own tags and badges; ends when it closes.
    std::function<Task<void>(Ctx)> tagsBadgesPage;
    // A public group or channel from its resolve object: members enter it, others see its
    // join sheet; ends when that is done.
    std::function<Task<void>(Ctx, Json chat)> openPublicChat;
    // Whether the chat session runs (its API is there).
    std::function<bool(Ctx)> running;
    // The picture the chat store knows for this user ("" when it knows none).
    std::function<std::string(Ctx, int64_t userId)> userPhoto;
    // A card's public id, else its username, resolved over `client`: {"type": "user",
    // "user": {...}} or the public chat's resolve object; failures are the service's.
    std::function<Task<Json>(Ctx, ApiClient client, Opt<std::string> publicId, std::string username)> resolveCard;
    // Queue a text, or files with a caption on the first, through the outbox (once queued).
    std::function<Task<void>(Ctx, int64_t chatId, std::string text)> queueText;
    std::function<Task<void>(Ctx, int64_t chatId, std::vector<chat::LocalAttachment> files, std::string caption)>
        queueFiles;
  } chat;

  // ---- chat management: pickers, chat info, members, contacts (later area)
  struct ChatAdmin {
    std::function<Task<Opt<bool>>(Ctx, ChatPtr)> confirmClear;
    std::function<Task<Opt<Json>>(Ctx, bool publicVoting)> createPoll;
    std::function<Task<bool>(Ctx, ChatPtr)> leaveOrDelete;
    std::function<Task<Opt<chat::ChatUser>>(Ctx)> pickContact;
    // The composer's place: the map picker searching in the user's city.
    std::function<Task<Opt<PlacePick>>(Ctx)> pickLocation;
    // The chosen user ids, none when left.
    std::function<Task<Opt<std::vector<int64_t>>>(Ctx, std::string title, std::vector<int64_t> leaveOut)>
        pickContactsMulti;
    std::function<Task<Opt<std::vector<int64_t>>>(Ctx, std::string title)> pickForwardTargets;
    std::function<Task<Opt<kv_clock::WallTime>>(Ctx)> pickMuteUntil;
    std::function<Task<Opt<kv_clock::WallTime>>(Ctx)> pickScheduleTime;
    std::function<Task<void>(Ctx, ChatPtr)> reportChat;
    std::function<Task<void>(Ctx, int64_t chatId, std::vector<int64_t> seqs)> reportMessages;
    std::function<Task<void>(Ctx, int64_t chatId, MessagePtr poll)> showPollVoters;
    std::function<Task<void>(Ctx, int64_t chatId, int64_t seq)> showReactors;
    std::function<Task<void>(Ctx, int64_t chatId, int64_t seq)> showReaders;
    // Pages: `type` of a new chat is "group" or "channel".
    std::function<void(Ctx, std::string type, std::vector<int64_t> members)> newChat;
    std::function<void(Ctx)> addContact;
    std::function<void(Ctx)> contacts;
    std::function<void(Ctx)> calls;
    std::function<void(Ctx)> folders;
    std::function<void(Ctx)> chatSettings;
    std::function<void(Ctx)> blocked;
    std::function<void(Ctx)> exportData;
    std::function<void(Ctx)> search;
    std::function<void(Ctx, int64_t chatId)> chatInfo;
    std::function<void(Ctx, int64_t chatId)> scheduled;
  } chatAdmin;

  // ---- maps and places (shared/maps; its pages land here)
  struct Places {
    // A place picked on the map: address, position and title; none when left.
    using Picked = PlacePick;
    std::function<Task<Opt<Picked>>(Ctx)> pickLocation;
  } places;

  // ---- video (later area)
  struct Video {
    // The video page: id, part index, a comment to show and its thread.
    std::function<Task<void>(Ctx, std::string id, Opt<int> part, Opt<int64_t> commentId, Opt<int64_t> rootCommentId)>
        openVideo;
    // An uploader's space.
    std::function<void(Ctx, int64_t userId)> openUpSpace;
    std::function<void(Ctx)> notifications;
    // 我的视频 (sign-in first): ends when it closes.
    std::function<Task<void>(Ctx)> me;
  } video;

  // ---- music (later area)
  struct Music {
    std::function<void(Ctx)> openMusicHome;
    // 我的音乐.
    std::function<void(Ctx)> myMusic;
    // The artist page of an artist id.
    std::function<void(Ctx, std::string artistId)> openArtist;
    // A user's artist record ("aid", "tracks"); none when the user is no artist or on failure.
    std::function<Task<Opt<Json>>(Ctx, int64_t userId)> artistOfUser;
  } music;

  // ---- forum (later area)
  struct Forum {
    std::function<void(Ctx)> openForumHome;
    std::function<void(Ctx, int64_t userId)> openForumProfile;
    // The compose page with a share card attached, after sign-in: the published post, or
    // none when nothing was published.
    std::function<Task<Opt<Json>>(Ctx, Json card)> openCompose;
  } forum;

  // ---- mini-apps (later area)
  struct MiniApps {
    // Opens a mini-app by id, with the card it was shared with, its start parameter and trial flag.
    std::function<void(Ctx, std::string appId, Opt<Json> card, Opt<std::string> startParam, bool trial)> openMiniApp;
    // The pulled-down mini-app panel: ends when it closes.
    std::function<Task<void>(Ctx, std::vector<models::MiniAppCard>)> panel;
    // The landing page of a link the mini-app link parser accepts (a named route).
    std::function<Gtk::Widget*(Ctx, std::string uri)> linkPage;
    // The strip above the merchant list while it is pulled down by `pull` px: the cards
    // and `text`, what letting go does (the list's own rule).
    std::function<Gtk::Widget*(Ctx, double pull, std::string text, std::vector<models::MiniAppCard>)> peek;
  } miniApps;

  // ---- calls and devices (later areas)
  struct Calls {
    // The QR scanner (devices' sign-in).
    std::function<void(Ctx)> openQrScanner;
  } calls;
};

namespace destinations {

// An area's install: replaces its own entries of the table (its home entries included).
using Install = void (*)(Destinations&);

// Registers an area's install; an area declares one in its <area>_install.cc:
//   static destinations::Installer installer{&shop_install::install};
struct Installer {
  explicit Installer(Install fn);
};

// Every entry at its default.
Destinations defaults();
// The defaults with every registered install applied: the table the app runs with.
Destinations installed();
// The entries of `d` still holding their defaults ("shop.open", "home.chatTab", ...): in the
// installed table, an install forgot one.
std::vector<std::string> defaultsLeft(const Destinations& d);
// How many entries the table has: every one has a default.
size_t entryCount();

}  // namespace destinations
