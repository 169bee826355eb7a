/*
 * Works out what a poll says about itself: the time left, each option's share and percent, the
 * footer parts and the label read out for a bar.
 */
#include "app/forum/poll_text.h"

#include <chrono>
#include <cmath>

#include "runtime/kv_clock.h"

namespace models {

std::string fPollLeft(const forum::FPoll& poll) {
  if (poll.closed) return "已结束";
  if (!poll.endsAt) return "";
  const auto d = *poll.endsAt - kv_clock::now();
  // Whole units are cut, not rounded: 119 minutes left reads as 1 hour and 47 hours as 1 day.
  // Under one minute already counts as ended.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count();
  if (d.count() < 0 || minutes < 1) return "已结束";
  if (minutes >= 24 * 60) return "还有 " + std::to_string(minutes / (24 * 60)) + " 天";
  if (minutes >= 60) return "还有 " + std::to_string(minutes / 60) + " 小时";
  return "还有 " + std::to_string(minutes) + " 分钟";
}

}  // namespace models

namespace forum {

double fPollShare(const FPoll& poll, size_t index) {
  const int64_t total = poll.total.value_or(0);
  if (total < 1 || index >= poll.options.size()) return 0;
  return static_cast<double>(poll.options[index].votes.value_or(0)) / static_cast<double>(total);
}

int64_t fPollPercent(const FPoll& poll, size_t index) {
  // A share of 1 in 8 is 12.5 and gives 13. Options are rounded one by one, so three equal shares
  // show 33 each and add up to 99.
  return static_cast<int64_t>(std::round(fPollShare(poll, index) * 100));
}

FPollFooter fPollFooter(const FPoll& poll) {
  FPollFooter f;
  f.left = models::fPollLeft(poll);
  if (poll.total) f.voters = std::to_string(*poll.total) + " 人投票";
  f.dot = poll.total && !f.left.empty();
  if (!poll.total && f.left.empty()) f.hint = "投票后才能看到结果";
  return f;
}

std::string fPollBarLabel(const FPoll& poll, size_t index) {
  const std::string text = index < poll.options.size() ? poll.options[index].text : "";
  std::string out = text + "," + std::to_string(fPollPercent(poll, index)) + "%";
  if (poll.voted && *poll.voted == static_cast<int64_t>(index)) out += ",我投的";
  return out;
}

}  // namespace forum
