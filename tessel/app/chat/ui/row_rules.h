// The decisions of a message row and its bubble, apart from drawing: whose message it
// is, the run layout, which content and headers show, the meta line, the sender's name
// colour, the swipe to reply and the inline keyboard's rows and busy guard. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/models.h"
#include "shared/kit/brand_palette.h"

namespace row_rules {

using chat::ChatInfo;
using chat::ChatMessage;
using chat::Json;
using chat::MessagePtr;

enum class RunPos { first, middle, last, single };

bool mine(const ChatMessage& m, int64_t myId);
KvColor nameColor(int64_t userId, bool dark);
// The bubble's maximum width in a window `windowWidth` wide.
double bubbleMaxWidth(double windowWidth);

struct RunLayout {
  bool avatarSlot = false;  // 38 px reserved on the start side
  bool avatar = false;      // the avatar itself beside this message
  bool showName = false;
  bool tail = false;
  int top = 4, bottom = 4;  // vertical space
};
RunLayout runLayout(const ChatInfo& chat, bool mine, RunPos pos);

// The text and entities the bubble shows: an album's first caption, else the message's own.
struct Caption {
  const std::string* text;
  const std::vector<chat::MsgEntity>* entities;
};
Caption captionOf(const ChatMessage& m, const std::vector<MessagePtr>& album);
bool bare(const ChatMessage& m);
bool mediaOnly(const ChatMessage& m, const std::vector<MessagePtr>& album, bool showName);
// The sender's side bottom corner takes the small radius with a tail.
struct Corners {
  double topLeft = 16, topRight = 16, bottomRight = 16, bottomLeft = 16;
  bool operator==(const Corners&) const = default;
};
Corners corners(bool mine, bool tail);

enum class Delivery { none, sending, failed, sent, read };
Delivery delivery(const ChatMessage& m, const ChatInfo& chat, bool mine);
// Views in the meta line: 9999, then 1.0万 (always one decimal).
std::string viewsText(int64_t views);
bool silentMark(const ChatMessage& m);
// A call the user missed (drawn in red).
bool missedCall(const ChatMessage& m, bool mine);

struct Forward {
  std::string text;  // "转发自 " + name
  std::optional<int64_t> userId;
};
Forward forwardHeader(const Json& forward);
struct Reply {
  std::string title, body;
  bool tappable = true;
};
Reply replyHeader(const chat::ReplyPreview& r);
std::string reactionText(const chat::ReactionCount& r);
std::string postingChat(const ChatMessage& m, const ChatInfo& chat);

// Swipe to reply: one horizontal offset and the armed flag.
class Swipe {
 public:
  void update(double delta);
  // True when the release replies; the offset returns to rest either way.
  bool end();
  double dx() const { return dx_; }
  bool armed() const { return armed_; }
  // The reply arrow: shown below -8, opacity -dx / 56 in 0..1.
  bool arrowShown() const { return dx_ < -8; }
  double arrowOpacity() const;

 private:
  double dx_ = 0;
  bool armed_ = false;
};
// Swiping is offered only for sent messages outside selection.
bool swipeable(const ChatMessage& m, bool selecting);

// The inline keyboard: a list of lists of objects. Anything else in its place is left
// out (a row that is no list, a button that is no object); nothing at all gives no rows.
struct Button {
  Json data;
  std::string text;
  enum class Mark { none, link, app } mark = Mark::none;
};
using KeyboardRows = std::vector<std::vector<Button>>;
KeyboardRows keyboardRows(const chat::Boxed<Json>& markup);

// One press at a time per keyboard, stored by position.
class KeyboardBusy {
 public:
  bool begin(size_t row, size_t index);
  void end() { busy_.reset(); }
  std::optional<std::pair<size_t, size_t>> busy() const { return busy_; }
  bool isBusy(size_t row, size_t index) const { return busy_ && *busy_ == std::pair{row, index}; }

 private:
  std::optional<std::pair<size_t, size_t>> busy_;
};

}  // namespace row_rules
