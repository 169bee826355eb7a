/*
 * Keeps the draft's rules. problem() and body() trim alike and both skip blank options, so the
 * texts that were checked are the ones sent.
 */
#include "app/chat/pages/pickers/poll_state.h"

#include <set>

#include "runtime/text.h"

namespace pickers {

std::optional<std::string> PollDraft::problem() const {
  if (text::trim(question).empty()) return "写一个问题";
  std::set<std::string> seen;
  size_t filled = 0;
  bool duplicate = false;
  for (const std::string& o : options) {
    const std::string t = text::trim(o);
    if (t.empty()) continue;
    ++filled;
    // {"A", " A ", ""} gives filled = 2 and a duplicate, so the message is about the repeat, not
    // the count; blanks never clash.
    if (!seen.insert(t).second) duplicate = true;
  }
  if (filled < 2) return "至少两个选项";
  if (duplicate) return "选项不能重复";
  if (quiz && (!correct || *correct >= options.size() || text::trim(options[*correct]).empty()))
    return "测验要选出正确答案";
  return std::nullopt;
}

chat::Json PollDraft::body() const {
  chat::Json sent = chat::Json::array();
  std::optional<int64_t> at;
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string t = text::trim(options[i]);
    if (t.empty()) continue;
    // Skipped blanks shift the index: {"", "A", "B"} marked at 2 sends ["A", "B"] with correct 1.
    if (correct == i) at = int64_t(sent.size());
    sent.push_back(t);
  }
  chat::Json b = chat::Json::object();
  b["question"] = text::trim(question);
  b["options"] = sent;
  b["anonymous"] = allowPublic ? anonymous : true;
  b["multiple"] = multiple && !quiz;
  b["quiz"] = quiz;
  if (quiz) {
    b["correct"] = at ? chat::Json(*at) : chat::Json();
    const std::string e = text::trim(explanation);
    if (!e.empty()) b["explanation"] = e;
  }
  return b;
}

void PollDraft::addOption() {
  if (canAdd()) options.emplace_back();
}

void PollDraft::removeOption(size_t index) {
  if (!canRemove() || index >= options.size()) return;
  options.erase(options.begin() + std::ptrdiff_t(index));
  // With the mark on 3, removing 1 moves it to 2; left alone it would name the next option.
  if (correct == index) correct.reset();
  else if (correct && *correct > index) --*correct;
}

void PollDraft::setQuiz(bool on) {
  quiz = on;
  if (on) multiple = false;
}

}  // namespace pickers
