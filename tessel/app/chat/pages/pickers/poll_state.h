// The poll composer's draft: the problem that keeps "发送" off, and the body it sends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"

namespace pickers {

class PollDraft {
 public:
  static constexpr size_t kMinOptions = 2, kMaxOptions = 10;
  explicit PollDraft(bool allowPublic) : allowPublic(allowPublic) {}

  std::string question;
  std::vector<std::string> options{"", ""};
  bool anonymous = true;
  bool multiple = false;
  bool quiz = false;
  std::optional<size_t> correct;  // the marked option field
  std::string explanation;
  const bool allowPublic;

  // The first failed rule's text; none when the poll can be sent. A mark on a blank
  // option counts as no mark, so a sent "correct" always points into "options".
  std::optional<std::string> problem() const;
  // The body in key order; only meant for a draft without a problem.
  chat::Json body() const;

  bool canAdd() const { return options.size() < kMaxOptions; }
  bool canRemove() const { return options.size() > kMinOptions; }
  void addOption();
  // The mark stays on its option: cleared with it, moved up when it stood after it.
  void removeOption(size_t index);
  // On: quiz, and no multiple answers; off: only quiz goes.
  void setQuiz(bool on);
};

}  // namespace pickers
