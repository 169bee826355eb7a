/*
 * Turns message and chat data into the choices a row draws: side, spacing, tail, headers, delivery
 * mark, swipe and keyboard. Most functions depend on their arguments alone, and many take the
 * result of mine() as a flag, so that is worked out first. Swipe and KeyboardBusy are the two that
 * carry state between calls. JSON fields are checked for their type before use, and unsuitable
 * parts are skipped or left empty.
 */
#include "app/chat/ui/row_rules.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "shared/models/chat_lenient.h"
#include "app/chat/ui/format.h"
#include "runtime/num_format.h"
#include "shared/models/json_keys.h"

namespace row_rules {

using chat::LocalStatus;
using chat::lenient::_str;
using chat::lenient::at;

// The order matters: a post made as a chat is not mine even when the sender id matches, while a
// message not yet sent is mine even without a sender.
bool mine(const ChatMessage& m, int64_t myId) {
  if (m.asChat) return false;
  if (m.sender && m.sender->id == myId) return true;
  return m.localStatus != LocalStatus::sent;
}

KvColor nameColor(int64_t userId, bool dark) {
  static constexpr std::array<uint32_t, 8> light{0xC0392B, 0xD35400, 0x8E44AD, 0x2471A3,
                                                 0x16A085, 0x1E8449, 0xB9770E, 0xAD1457};
  static constexpr std::array<uint32_t, 8> night{0xFF8A80, 0xFFAB70, 0xD7A6FF, 0x82C4FF,
                                                 0x6EE7C8, 0x8BE39A, 0xFFD27A, 0xFF8FC4};
  // |id| mod 8 without overflowing on the smallest id.
  const auto i = static_cast<size_t>(userId < 0 ? -(userId % 8) : userId % 8);
  // The remainder of a negative id lies in -7..0, so negating it gives a valid index: -13 gives
  // -5, then 5. Both tables share the index.
  return KvColor::hex(dark ? night[i] : light[i]);
}

// A 500 px window gives 390; at 540 the product is 421.2 and the cap of 420 takes over.
double bubbleMaxWidth(double windowWidth) { return std::min(0.78 * windowWidth, 420.0); }

// A single message both opens and closes its run. Neighbours within a run are 1 + 1 px apart, two
// runs 4 + 4.
RunLayout runLayout(const ChatInfo& chat, bool isMine, RunPos pos) {
  const bool opens = pos == RunPos::first || pos == RunPos::single;
  const bool closes = pos == RunPos::last || pos == RunPos::single;
  RunLayout r;
  r.avatarSlot = chat.isGroup() && !isMine;
  r.avatar = r.avatarSlot && closes;
  r.showName = r.avatarSlot && opens;
  r.tail = closes;
  r.top = opens ? 4 : 1;
  r.bottom = closes ? 4 : 1;
  return r;
}

// The result points into the message or an album entry, so those must outlive it.
Caption captionOf(const ChatMessage& m, const std::vector<MessagePtr>& album) {
  if (m.kind != "text" && !album.empty()) {
    for (const auto& a : album)
      if (a && !a->text.empty()) return {&a->text, &a->entities};
  }
  return {&m.text, &m.entities};
}

bool bare(const ChatMessage& m) {
  if (m.kind == "sticker" || m.kind == "dice" || m.kind == "video_note") return true;
  // A reply or forward header keeps big emoji in a bubble; the kinds above are bare even with one.
  return m.kind == "text" && !m.replyTo && !m.forward && format::isBigEmoji(m.text);
}

bool mediaOnly(const ChatMessage& m, const std::vector<MessagePtr>& album, bool showName) {
  if (m.kind != "photo" && m.kind != "video" && m.kind != "gif") return false;
  // Goes through captionOf, so a caption on any picture of the album counts, not just on this one.
  return captionOf(m, album).text->empty() && !m.replyTo && !m.forward && !showName;
}

Corners corners(bool isMine, bool tail) {
  Corners c;
  // The conditional picks the corner itself, which is then assigned.
  if (tail) (isMine ? c.bottomRight : c.bottomLeft) = 4;
  return c;
}

Delivery delivery(const ChatMessage& m, const ChatInfo& chat, bool isMine) {
  if (!isMine || chat.isChannel() || chat.isSaved()) return Delivery::none;
  if (m.localStatus == LocalStatus::sending) return Delivery::sending;
  if (m.localStatus == LocalStatus::failed) return Delivery::failed;
  // A message without a sequence number can't count as read, even where both numbers are 0. With
  // peerReadSeq 7, message 7 is read and 8 only sent.
  if (m.seq < 1 || chat.peerReadSeq < m.seq) return Delivery::sent;
  return Delivery::read;
}

std::string viewsText(int64_t views) {
  if (views < 10000) return std::to_string(views);
  // 12000 views become "1.2万".
  return num_format::fixed(static_cast<double>(views) / 1e4, 1) + "万";
}

bool silentMark(const ChatMessage& m) { return m.silent && m.kind != "call"; }

bool missedCall(const ChatMessage& m, bool isMine) {
  if (isMine || !m.call) return false;
  const std::string state = _str(at(*m.call, "state"));
  return state == "missed" || state == "busy" || state == "canceled";
}

Forward forwardHeader(const Json& fwd) {
  const Json& user = at(fwd, "from_user");
  const Json& chat = at(fwd, "from_chat");
  std::string name = _str(at(fwd, "hidden_name"));
  // The first name that isn't empty wins: hidden name, user, then chat title. The user id below is
  // set independently of which one won.
  if (name.empty() && user.is_object() && user.contains("name")) name = _str(user["name"]);
  if (name.empty() && chat.is_object() && chat.contains("title")) name = _str(chat["title"]);
  Forward f{"转发自 " + name, std::nullopt};
  if (user.is_object() && at(user, "id").is_number()) f.userId = json_keys::truncatedOf(user["id"]);
  return f;
}

Reply replyHeader(const chat::ReplyPreview& r) {
  // A deleted original keeps its title but can't be tapped, and its preview is not shown.
  Reply out{r.senderName.empty() ? "回复" : r.senderName, "", !r.deleted};
  if (r.deleted) out.body = "消息已删除";
  else if (!r.preview.empty()) out.body = r.preview;
  else out.body = format::kindLabel(r.kind);
  return out;
}

std::string reactionText(const chat::ReactionCount& r) { return r.emoji + " " + std::to_string(r.count); }

std::string postingChat(const ChatMessage& m, const ChatInfo& chat) {
  if (!m.asChat || chat.isChannel() || !m.senderChat) return "";
  return _str(at(*m.senderChat, "title"));
}

void Swipe::update(double delta) {
  // Clamped at each step, so overshoot isn't remembered: after a pull of 100 the offset is -80,
  // and 30 back gives -50, which disarms it. At exactly -56 the arrow is fully opaque but the
  // swipe is not yet armed.
  dx_ = std::clamp(dx_ + delta, -80.0, 0.0);
  armed_ = dx_ < -56;
}

bool Swipe::end() {
  // Read before the reset clears it.
  const bool fire = armed_;
  dx_ = 0;
  armed_ = false;
  return fire;
}

double Swipe::arrowOpacity() const { return std::clamp(-dx_ / 56, 0.0, 1.0); }

bool swipeable(const ChatMessage& m, bool selecting) { return !selecting && m.localStatus == LocalStatus::sent; }

KeyboardRows keyboardRows(const chat::Boxed<Json>& markup) {
  KeyboardRows rows;
  if (!markup || !markup->is_object()) return rows;
  const Json& list = at(*markup, "inline_keyboard");
  if (!list.is_array()) return rows;
  for (const Json& row : list) {
    if (!row.is_array()) continue;
    std::vector<Button> buttons;
    for (const Json& b : row) {
      if (!b.is_object()) continue;
      // The whole object is kept beside the text for the press to use.
      Button out{b, b.contains("text") ? _str(b["text"]) : "", Button::Mark::none};
      // A null url counts as absent, and a url wins over a web_app.
      if (b.contains("url") && !b["url"].is_null()) out.mark = Button::Mark::link;
      else if (b.contains("web_app") && !b["web_app"].is_null()) out.mark = Button::Mark::app;
      buttons.push_back(std::move(out));
    }
    // Rows left without buttons are dropped, so positions count the rows returned here, not those
    // of the markup.
    if (!buttons.empty()) rows.push_back(std::move(buttons));
  }
  return rows;
}

bool KeyboardBusy::begin(size_t row, size_t index) {
  // A second press is refused until end() is called, even on another button.
  if (busy_) return false;
  busy_ = std::pair{row, index};
  return true;
}

}  // namespace row_rules
