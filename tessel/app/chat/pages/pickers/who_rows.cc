/*
 * Converts replies about reactions, reads and votes into rows of a person and a text, and works
 * out the limits for a scheduled send. The three row builders do their reading inside
 * api_shape::parsed, so errors thrown on a bad field pass through one place.
 */
#include "app/chat/pages/pickers/who_rows.h"

#include <chrono>
#include <ctime>

#include "shared/client/api_shape.h"

namespace pickers {

namespace {

std::tm localOf(chat::WallTime t) {
  const std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  return tm;
}

std::string two(int n) {
  std::string out = n < 10 ? "0" : "";
  out += std::to_string(n);
  return out;
}

// A value that is neither a string nor null is shown as its JSON text, so the number 5 gives "5".
std::string textOf(const chat::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

}  // namespace

std::string _shortTime(std::optional<chat::WallTime> time) {
  if (!time) return "";
  const std::tm t = localOf(*time), now = localOf(kv_clock::now());
  const std::string hm = two(t.tm_hour) + ":" + two(t.tm_min);
  // Year, month and day are all compared, so the same date a year ago still gets its date. 5
  // March, 09:07, seen on another day gives "3/5 09:07".
  if (t.tm_year == now.tm_year && t.tm_mon == now.tm_mon && t.tm_mday == now.tm_mday) return hm;
  return std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + " " + hm;
}

// The rows are read in the call that fetched them: a bad field fails it as a bad reply.
std::vector<PersonRow> reactorRows(const std::vector<chat::Json>& items) {
  return api_shape::parsed([&] {
    std::vector<PersonRow> rows;
    for (const chat::Json& it : items)
      rows.push_back({chat::ChatUser::fromJson(chat::lenient::at(it, "user")), textOf(chat::lenient::at(it, "emoji"))});
    return rows;
  });
}

std::vector<PersonRow> readerRows(const std::vector<chat::Json>& items) {
  return api_shape::parsed([&] {
    std::vector<PersonRow> rows;
    for (const chat::Json& it : items)
      rows.push_back({chat::ChatUser::fromJson(chat::lenient::at(it, "user")),
                      _shortTime(chat::lenient::_time(chat::lenient::at(it, "read_at")))});
    return rows;
  });
}

std::vector<PersonRow> voterRows(const chat::Json& reply, const chat::ChatMessage& message) {
  const auto listAt = [](const chat::Json& obj, const char* key) -> const chat::Json& {
    const chat::Json& v = chat::lenient::at(obj, key);
    // The throw matters: a missing list would otherwise look like a poll without votes. The lambda
    // is called only inside parsed() below.
    if (!v.is_array()) throw FormatError(std::string("`") + key + "` is not a list");
    return v;
  };
  return api_shape::parsed([&] {
    std::vector<PersonRow> rows;
    const std::vector<chat::PollOption> none;
    const std::vector<chat::PollOption>& options = message.poll ? message.poll->options : none;
    for (const chat::Json& entry : listAt(reply, "options")) {
      const int64_t index = chat::lenient::_int(chat::lenient::at(entry, "index"));
      // The range is checked on the signed value first, since a negative index cast to size_t
      // would become huge. Without a poll in the message `options` is empty and every text is "".
      const std::string text = index >= 0 && index < int64_t(options.size()) ? options[size_t(index)].text : "";
      for (const chat::Json& voter : listAt(entry, "voters")) rows.push_back({chat::ChatUser::fromJson(voter), text});
    }
    return rows;
  });
}

ScheduleWindow scheduleWindow(chat::WallTime opening) {
  // 31536000 s is 365 days and 600 s is ten minutes.
  return {opening, opening + std::chrono::seconds(31536000), opening + std::chrono::seconds(600)};
}

std::optional<chat::WallTime> scheduleAccepts(const ScheduleWindow& w, chat::WallTime chosen) {
  // Opened at 10:00:20, the limit is 10:01:10: 10:01:00 is refused and 10:02:00 is taken. The
  // upper end, w.last, is not checked here.
  if (chosen < w.opening + std::chrono::seconds(50)) return std::nullopt;
  return chosen;
}

}  // namespace pickers
