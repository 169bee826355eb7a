#include "app/chat/conversation/message_items.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/chat/ui/format.h"

namespace chat {

std::string messageKey(const ChatMessage& m) {
  if (m.seq >= 1) return std::string("s").append(std::to_string(m.seq));
  return std::string("r").append(m.randomId.value_or(""));
}

std::string ConvItem::key() const {
  if (day) {
    const std::time_t t = std::chrono::system_clock::to_time_t(*day);
    std::tm local{};
    localtime_r(&t, &local);
    return std::string("d").append(std::to_string(local.tm_year + 1900)).append("-").append(std::to_string(local.tm_mon + 1))
        .append("-").append(std::to_string(local.tm_mday));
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

namespace {

// Appends the items of messages [from, to) of the timeline, newest first, as they stand in
// the list of all of it: `from` and `to` never cut an album, and the messages beside the
// range decide its runs, its day chip and the divider.
void appendItems(const ItemsInput& in, size_t from, size_t to, std::vector<ConvItem>& out) {
  const auto& ms = *in.messages;
  // Days of [from - 1, to]: the range and the message on each side.
  const size_t base = from > 0 ? from - 1 : 0;
  const size_t end = std::min(to + 1, ms.size());
  std::vector<int64_t> days(end - base);
  for (size_t i = base; i < end; ++i) days[i - base] = localDay(ms[i]->createdAt);
  auto dayOf = [&](std::ptrdiff_t i) { return days[size_t(i) - base]; };
  auto run = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
    return i >= 0 && i < std::ptrdiff_t(ms.size()) && joins(*ms[i], *ms[j], [&] { return dayOf(i) == dayOf(j); });
  };
  bool dividerPlaced = false;
  for (std::ptrdiff_t a = std::ptrdiff_t(to) - 1; a >= std::ptrdiff_t(from);) {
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
    if (older == nullptr || dayOf(b - 1) != dayOf(b)) {
      ConvItem chip;
      chip.day = m.createdAt;
      out.push_back(std::move(chip));
    }
    a = b - 1;
  }
}

bool sameGroup(const ChatMessage* a, const ChatMessage* b) { return a->groupedId && a->groupedId == b->groupedId; }

// Messages an item shows.
size_t messagesOf(const ConvItem& item) { return item.message ? std::max<size_t>(1, item.album.size()) : 0; }

}  // namespace

std::vector<ConvItem> buildItems(const ItemsInput& in) {
  std::vector<ConvItem> out;
  if (in.messages == nullptr) return out;
  out.reserve(in.messages->size() + 8);
  appendItems(in, 0, in.messages->size(), out);
  return out;
}

bool sameItem(const ConvItem& a, const ConvItem& b) {
  if (a.message != b.message || a.unread != b.unread || a.pos != b.pos || a.day != b.day) return false;
  return a.album.size() == b.album.size() && std::equal(a.album.begin(), a.album.end(), b.album.begin());
}

std::optional<ItemsEdit> updateItems(const ItemsInput& in, std::vector<const ChatMessage*>& shown,
                                     ConvItems& items, size_t& built) {
  const auto& ms = *in.messages;
  const size_t n = ms.size(), o = shown.size();
  // The messages both hold at each end.
  size_t p = 0;
  while (p < n && p < o && ms[p].get() == shown[p]) ++p;
  size_t s = 0;
  while (s < n - p && s < o - p && ms[n - 1 - s].get() == shown[o - 1 - s]) ++s;
  if (p == n && p == o) return std::nullopt;
  // What changed, with one message on each side (its run or chip may follow), widened in
  // both lists until no album is cut.
  size_t lo = p > 0 ? p - 1 : 0;
  size_t tail = s > 0 ? s - 1 : 0;  // messages kept at the newest end
  for (bool grew = true; grew;) {
    grew = false;
    if (lo > 0 && ((lo < n && sameGroup(ms[lo - 1].get(), ms[lo].get())) || (lo < o && sameGroup(shown[lo - 1], shown[lo])))) {
      --lo;
      grew = true;
    }
    const size_t hiN = n - tail, hiO = o - tail;
    if (tail > 0 && ((hiN > 0 && sameGroup(ms[hiN - 1].get(), ms[hiN].get())) || (hiO > 0 && sameGroup(shown[hiO - 1], shown[hiO])))) {
      --tail;
      grew = true;
    }
  }
  // The old items of messages [lo, o - tail): past the units of the newest `tail` messages,
  // before those of the oldest `lo`.
  size_t first = 0;
  for (size_t seen = 0; seen < tail && first < items.size();) {
    seen += messagesOf(items[first++]);
    while (first < items.size() && !items[first].message) ++first;
  }
  size_t last = items.size();
  for (size_t seen = 0; seen < lo && last > first;) {
    while (last > first && !items[last - 1].message) --last;
    seen += messagesOf(items[--last]);
  }
  std::vector<ConvItem> fresh;
  appendItems(in, lo, n - tail, fresh);
  built += fresh.size();
  // Items built the same at either end stay as they are.
  size_t keepFront = 0, keepBack = 0;
  const size_t oldCount = last - first;
  while (keepFront < oldCount && keepFront < fresh.size() && sameItem(items[first + keepFront], fresh[keepFront])) ++keepFront;
  while (keepBack < oldCount - keepFront && keepBack < fresh.size() - keepFront &&
         sameItem(items[last - 1 - keepBack], fresh[fresh.size() - 1 - keepBack]))
    ++keepBack;
  const ItemsEdit edit{first + keepFront, oldCount - keepFront - keepBack, fresh.size() - keepFront - keepBack};
  // Items replaced in place, then only the difference erased or inserted. Never an empty
  // range: a deque moves its items onto themselves for one, and a moved-onto album is gone.
  const size_t replaced = std::min(edit.removed, edit.inserted);
  const auto from = fresh.begin() + std::ptrdiff_t(keepFront);
  std::move(from, from + std::ptrdiff_t(replaced), items.begin() + std::ptrdiff_t(edit.at));
  const auto at = items.begin() + std::ptrdiff_t(edit.at + replaced);
  if (edit.removed > replaced) {
    items.erase(at, at + std::ptrdiff_t(edit.removed - replaced));
  } else if (edit.inserted > replaced) {
    items.insert(at, std::make_move_iterator(from + std::ptrdiff_t(replaced)),
                 std::make_move_iterator(fresh.end() - std::ptrdiff_t(keepBack)));
  }
  shown.erase(shown.begin() + std::ptrdiff_t(lo), shown.begin() + std::ptrdiff_t(o - tail));
  std::vector<const ChatMessage*> added;
  added.reserve(n - tail - lo);
  for (size_t i = lo; i < n - tail; ++i) added.push_back(ms[i].get());
  shown.insert(shown.begin() + std::ptrdiff_t(lo), added.begin(), added.end());
  if (edit.removed == 0 && edit.inserted == 0) return std::nullopt;
  return edit;
}

}  // namespace chat
