#include "app/chat/conversation/message_items.h"

#include <chrono>
#include <ctime>

#include "app/chat/ui/format.h"

namespace chat {

std::string messageKey(const ChatMessage& m) {
  if (m.seq >= 1) return "s" + std::to_string(m.seq);
  return "r" + m.randomId.value_or("");
}

std::string ConvItem::key() const {
  if (day) {
    const std::time_t t = std::chrono::system_clock::to_time_t(*day);
    std::tm local{};
    localtime_r(&t, &local);
    return "d" + std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday);
  }
  if (unread) return "unread";
  return message ? messageKey(*message) : "";
}

bool ConvItem::holds(int64_t seq) const {
  if (!message || seq < 1) return false;
  if (message->seq == seq) return true;
  for (const auto& m : album)
    if (m->seq == seq) return true;
  return false;
}

namespace {

// sameRun with the calendar-day test given: the list computes each message's day once.
bool joins(const ChatMessage& neighbour, const ChatMessage& message, const std::function<bool()>& oneDay) {
  if (neighbour.kind == "service" || message.kind == "service") return false;
  const std::optional<int64_t> a = neighbour.sender ? std::optional(neighbour.sender->id) : std::nullopt;
  const std::optional<int64_t> b = message.sender ? std::optional(message.sender->id) : std::nullopt;
  if (a != b || neighbour.asChat != message.asChat || !oneDay()) return false;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(neighbour.createdAt - message.createdAt).count();
  return minutes < 5 && minutes > -5;
}

// The local calendar day, as one number.
int64_t localDay(WallTime t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  return int64_t(local.tm_year) * 1000 + local.tm_yday;
}

}  // namespace

bool sameRun(const ChatMessage* neighbour, const ChatMessage& message) {
  return neighbour && joins(*neighbour, message, [&] { return format::sameDay(neighbour->createdAt, message.createdAt); });
}

std::vector<ConvItem> buildItems(const ItemsInput& in) {
  std::vector<ConvItem> out;
  if (in.messages == nullptr) return out;
  const auto& ms = *in.messages;
  out.reserve(ms.size() + 8);
  bool dividerPlaced = false;
  std::vector<int64_t> days(ms.size());
  for (size_t i = 0; i < ms.size(); ++i) days[i] = localDay(ms[i]->createdAt);
  auto run = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
    return i >= 0 && i < std::ptrdiff_t(ms.size()) && joins(*ms[i], *ms[j], [&] { return days[i] == days[j]; });
  };
  for (std::ptrdiff_t a = std::ptrdiff_t(ms.size()) - 1; a >= 0;) {
    std::ptrdiff_t b = a;
    if (ms[a]->groupedId)
      while (b > 0 && ms[b - 1]->groupedId == ms[a]->groupedId) --b;
    const ChatMessage* older = b > 0 ? ms[b - 1].get() : nullptr;
    const bool joinOlder = run(b - 1, b);
    const bool joinNewer = run(a + 1, a);
    ConvItem item;
    item.message = ms[b];
    if (a > b) item.album.assign(ms.begin() + b, ms.begin() + a + 1);
    using row_rules::RunPos;
    item.pos = joinOlder && joinNewer ? RunPos::middle
               : joinNewer            ? RunPos::first
               : joinOlder            ? RunPos::last
                                      : RunPos::single;
    const ChatMessage& m = *item.message;
    out.push_back(std::move(item));
    if (!dividerPlaced && in.readAtOpen > 0 && m.seq > in.readAtOpen && m.seq <= in.lastSeqAtOpen) {
      const bool mine = m.localStatus != LocalStatus::sent || (in.isMine && in.isMine(m));
      if (!mine && (older == nullptr || older->seq <= in.readAtOpen)) {
        ConvItem divider;
        divider.unread = true;
        out.push_back(std::move(divider));
        dividerPlaced = true;
      }
    }
    if (older == nullptr || days[b - 1] != days[b]) {
      ConvItem chip;
      chip.day = m.createdAt;
      out.push_back(std::move(chip));
    }
    a = b - 1;
  }
  return out;
}

std::optional<size_t> itemIndexOfSeq(const std::vector<ConvItem>& items, int64_t seq) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].holds(seq)) return i;
  return std::nullopt;
}

}  // namespace chat
