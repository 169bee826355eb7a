/*
 * Wraps the installer channel in coroutines and turns its loosely typed JSON replies into checked
 * values. One process-wide flag, off at start, says whether a native side exists; canInstall,
 * download and install look at it before they touch the channel. The id that download returns is
 * what downloadStatus takes to ask about progress.
 */
#include "apk_installer/apk_installer.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "runtime/channel.h"

namespace {

// Returned by reference so that the test hook can write the same flag nativeSide reads.
bool& native() {
  static bool on = false;
  return on;
}

int64_t integerOf(const nlohmann::json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_number()) return 0;
  // Integers skip the double path, which would lose exactness above 2^53.
  if (it->is_number_integer()) return it->get<int64_t>();
  const double v = std::trunc(it->get<double>());
  // int64_t ends near 9.22e18 and casting a double beyond it is undefined, so 1e19 gives 0. NaN
  // fails the comparison and gives 0 too, while 12.9 gives 12.
  return std::fabs(v) < 9.2e18 ? static_cast<int64_t>(v) : 0;
}

channel::PlatformError unsupported(const char* message) { return channel::PlatformError("unsupported", message); }

}  // namespace

std::optional<double> ApkDownloadStatus::fraction() const {
  if (total < 1) return std::nullopt;
  // The casts avoid integer division: 50 of 200 gives 0.25, not 0. A count past the total, 300 of
  // 200, is held at 1.0.
  return std::clamp(static_cast<double>(soFar) / static_cast<double>(total), 0.0, 1.0);
}

ApkDownloadStatus ApkDownloadStatus::fromReply(const nlohmann::json& reply) {
  ApkDownloadStatus s;
  s.status = "gone";
  if (!reply.is_object()) return s;
  if (auto it = reply.find("status"); it != reply.end() && it->is_string()) s.status = it->get<std::string>();
  s.soFar = integerOf(reply, "soFar");
  s.total = integerOf(reply, "total");
  s.reason = integerOf(reply, "reason");
  if (auto it = reply.find("path"); it != reply.end() && it->is_string()) s.path = it->get<std::string>();
  return s;
}

std::string ApkInstaller::packageFolder() {
  gchar* dir = g_build_filename(g_get_user_cache_dir(), "corvane", "apk", nullptr);
  std::string out(dir);
  g_free(dir);
  return out;
}

bool ApkInstaller::nativeSide() { return native(); }

Task<bool> ApkInstaller::canInstall() {
  if (!nativeSide()) co_return false;
  const channel::MethodChannel plugin(kChannel);
  const channel::json answer = co_await plugin.invoke("canInstall");
  // The type is tested first because get<bool> throws on other types; a null reply therefore means
  // no.
  co_return answer.is_boolean() && answer.get<bool>();
}

Task<int64_t> ApkInstaller::download(std::string url, std::string fileName, std::string title) {
  if (!nativeSide()) throw unsupported("当前平台不支持后台下载");
  const channel::MethodChannel plugin(kChannel);
  channel::json args = {{"url", std::move(url)}, {"fileName", std::move(fileName)}, {"title", std::move(title)}};
  const channel::json id = co_await plugin.invoke("download", std::move(args));
  // No fallback to 0 as in integerOf: the id identifies the download later, so even 7.0 is
  // refused.
  if (!id.is_number_integer()) throw channel::PlatformError("bad_reply", "下载没有开始");
  co_return id.get<int64_t>();
}

Task<ApkDownloadStatus> ApkInstaller::downloadStatus(int64_t id) {
  const channel::MethodChannel plugin(kChannel);
  channel::json args = {{"id", id}};
  const channel::json reply = co_await plugin.invoke("downloadStatus", std::move(args));
  co_return ApkDownloadStatus::fromReply(reply);
}

Task<void> ApkInstaller::install(std::string path) {
  if (!nativeSide()) throw unsupported("当前平台不支持应用内安装");
  const channel::MethodChannel plugin(kChannel);
  channel::json args = {{"path", std::move(path)}};
  co_await plugin.invoke("install", std::move(args));
}

#ifdef KV_TEST_HOOKS
void ApkInstaller::setNativeSideForTests(bool on) { native() = on; }
#endif
