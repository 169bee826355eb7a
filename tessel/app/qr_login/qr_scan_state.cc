/*
 * Takes one scanned text from trimming to its outcome: a login code first, then a card, and plain
 * content for what is left. busy_ is the lock for the whole run, set before the first await and
 * cleared only if the page still stands at the end. What the user sees goes through host_, and
 * mounted() is asked again after waits because the page may have gone meanwhile.
 */
#include "app/qr_login/qr_scan_state.h"

#include "app/qr_login/qr_login.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/client/link_paths.h"
#include "shared/models/chat_lenient.h"
#include "shared/models/lenient.h"

QrScanState::QrScanState(ApiClient& client, Host host)
    : root_(client), host_(std::move(host)) {}

namespace {

Task<ApiClient::Json> scan(ApiClient& client, std::string sid) {
  Task<ApiClient::Json> call = client.scanQrLogin(std::move(sid));
  co_return co_await std::move(call);
}

}  // namespace

Task<void> QrScanState::onCode(std::string raw) {
  // Keeps this state alive while the coroutine is suspended, even if the page drops its own share.
  auto self = shared_from_this();
  const std::string code = text::trim(raw);
  if (code.empty() || busy_) co_return;
  busy_ = true;
  changed.emit();
  if (const std::optional<std::string> sid = qr_login::loginSidOf(code)) {
    std::optional<std::string> failure;
    try {
      Task<Json> call = scan(root_, *sid);
      Json reply = co_await std::move(call);
      if (!mounted()) co_return;
      host_.confirm(std::move(reply));
      co_return;  // the page is replaced: busy stays
    } catch (const Cancelled&) {
      // Must come before the catch-all, which would turn a cancelled scan into an error dialog.
      throw;
    } catch (...) {
      // Any failure, the confirmation page's own included: scanning goes on.
      failure = api_errors::messageOf(std::current_exception());
    }
    // The dialog waits until here because C++ forbids co_await inside a catch handler.
    if (mounted()) {
      Task<void> shown = host_.cannot("登录不了", *failure);
      co_await std::move(shown);
    }
  } else if (const std::optional<links::CardRef> card = links::cardRefOf(code)) {
    Task<bool> opening = openCard(card->publicId, card->username);
    // True means the page was replaced or has gone, so busy_ stays set and no further code is
    // taken.
    if (co_await std::move(opening)) co_return;
  } else {
    Task<void> sheet = host_.content(code);
    co_await std::move(sheet);
  }
  if (!mounted()) co_return;
  busy_ = false;
  changed.emit();
}

// Answers true even when unmounted: in both cases this page has finished scanning.
bool QrScanState::showProfile(int64_t userId) {
  if (mounted()) host_.profile(userId);
  return true;
}

Task<bool> QrScanState::openCard(std::optional<std::string> publicId, std::optional<std::string> username) {
  auto self = shared_from_this();
  std::optional<std::string> failure;
  try {
    Task<Json> resolving = host_.resolveCard(root_.within(cancelScope()), std::move(publicId), username.value_or(""));
    const Json reply = co_await std::move(resolving);
    if (lenient::textOr(reply, "type") == "user")
      co_return showProfile(chat::lenient::_int(lenient::at(lenient::map(reply, "user"), "id")));
    if (!mounted()) co_return true;
    Task<void> opening = host_.publicChat(lenient::map(reply, "chat"));
    co_await std::move(opening);
    // The page is still below the chat, so false lets onCode release busy_ and scanning resumes.
    co_return false;
  } catch (const Cancelled&) {
    co_return true;
  } catch (...) {
    failure = api_errors::messageOf(std::current_exception());
  }
  if (mounted()) {
    Task<void> shown = host_.cannot("打不开这张名片", *failure);
    co_await std::move(shown);
  }
  co_return false;
}
