// The texts and shares of a post's poll: time left, each bar's share and percent, the
// footer and a bar's accessibility label. GTK-free.
#pragma once

#include <cstdint>
#include <string>

#include "app/forum/models.h"

namespace models {

// "已结束", "还有 2 天", "还有 1 小时", "还有 59 分钟", or "" without an end time.
std::string fPollLeft(const forum::FPoll& poll);

}  // namespace models

namespace forum {

// votes ÷ total for a total of at least 1 and an index within the options, else 0.
double fPollShare(const FPoll& poll, size_t index);
// The share in whole percent, halves away from zero.
int64_t fPollPercent(const FPoll& poll, size_t index);
// The footer line: voters, a dot, time left, or the hint when neither is known.
struct FPollFooter {
  std::string voters;  // "12 人投票" or ""
  bool dot = false;
  std::string left;
  std::string hint;  // "投票后才能看到结果" or ""
};
FPollFooter fPollFooter(const FPoll& poll);
// "选项,33%" and ",我投的" for the viewer's option.
std::string fPollBarLabel(const FPoll& poll, size_t index);

}  // namespace forum
