/*
 * Fetches the list of items, runs the writes and keeps the outcome in fields that the page reads
 * after changed fires. List requests go through api_, bound to the state's cancel scope; clear,
 * export and revoke go through writes_, the client as given, so closing the page does not cancel
 * them. The coroutines hold shared_from_this() across their waits and check mounted() before they
 * change a field.
 */
#include "app/miniapp/data_state.h"

#include <nlohmann/json.hpp>

#include "runtime/num_format.h"
#include "runtime/prefs.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"

namespace miniapp_data {

namespace {

Task<std::vector<models::MiniAppDataItem>> callList(ApiClient& api) { co_return co_await api.miniAppDataList(); }
Task<int64_t> callClear(ApiClient& api, std::string appid, bool all) { co_return co_await api.miniAppClearData(appid, all); }
Task<ApiClient::Json> callExport(ApiClient& api, std::string appid) { co_return co_await api.miniAppExport(appid); }
Task<void> callRevoke(ApiClient& api, std::string appid) { co_await api.miniAppRevokeGrant(appid); }

}  // namespace

// 1023 stays in bytes, 1536 / 1024 gives 1.5 KB, and 2621440 / 1048576 gives 2.50 MB.
std::string _size(int64_t n) {
  if (n < 1024) return std::to_string(n) + " B";
  if (n < 1048576) return num_format::fixed(static_cast<double>(n) / 1024, 1) + " KB";
  return num_format::fixed(static_cast<double>(n) / 1048576, 2) + " MB";
}

std::string usageLine(const models::MiniAppDataItem& item) {
  std::string line = "云存储 " + _size(item.usage.bytes) + " / 5 MB · " + std::to_string(item.usage.storedKeys) + " 条";
  if (item.status != "online") line += " · " + item.statusLabel;
  return line;
}

std::pair<std::string, std::string> clearQuestion(const std::string& name, bool all) {
  if (all) return {"移除「" + name + "」?", "清空它的云存储、撤回全部授权,并从最近使用和我的小程序里移除。删了找不回来。"};
  return {"清空「" + name + "」的云存储?", "它存在云端的数据会全部删掉,删了找不回来。"};
}

Export exportOf(const std::string& name, const ApiClient::Json& reply) {
  Export e;
  e.text = reply.dump(2);
  // Counted as the clipboard's text counts it: UTF-16 units, not bytes.
  const auto units = static_cast<int64_t>(text::utf16Length(e.text));
  e.message = "「" + name + "」的数据已复制为 JSON(" + _size(units) + "),可以粘贴保存";
  return e;
}

DataState::DataState(ApiClient& client, prefs::Store& prefs)
    : api_(client.within(cancelScope())), writes_(client), prefs_(prefs) {}

void DataState::readPrefs() {
  tester_ = prefs_.getBool(kTesterKey).value_or(false);
  debug_ = prefs_.getBool(kDebugKey).value_or(false);
  changed.emit();
}

Task<void> DataState::load() {
  auto self = shared_from_this();
  try {
    auto got = co_await callList(api_);
    if (!mounted()) co_return;
    items_ = std::move(got);
    error_.reset();
  } catch (...) {
    if (!mounted()) co_return;
    // items_ stays as it was, so a failed reload does not take the last good list away.
    error_ = api_errors::messageOf(std::current_exception(), "加载失败");
  }
  changed.emit();
}

// Two separate tries: when the clear itself fails there is no reload; when only the reload fails,
// its message is returned, not put in error_, and the old list stays.
Task<std::optional<std::string>> DataState::clear(std::string appid, bool all) {
  auto self = shared_from_this();
  try {
    co_await callClear(writes_, appid, all);
  } catch (...) {
    co_return api_errors::messageOf(std::current_exception(), "操作失败");
  }
  // The write has gone through by now; with the page closed there is just no list left to refresh.
  if (!mounted()) co_return std::nullopt;
  try {
    auto got = co_await callList(api_);
    if (!mounted()) co_return std::nullopt;
    items_ = std::move(got);
    error_.reset();
    changed.emit();
  } catch (...) {
    co_return api_errors::messageOf(std::current_exception(), "加载失败");
  }
  co_return std::nullopt;
}

Task<std::variant<Export, std::string>> DataState::exportData(std::string appid, std::string name) {
  auto self = shared_from_this();
  try {
    const ApiClient::Json reply = co_await callExport(writes_, appid);
    // Inside the try because dump() throws on strings that are not valid UTF-8, which then ends as
    // a failure message too.
    co_return exportOf(name, reply);
  } catch (...) {
    co_return api_errors::messageOf(std::current_exception(), "导出失败");
  }
}

Task<void> DataState::revoke(std::string appid) {
  auto self = shared_from_this();
  try {
    co_await callRevoke(writes_, appid);
  } catch (...) {
    co_return;  // silent: the grant row stays
  }
  if (mounted()) co_await load();
}

void DataState::setDebug(bool on) {
  // Stored even when the page has gone; only the field and the signal depend on it.
  prefs_.setBool(kDebugKey, on);
  if (!mounted()) return;
  debug_ = on;
  changed.emit();
}

}  // namespace miniapp_data
