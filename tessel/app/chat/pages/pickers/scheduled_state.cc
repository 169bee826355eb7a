/*
 * Turns scheduled items into row texts, and fetches, sends or deletes them. Both coroutines hold a
 * shared_ptr to the state across their waits and check mounted() afterwards, so an answer that
 * comes after the page has closed changes nothing here.
 */
#include "app/chat/pages/pickers/scheduled_state.h"

#include <chrono>
#include <ctime>
#include <map>
#include <memory>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "shared/client/api_errors.h"

namespace scheduled_page {

namespace lenient = chat::lenient;

// The message's text wins; otherwise the kind's label stands in brackets, so "photo" gives "[图片]".
// A kind without a label is shown as it is, and a missing one gives "[text]".
std::string titleOf(const chat::Json& item) {
  static const std::map<std::string, std::string> kLabels{
      {"photo", "图片"}, {"video", "视频"},    {"file", "文件"},    {"voice", "语音"}, {"video_note", "视频消息"},
      {"sticker", "贴纸"}, {"gif", "GIF"},     {"location", "位置"}, {"contact", "名片"}, {"poll", "投票"},
      {"dice", "骰子"},  {"call", "通话"},     {"card", "分享"}};
  const chat::Json payload = lenient::_map(lenient::at(item, "payload"));
  const std::string text = lenient::_str(lenient::at(payload, "text"));
  if (!text.empty()) return text;
  const chat::Json& kindValue = lenient::at(payload, "kind");
  const std::string kind = kindValue.is_null() ? "text" : lenient::_str(kindValue);
  auto it = kLabels.find(kind);
  return "[" + (it == kLabels.end() ? kind : it->second) + "]";
}

// Gives "" for a missing or unreadable time. tm_mon counts from 0, so March is 2 and needs the +
// 1.
std::string subtitleOf(const chat::Json& item) {
  const std::optional<chat::WallTime> at = lenient::_time(lenient::at(item, "send_at"));
  if (!at) return "";
  const std::time_t s = std::chrono::system_clock::to_time_t(*at);
  std::tm tm{};
  localtime_r(&s, &tm);
  return std::to_string(tm.tm_mon + 1) + "月" + std::to_string(tm.tm_mday) + "日 " + format::hm(*at) + " 发出";
}

Task<void> ScheduledState::load() {
  auto self = shared_from_this();
  std::optional<std::string> failed;
  try {
    std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
    // Thrown inside the try, so a missing connection ends up in `error` like a failed request.
    if (!api) throw ApiException(0, "聊天还没连上");
    Task<std::vector<chat::Json>> call = api->scheduled(chatId);
    std::vector<chat::Json> list = co_await call;
    if (!mounted()) co_return;
    items = std::move(list);
  } catch (const std::exception&) {
    failed = api_errors::messageOf(std::current_exception());
  }
  if (!mounted()) co_return;
  if (failed) error = failed;
  changed.emit();
}

Task<void> ScheduledState::act(int64_t scheduledId, std::string action) {
  auto self = shared_from_this();
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) co_return;
  try {
    // Anything other than "now" takes the delete branch.
    Task<void> call = action == "now" ? api->sendScheduledNow(chatId, scheduledId) : api->unschedule(chatId, scheduledId);
    co_await call;
  } catch (const std::exception&) {
    if (mounted() && message) message(api_errors::messageOf(std::current_exception()));
    co_return;
  }
  if (!mounted()) co_return;
  // The list is not edited locally; the row goes when the reloaded list no longer has it.
  Task<void> reload = load();
  co_await reload;
}

}  // namespace scheduled_page
