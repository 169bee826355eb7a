/*
 * Keeps the page's picture of the server's export job and turns it into display text. A load
 * replaces the whole status and, while the job is "running", arms a one-shot timer for the next
 * load; an "export" user event also causes a load. Starting a job merges the reply into the known
 * status and arms the same timer. The coroutines hold a reference to the state while they wait and
 * check mounted() afterwards, because the page may have closed in between.
 */
#include "app/chat/pages/settings/export_state.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "runtime/num_format.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_errors.h"
#include "shared/models/chat_lenient.h"
#include "shared/models/iso_time.h"

namespace export_page {

namespace lenient = chat::lenient;

namespace {

constexpr auto kPoll = std::chrono::seconds(2);

// Throws instead of returning null, so a missing connection reaches the same catch blocks as a
// failed request: _load() turns it into the error, _start() into a snackbar.
std::shared_ptr<chat::ChatApi> apiOf() {
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) throw ApiException(0, "聊天还没连上");
  return api;
}

bool webLink(const std::string& url) { return url.starts_with("https://") || url.starts_with("http://"); }

}  // namespace

// The listener captures a bare `this`, so the connection must be cut before the object goes;
// close() does that.
ExportState::ExportState() {
  events_ = chat::ChatStore::instance().userEvents.listen([this](const user_events::UserEvent& e) {
    if (e.type == "export" && mounted()) detach(_load());
  });
}

ExportState::~ExportState() { close(); }

// Runs from the page's destructor and again from this class's own, so each step has to bear a
// second call.
void ExportState::close() {
  poll_.cancel();
  events_.disconnect();
  unmount();
}

// Keeps at most one timer pending. The weak pointer lets the state go while a poll is waiting, and
// the polling continues only because _load() arms again.
void ExportState::arm() {
  poll_.cancel();
  if (!mounted()) return;
  std::weak_ptr<ScreenState> weak = shared_from_this();
  poll_ = timer::after(kPoll, [weak] {
    if (auto self = std::static_pointer_cast<ExportState>(weak.lock())) detach(self->_load());
  });
}

Task<void> ExportState::_load() {
  auto self = shared_from_this();
  std::optional<std::string> failed;
  try {
    std::shared_ptr<chat::ChatApi> api = apiOf();
    Task<Json> call = api->exportStatus();
    Json reply = co_await call;
    if (!mounted()) co_return;
    status = std::move(reply);
    error.reset();
    poll_.cancel();
    // Any other state ends the polling; a new start or an "export" event gets loads going again.
    if (state() == "running") arm();
  } catch (const std::exception&) {
    failed = api_errors::messageOf(std::current_exception());
  }
  if (!mounted()) co_return;
  // A failed load stops the poll but leaves the old status in place for the page to show.
  if (failed) {
    error = failed;
    poll_.cancel();
  }
  changed.emit();
}

Task<void> ExportState::_start() {
  auto self = shared_from_this();
  starting = true;
  changed.emit();
  try {
    std::shared_ptr<chat::ChatApi> api = apiOf();
    Task<Json> call = api->startExport();
    const Json reply = co_await call;
    if (mounted()) {
      // The reply is laid over the known status key by key. With {"state":"failed","last":{…}}
      // known and {"state":"running"} returned, the state changes and "last" is kept.
      Json merged = status && status->is_object() ? *status : Json::object();
      if (reply.is_object())
        for (const auto& [key, value] : reply.items()) merged[key] = value;
      status = std::move(merged);
      changed.emit();
    }
    arm();
  } catch (const std::exception&) {
    if (mounted() && message) message(api_errors::messageOf(std::current_exception()));
  }
  if (!mounted()) co_return;
  starting = false;
  changed.emit();
}

Task<bool> ExportState::_download(std::string url) {
  // Read from the store directly, not through apiOf(), so a missing connection gives false and no
  // exception.
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api || url.empty()) co_return false;
  const std::string absolute = api->client().resolveUrl(url);
  // The link works for this account alone: it leaves only to the browser, without the token.
  if (!webLink(absolute)) co_return false;
  try {
    co_return co_await url_launcher::openLink(absolute);
  } catch (const std::exception&) {
    co_return false;  // no browser here; the link is not repeated anywhere
  }
}

std::string ExportState::state() const { return status ? lenient::_str(lenient::at(*status, "state")) : ""; }

bool ExportState::hasLast() const { return status && lenient::at(*status, "last").is_object(); }

// None when there is no last export, when "next_at" is not text or cannot be parsed, and when its
// time has already come.
std::optional<kv_clock::WallTime> ExportState::coolDownUntil() const {
  if (!hasLast()) return std::nullopt;
  const Json& next = lenient::at(lenient::at(*status, "last"), "next_at");
  if (!next.is_string()) return std::nullopt;
  const auto t = iso_time::parse(next.get<std::string>());
  if (!t || *t <= kv_clock::now()) return std::nullopt;
  return t;
}

std::string _size(int64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (bytes < 1048576) return num_format::fixed(b / 1024, 0) + " KB";
  if (bytes >= 1073741824) return num_format::fixed(b / 1024 / 1024 / 1024, 2) + " GB";
  return num_format::fixed(b / 1024 / 1024, 1) + " MB";
}

std::string runningText(const Json& status) {
  const Json& progress = lenient::at(status, "progress");
  return "正在打包:" + (progress.is_null() ? std::string() : lenient::_str(progress)) + "。可以先离开这一页,做好了会通知你。";
}

std::string coolDownNote(kv_clock::WallTime t) {
  const iso_time::Local l = iso_time::local(t);
  // The longest text, with two-digit month and day, takes 41 bytes in UTF-8 plus the terminator.
  char out[64];
  std::snprintf(out, sizeof out, "%d 月 %d 日 %02d:%02d 之后可以再导出", l.month, l.day, l.hour, l.minute);
  return out;
}

// Submissions are named only when there are some; the other counts show even at zero. A size of
// 1572864 with 3 chats, 120 messages, 5 files and no videos gives "1.5 MB · 3 个会话 · 120 条消息 · 5
// 个文件".
std::string lastSubtitle(const Json& last) {
  std::vector<std::string> parts{_size(lenient::_int(lenient::at(last, "size")))};
  const Json& summary = lenient::at(last, "summary");
  if (summary.is_object()) {
    auto count = [&](const char* key) { return std::to_string(lenient::_int(lenient::at(summary, key))); };
    // Built by appending: GCC 12 warns falsely on a moved sum in a release build.
    parts.push_back(count("chats").append(" 个会话"));
    parts.push_back(count("messages").append(" 条消息"));
    parts.push_back(count("media").append(" 个文件"));
    if (lenient::_int(lenient::at(summary, "videos")) != 0) parts.push_back(count("videos").append(" 个投稿"));
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

}  // namespace export_page
