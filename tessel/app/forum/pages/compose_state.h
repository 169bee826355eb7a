// What the compose page holds and does apart from its widgets: the draft, the suggestion
// search under the cursor, the image uploads, the poll and policy choices, the send and
// the leave question. The page hands in what needs the screen (snackbars, the picker,
// the question, closing) and redraws on `changed`. GTK-free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/forum/compose_form.h"
#include "app/forum/models.h"
#include "app/forum/nav.h"
#include "runtime/cancel_scope.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/service/evidence_photo.h"

namespace forum {

class ForumApi;

enum class ComposeMode { post, reply, quote, edit };

struct ComposeTexts {
  const char* title;
  const char* send;
  const char* hint;
  const char* originLabel;  // "" without an origin box
};
ComposeTexts composeTexts(ComposeMode mode);
// An edit, else a reply, else a quote, else a new post.
ComposeMode composeModeOf(const nav::ComposeArgs& args);

struct ComposeSuggestion {
  std::string trigger, value, title, subtitle;
  bool operator==(const ComposeSuggestion&) const = default;
};

// "1 天", "6 小时", "5 分钟": whole units, largest first.
std::string composeDurationLabel(int64_t minutes);
inline constexpr int64_t kPollDurations[] = {5, 60, 360, 1440, 4320, 10080};
struct ComposeChoice {
  const char* value;
  const char* label;
};
inline constexpr ComposeChoice kReplyPolicies[] = {{"all", "所有人"}, {"following", "我关注的人"}, {"mentioned", "我提到的人"}};
// The toolbar's policy label: "所有人能回复", else the policy's name + "能回复".
std::string composePolicyLabel(const ComposeDraft& draft);

enum class CounterTone { plain, warn, danger };
CounterTone composeCounterTone(int64_t remaining);

inline constexpr auto kSuggestDelay = std::chrono::milliseconds(280);
inline constexpr size_t kSuggestMax = 6;
inline constexpr size_t kImagesMax = 4;

struct ComposeUi {
  std::function<void(const std::string&)> snack;
  // A picked path, none when cancelled; throws when the picker cannot open.
  std::function<Task<std::optional<std::string>>()> pickImage;
  std::function<Task<evidence_photo::Jpeg>(std::string path)> readJpeg;
  // "不发了?": true to leave.
  std::function<Task<bool>()> askLeave;
  // Closes the page with the post, or with nothing.
  std::function<void(FPostPtr)> close;
  std::function<void()> changed;
};

class ComposeState : public std::enable_shared_from_this<ComposeState> {
 public:
  static std::shared_ptr<ComposeState> create(ForumApi& api, nav::ComposeArgs args, ComposeUi ui);
  ~ComposeState();
  // The page went: late replies and timers change nothing.
  void close();
  bool isOpen() const { return open_; }

  ComposeMode mode() const { return mode_; }
  const nav::ComposeArgs& args() const { return args_; }
  const ComposeDraft& draft() const { return draft_; }
  bool sending() const { return sending_; }
  bool sendEnabled() const { return !sending_ && draft_.canSend(); }
  bool canAddImage() const { return !draft_.editing && draft_.images.size() < kImagesMax; }
  bool policyShown() const { return mode_ == ComposeMode::post || mode_ == ComposeMode::quote; }
  const std::vector<ComposeSuggestion>& suggestions() const { return suggestions_; }
  const std::optional<MentionQuery>& mention() const { return mention_; }
  // One key per poll option, kept by its option across removals.
  const std::vector<uint64_t>& pollKeys() const { return pollKeys_; }

  // The text and its selection in UTF-8 bytes (-1: no selection).
  void onText(const std::string& text, int64_t selStart, int64_t selEnd);
  // The text with the suggestion put in and its cursor (bytes); none without a mention.
  struct Applied {
    std::string text;
    size_t cursor;
  };
  std::optional<Applied> pick(const ComposeSuggestion& s, size_t cursorBytes);

  Task<void> addImage();
  void removeImage(size_t i);

  void togglePoll();
  void setPollOption(size_t i, std::string text);
  void addPollOption();
  void removePollOption(size_t i);
  void setPollMinutes(int64_t minutes);
  void setReplyPolicy(std::string policy);
  void removeCard();

  Task<void> send();
  // Yes at once for a clean draft or during a send, else the question.
  Task<bool> confirmLeave();
  // A refused back request: asks, then closes with nothing.
  Task<void> onPop();

 private:
  ComposeState(ForumApi& api, nav::ComposeArgs args, ComposeUi ui);
  Task<void> suggest(MentionQuery q);
  Task<void> upload(uint64_t id, std::string path);
  ComposeImage* imageOf(uint64_t id);
  void changed();

  ForumApi& api_;
  nav::ComposeArgs args_;
  ComposeUi ui_;
  ComposeMode mode_;
  ComposeDraft draft_;
  std::vector<uint64_t> imageIds_;  // parallel to draft_.images
  std::vector<uint64_t> pollKeys_;  // parallel to the poll's options
  uint64_t nextId_ = 1;
  bool open_ = true;
  bool sending_ = false;
  bool asking_ = false;
  std::vector<ComposeSuggestion> suggestions_;
  std::optional<MentionQuery> mention_;
  timer::Handle debounce_;
  CancelScope scope_;
};

}  // namespace forum
