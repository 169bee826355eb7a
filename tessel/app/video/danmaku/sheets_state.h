// The danmaku sheets' input rules without their widgets: the sender's text, choices and
// send, the report's reason, note and submit, the settings sliders (live while dragged,
// saved on release), block words and "恢复默认", and the rows of a comment's actions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/danmaku/settings.h"
#include "runtime/task.h"

namespace video {

class DanmakuController;
class KvVideoController;

namespace sheets {

inline constexpr size_t kMaxCommentChars = 100;
inline constexpr size_t kMaxWordChars = 20;
inline constexpr size_t kMaxNoteChars = 200;
inline constexpr size_t kMinOtherNote = 5;

inline constexpr std::array<int64_t, 8> kPalette = {0xFFFFFF, 0xFE0302, 0xFF7204, 0xFFD302,
                                                    0x00CD00, 0x00A2FF, 0xCC0273, 0x89D5FF};
struct Labelled {
  int64_t value;
  const char* label;
};
inline constexpr std::array<Labelled, 3> kModes = {{{1, "滚动"}, {5, "顶部"}, {4, "底部"}}};
inline constexpr std::array<Labelled, 2> kSizes = {{{18, "小"}, {25, "标准"}}};
struct Reason {
  const char* code;
  const char* label;
};
inline constexpr std::array<Reason, 10> kReasons = {{{"C101", "骚扰、辱骂"},
                                                     {"C102", "垃圾广告、引流"},
                                                     {"C103", "诈骗"},
                                                     {"C104", "色情、低俗"},
                                                     {"C105", "暴力、血腥"},
                                                     {"C106", "违法违规"},
                                                     {"C107", "侵犯隐私"},
                                                     {"C108", "冒充他人或官方"},
                                                     {"C109", "未成年人不宜"},
                                                     {"X999", "其他"}}};

// Each of the eight line-break characters as one space: a comment is one line.
std::string flattenLineBreaks(const std::string& text);

struct Choice {
  int64_t color = 0xFFFFFF, mode = 1, size = 25;
  bool operator==(const Choice&) const = default;
};
// What the last successful send chose; each new sender starts with it. For the app run.
Choice& lastChoice();

// The sender sheet's state.
struct SenderForm {
  std::string text;
  Choice choice = lastChoice();
  bool sending = false;
  std::optional<std::string> error;

  bool canSend() const;
};
// Sends; true when it went out (the sheet then closes). A refusal or a failure sets the
// form's `error` and keeps its text.
Task<bool> send(std::shared_ptr<SenderForm> form, std::shared_ptr<KvVideoController> video);
// Where a comment sent at `positionMs` goes: never into the last second of the part.
int64_t sendTimeMs(int64_t positionMs, int64_t partMs);

// The report sheet's state.
struct ReportForm {
  std::optional<std::string> reason;
  std::string note;
  bool sending = false;
  std::optional<std::string> error;

  bool canSend() const { return reason && !sending; }
  std::string noteHint() const;
};
Task<bool> send(std::shared_ptr<ReportForm> form, std::shared_ptr<DanmakuController> danmaku, Danmaku comment);

// One row of a comment's actions sheet.
struct ActionRow {
  std::string choice, label, subtitle;
  bool red = false;
};
std::vector<ActionRow> actionRows(const Danmaku& comment, bool isOwner);

// The three sliders of the settings sheet.
enum class Slider { opacity, fontScale, speed };
struct SliderSpec {
  const char* label;
  double min, max;
  int steps;
};
SliderSpec sliderSpec(Slider s);
double sliderValue(const DanmakuSettings& s, Slider which);
std::string sliderText(Slider s, double value);
// While dragged the picture follows (`done` false: not saved); the value at release is saved.
Task<void> slide(Slider which, double value, bool done);
// The defaults, keeping both block lists.
Task<void> restoreDefaults();

// Adds the trimmed word: nothing for an empty one; else whether it went in (the field is
// cleared) or the toast that says why not.
struct WordResult {
  bool added = false;
  std::optional<std::string> toast{};
};
Task<WordResult> addWord(std::shared_ptr<DanmakuController> danmaku, std::string word);

}  // namespace sheets
}  // namespace video
