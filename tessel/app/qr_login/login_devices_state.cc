/*
 * Keeps the account's sign-ins as raw JSON, builds display rows from them on request, and removes
 * one by its id. A successful load replaces the list and clears the error, while a failed one sets
 * the error and keeps the last good list. Loads use a client tied to the screen's cancel scope;
 * removal uses the root client, so leaving the page does not cancel it through that scope.
 */
#include "app/qr_login/login_devices_state.h"

#include <cmath>

#include "app/qr_login/qr_login.h"
#include "app/qr_login/qr_login_memory.h"
#include "app/session.h"
#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"
#include "shared/start/push_service.h"

LoginDevicesState::LoginDevicesState(ApiClient& client) : root_(client), api_(client.within(cancelScope())) {}

namespace {

int64_t truncated(const ApiClient::Json& obj, const char* key) {
  const std::optional<double> n = lenient::number(obj, key);
  // The bound keeps the cast defined, as int64_t ends near 9.22e18. A missing or larger value, or
  // NaN, gives 0, and 12.9 gives 12.
  return n && std::fabs(*n) < 9e18 ? static_cast<int64_t>(std::trunc(*n)) : 0;
}

}  // namespace

std::vector<LoginDevicesState::Row> LoginDevicesState::rows() const {
  std::vector<Row> out;
  if (!items_) return out;
  for (const Json& item : *items_) {
    Row r;
    r.id = truncated(item, "id");
    r.device = lenient::textOr(item, "device");
    r.current = lenient::flag(item, "current");
    r.desktop = lenient::textOr(item, "client") == "desktop";
    r.title = r.current ? r.device + "(这台)" : r.device;
    std::vector<std::string> parts;
    if (const std::string at = qr_login::monthDayTime(lenient::textOr(item, "last_used_at")); !at.empty())
      parts.push_back("最近使用 " + at);
    if (const std::string ip = lenient::textOr(item, "ip"); !ip.empty()) parts.push_back("IP " + ip);
    // The separator goes before each part but the first, so a single part stands alone and no
    // parts leave the detail empty.
    for (size_t i = 0; i < parts.size(); ++i) r.detail += (i ? " · " : "") + parts[i];
    out.push_back(std::move(r));
  }
  return out;
}

std::string LoginDevicesState::idleNote() const {
  return idleDays_ > 0 ? std::to_string(idleDays_) + " 天没用过的会自动失效,要再用就重新扫码。" : "";
}

std::string LoginDevicesState::askText(const Row& r) {
  return r.current ? "这就是你现在用的这台。移除后这里马上退出登录,也不能再一键登录。"
                   : "那台设备会马上退出登录,也不能再一键登录。要再用,重新扫码登录。";
}

Task<void> LoginDevicesState::load() {
  auto self = shared_from_this();
  try {
    Task<Json> call = api_.loginDevices();
    const Json reply = co_await std::move(call);
    if (!mounted()) co_return;
    std::vector<Json> items;
    for (const Json& item : lenient::list(reply, "items"))
      if (item.is_object()) items.push_back(item);
    // The list is moved in whole, so loaded() never sees a half-built one. An empty list still
    // counts as loaded, which is how the page tells "no devices" from "not yet known".
    items_ = std::move(items);
    idleDays_ = truncated(reply, "idle_days");
    error_.reset();
  } catch (const Cancelled&) {
    // Cancelled means the screen is going away, so neither an error nor a change is reported.
    co_return;
  } catch (...) {
    if (!mounted()) co_return;
    error_ = api_errors::messageOf(std::current_exception(), api_errors::kOther);
  }
  changed.emit();
}

namespace {

Task<void> removeOn(ApiClient& client, int64_t id) {
  Task<ApiClient::Json> call = client.removeLoginDevice(id);
  co_await std::move(call);
}

}  // namespace

Task<LoginDevicesState::Removed> LoginDevicesState::remove(Row row) {
  auto self = shared_from_this();
  try {
    Task<void> call = removeOn(root_, row.id);
    co_await std::move(call);
  } catch (...) {
    if (mounted()) snack.emit(api_errors::messageOf(std::current_exception(), api_errors::kOther));
    co_return Removed::failed;
  }
  if (!mounted()) co_return Removed::failed;
  if (row.current) {
    // The settings sign-out's road: nothing of this sign-in stays on the device.
    QrLoginMemory::clear();
    detach(PushService::onLogout());
    // The session is cleared before the tick is bumped, so whoever reacts to the tick finds the
    // session already gone.
    Task<void> clearing = root_.clearSession();
    co_await std::move(clearing);
    session::bumpAuthTick();
    co_return Removed::signedOut;
  }
  Task<void> reload = load();
  // A reload that fails still returns reloaded, because load() puts the failure in error_ and does
  // not throw it.
  co_await std::move(reload);
  co_return Removed::reloaded;
}
