/*
 * Holds what the home shows and runs the app-wide services behind it, without drawing anything.
 * start() hooks the services up once, in a fixed order; from then on they report through callbacks
 * that turn into signals for the page. Tab choice, address and place name are stored first and
 * announced afterwards, so that a listener reads the new values. syncChat follows the sign-in
 * state, and dispose() unmounts and undoes the connections, after which late callbacks that ask
 * mounted() stay quiet.
 */
#include "app/home_state.h"

#include <algorithm>

#include "app/app_main.h"
#include "app/chat/chat_tab_badges.h"
#include "app/session.h"
#include "app/video/video_tab_flags.h"
#include "shared/client/api_client.h"
#include "shared/kit/app_slots.h"
#include "shared/models/json_keys.h"
#include "shared/start/analytics.h"
#include "shared/start/remote_copy.h"

namespace {

// Indexed by id in tab(), so a row's place must equal its id.
const HomeTab kTabs[] = {
    {0, "nav.home", "首页", "storefront", "storefront"},
    {1, "nav.video", "视频", "smart_display", "smart_display"},
    {2, "nav.chat", "聊天", "chat_bubble_outline", "chat_bubble"},
    {3, "nav.me", "我的", "person_outline", "person"},
};

// Calls an entry of the table when an area has filled it.
template <class F, class... A>
void call(const F& f, A&&... args) {
  if (f) f(std::forward<A>(args)...);
}

}  // namespace

HomeState::HomeState(ApiClient& client, Destinations::Home& hooks) : client_(client), hooks_(hooks) {}

// Covers a state whose page never called dispose(); after an earlier dispose() this returns at
// once.
HomeState::~HomeState() { dispose(); }

// Ids out of range are pulled to the nearest row: -1 gives tab 0, 9 gives tab 3.
const HomeTab& HomeState::tab(int id) { return kTabs[std::clamp(id, 0, 3)]; }

std::string HomeState::labelOf(int id) { return RemoteCopy::text(tab(id).copyKey, tab(id).label); }

// A missing or mistyped message or can_appeal falls back to a default: can_appeal sent as the
// string "true" is not a boolean, so the action is to view, not to appeal.
SanctionNotice HomeState::sanctionNotice(const Json& notice) {
  SanctionNotice out;
  auto message = notice.find("message");
  out.text = message != notice.end() && message->is_string() ? message->get<std::string>() : "你被平台限制了";
  auto appeal = notice.find("can_appeal");
  out.action = appeal != notice.end() && appeal->is_boolean() && appeal->get<bool>() ? "申诉" : "查看";
  auto id = notice.find("sanction_id");
  if (id != notice.end()) out.sanctionId = json_keys::truncatedOf(*id);
  return out;
}

// ---------------------------------------------------------------- tabs

int HomeState::selectedPosition() const {
  const std::vector<int> shown = app_main::homeTabsShown();
  auto it = std::find(shown.begin(), shown.end(), current_);
  return it == shown.end() ? 0 : static_cast<int>(it - shown.begin());
}

// Maps a position among the shown tabs to an id: with 0, 2 and 3 shown, position 1 selects tab 2
// and position 3 is ignored.
void HomeState::select(int position) {
  const std::vector<int> shown = app_main::homeTabsShown();
  if (position < 0 || position >= static_cast<int>(shown.size())) return;
  current_ = shown[static_cast<size_t>(position)];
  visited_.insert(current_);
  changed.emit();
}

// The flag counts only while the video tab is current, so a flag left on cannot darken another
// tab.
bool HomeState::immersive() const { return current_ == 1 && video_tab::videoImmersive().value(); }

int64_t HomeState::chatBadge() const {
  return chat_tab::chatUnreadBadge().value() + chat_tab::chatExtraBadge().value();
}

void HomeState::onCopy() {
  const std::vector<int> shown = app_main::homeTabsShown();
  // The open tab may just have been hidden. Tab 0 is the fallback and is in visited_ from the
  // beginning, so it needs no insert here.
  if (std::find(shown.begin(), shown.end(), current_) == shown.end()) current_ = 0;
  changed.emit();
}

// ---------------------------------------------------------------- the address chip

std::string HomeState::chipText() const {
  // A chosen address wins over a failed location, which wins over the place name.
  if (address_) return address_->address;
  if (locationFailed_) return "定位失败,点这里选地址";
  return here_.empty() ? "当前位置" : here_;
}

void HomeState::setDeliveryAddress(models::Address a) {
  address_ = std::move(a);
  addressChanged.emit();
  changed.emit();
}

void HomeState::placeName(std::string name, bool failed) {
  // A repeat changes nothing and stays silent, which spares a redraw each time the feed reports
  // the same place.
  if (name == here_ && failed == locationFailed_) return;
  here_ = std::move(name);
  locationFailed_ = failed;
  changed.emit();
}

void HomeState::useCurrentLocation() {
  // here_ and locationFailed_ are kept, so the chip falls back to the last reported place at once.
  address_.reset();
  addressChanged.emit();
  changed.emit();
}

// ---------------------------------------------------------------- life

void HomeState::start() {
  // A second call would register the listeners and services twice.
  if (started_ || !mounted()) return;
  started_ = true;
  // 1. Analytics first: its reset is the session-cleared hook the chat store chains behind.
  Analytics::instance().init(client_);
  // 2. The update check runs after the page's first frame.
  // 3. Badges and the immersive flag.
  auto redraw = [this] { changed.emit(); };
  badgeUnread_ = chat_tab::chatUnreadBadge().listen(redraw);
  badgeExtra_ = chat_tab::chatExtraBadge().listen(redraw);
  immersive_ = video_tab::videoImmersive().listen(redraw);
  // 4. Server texts and hidden tabs.
  copy_ = RemoteCopy::changed().listen([this] { onCopy(); });
  // 5. The slot above the navigation, then the music mini bar in it.
  slot_ = app_slots::kvAboveNavSlot().listen([this] { aboveNavChanged.emit(); });
  if (hooks_.musicMiniBar) app_slots::kvAboveNavSlot().set(hooks_.musicMiniBar());
  // 6. Music notices, the player's settings.
  call(hooks_.musicStart, owner(), [this](const std::string& text) {
    if (mounted()) snack.emit(text);
  });
  // 7. App-link handlers.
  call(hooks_.registerMusicLinks);
  call(hooks_.registerForumLinks);
  // 8. Relative picture paths of chat avatars.
  call(hooks_.setAvatarResolver, [&client = client_](const std::string& path) { return client.resolveUrl(path); });
  // 9. Chat's clean-up behind the session-cleared hook.
  call(hooks_.chatInstallSessionHook);
  // 10. The sign-in state, now and on every change.
  syncChat();
  authTick_ = session::authTick().listen([this] { syncChat(); });
  // 11, 12. Chat's messages and sanction notices.
  if (hooks_.chatToasts) toasts_ = hooks_.chatToasts([this](const std::string& text) {
      if (mounted()) snack.emit(text);
    });
  if (hooks_.chatSanctions) sanctions_ = hooks_.chatSanctions([this](const Json& notice) {
      if (mounted()) sanction.emit(sanctionNotice(notice));
    });
  // 13. Calls.
  if (hooks_.callAttach)
    call_ = hooks_.callAttach(owner(), [this] { presentCall.emit(); }, [this] { callChanged.emit(); });
  // 14. QR login of other devices, and this device signed out from the phone.
  call(hooks_.qrWatcherStart, owner(), client_, [this](const Json& request) { presentQrConfirm.emit(request); },
       [this] {
         // The tick is raised whether or not the home is still mounted; only the on-screen part
         // depends on that.
         session::bumpAuthTick();
         if (mounted()) signedOutRemotely.emit();
       });
  // 15. Shares from the operating system.
  if (hooks_.shareWatch) share_ = hooks_.shareWatch([this] { sharePending.emit(); });
  call(hooks_.shareInit);
}

void HomeState::syncChat() {
  if (!client_.signedIn()) {
    call(hooks_.chatStop);
    call(hooks_.videoNotifyStop);
    call(hooks_.chatExtrasStop);
    call(hooks_.videoUploadsClear);
    call(hooks_.musicUploadsClear);
    call(hooks_.musicClearQueue);
  } else {
    call(hooks_.chatStart, client_);
    call(hooks_.videoNotifyStart);
    call(hooks_.qrWatcherCheck);
  }
  // Runs in both cases; signed out, it follows the chatExtrasStop above, so the extras are stopped
  // and then started again.
  call(hooks_.chatExtrasStart, client_);
}

void HomeState::dispose() {
  if (!mounted()) return;
  // Before the disconnects, so that a callback fired during the clean-up finds mounted() false.
  unmount();
  if (!started_) return;
  copy_.disconnect();
  slot_.disconnect();
  call(hooks_.musicNoticeClear, owner());
  badgeUnread_.disconnect();
  badgeExtra_.disconnect();
  immersive_.disconnect();
  authTick_.disconnect();
  toasts_.disconnect();
  sanctions_.disconnect();
  call_.disconnect();
  call(hooks_.callDetach, owner());
  call(hooks_.qrWatcherStop, owner());
  share_.disconnect();
}
