#include "app/chat/tab/dialog_rows.h"

#include <algorithm>
#include <functional>

#include "app/chat/store.h"
#include "app/chat/tab/extras.h"
#include "app/chat/ui/format.h"
#include "runtime/text.h"

namespace dialog_rows {

using chat::Json;

namespace {

std::string oneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  return s;
}


// The draft's text: its "text" as text (a non-text value in its JSON form), trimmed.
std::string draftText(const std::optional<Json>& draft) {
  if (!draft || !draft->is_object() || !draft->contains("text")) return "";
  const Json& t = (*draft)["text"];
  if (t.is_null()) return "";
  return ::text::trimmedAscii(t.is_string() ? t.get<std::string>() : t.dump());
}

bool mineOf(const chat::ChatMessage& m, int64_t myId) { return m.sender && m.sender->id == myId && !m.asChat; }

std::optional<Badge> badgeOf(int64_t count, bool muted, bool dotOnly = false) {
  if (count < 1 && !dotOnly) return std::nullopt;
  return Badge{count, muted, dotOnly};
}

std::vector<Span> lastMessageLine(const ChatInfo& c, const chat::ChatMessage& m, chat::ChatStore& store) {
  std::vector<Span> out;
  const bool mine = mineOf(m, store.myId);
  const bool plain = m.isService() || c.type == "private" || c.isChannel() || c.isSaved();
  if (!plain) {
    const std::string who = mine ? "我" : store.nameOf(m.sender);
    if (!who.empty()) out.push_back({who + ": ", KvRole::ink});
  }
  std::string body;
  if (m.isService()) {
    const bool byMe = m.sender && m.sender->id == store.myId;
    body = format::serviceText(m, byMe ? "你" : store.nameOf(m.sender, "有人"), c.isChannel(), store.myId);
  } else {
    body = format::previewOf(m);
  }
  out.push_back({oneLine(body), KvRole::secondary});
  return out;
}

}  // namespace

std::string RowModel::subtitleText() const {
  std::string s;
  for (const Span& sp : subtitle) s += sp.text;
  return s;
}

uint64_t RowModel::fingerprint() const {
  std::string all = key + '\x1f' + photo + '\x1f' + title + '\x1f' + time;
  for (const Span& sp : subtitle) all += '\x1f' + sp.text + char('0' + int(sp.role));
  const int flags[] = {int(avatar), online, groupIcon, verified, botTag, mutedBell, int(tick), mention, pinIcon, highlighted,
                       badge.has_value(), badge ? badge->muted : 0, badge ? badge->dotOnly : 0};
  for (int f : flags) all += char('0' + f);
  if (badge) all += std::to_string(badge->count);
  return std::hash<std::string>{}(all);
}

int64_t unreadOf(const ChatInfo& c) {
  if (c.unread > 0) return c.unread;
  return c.my.markedUnread ? 1 : 0;
}

bool pinned(const ChatInfo& c) { return c.my.pinnedRank.has_value(); }

RowModel dialogRow(const ChatInfo& c, chat::ChatStore& store) {
  RowModel r;
  r.key = "c" + std::to_string(c.id);
  if (c.isSaved()) r.avatar = AvatarKind::saved;
  else if (c.isChannel() && c.photo.empty()) r.avatar = AvatarKind::channel;
  r.photo = c.photo;
  r.online = c.type == "private" && c.peer && c.peer->lastSeen.online;
  r.title = c.title;
  r.groupIcon = c.isGroup();
  r.botTag = c.peer && c.peer->isBot;
  r.mutedBell = c.my.muted();
  const chat::ChatMessage* m = c.lastMessage.get();
  if (m && mineOf(*m, store.myId) && !c.isChannel() && !c.isSaved()) r.tick = m->seq > c.peerReadSeq ? Tick::single : Tick::both;
  if (m) r.time = format::listTime(m->createdAt);

  const std::string draft = draftText(c.my.draft);
  if (std::optional<std::string> typing = store.typingLabel(c)) {
    r.subtitle = {{*typing, KvRole::accent}};
  } else if (!draft.empty() && store.openChatId != c.id) {
    r.subtitle = {{"草稿:", KvRole::red}, {oneLine(draft), KvRole::secondary}};
  } else if (!m) {
    if (c.isSaved()) r.subtitle = {{"转发到这里的消息只有你看得到", KvRole::secondary}};
  } else {
    r.subtitle = lastMessageLine(c, *m, store);
  }

  r.mention = c.unreadMentions > 0;
  const int64_t unread = unreadOf(c);
  if (unread > 0) r.badge = Badge{unread, r.mutedBell, c.my.markedUnread && c.unread == 0};
  else r.pinIcon = pinned(c);
  r.highlighted = pinned(c);
  return r;
}

RowModel serviceRow(const chat::ChatExtras& extras) {
  RowModel r;
  r.key = "svc";
  r.avatar = AvatarKind::brand;
  r.title = "Corvane";
  r.verified = true;
  if (extras.notices.empty()) {
    r.subtitle = {{"平台公告", KvRole::secondary}};
  } else {
    const chat::ServiceNotice& n = extras.notices.front();
    r.subtitle = {{oneLine(n.title.empty() ? n.content : n.title), KvRole::secondary}};
    if (n.time) r.time = format::listTime(*n.time);
  }
  r.badge = badgeOf(extras.noticeUnread(), false);
  r.highlighted = true;
  return r;
}

RowModel orderRow(const OrderThread& t) {
  RowModel r;
  r.key = "o" + t.orderNo;
  r.avatar = AvatarKind::order;
  r.title = t.title;
  r.groupIcon = true;
  if (!t.statusLabel.empty()) r.subtitle.push_back({t.statusLabel + " · ", t.active() ? KvRole::green : KvRole::secondary});
  if (!t.last) {
    r.subtitle.push_back({"还没有消息", KvRole::secondary});
  } else {
    const std::string who = t.last->from == "customer" ? "我" : t.last->senderName;
    if (!who.empty()) r.subtitle.push_back({who + ": ", KvRole::ink});
    r.subtitle.push_back({t.last->kind == "image" ? "[图片]" : oneLine(t.last->content), KvRole::secondary});
  }
  // A thread without any time shows none rather than 1970.
  if (t.time() != chat::WallTime{}) r.time = format::listTime(t.time());
  r.badge = badgeOf(t.unread, false);
  r.highlighted = t.active();
  return r;
}

RowModel botRow(const std::optional<video::NotifyItem>& latest, bool inboxMuted, int64_t badge) {
  RowModel r;
  r.key = "bot";
  r.avatar = AvatarKind::bot;
  r.title = "互动消息";
  r.botTag = true;
  r.mutedBell = inboxMuted;
  if (!latest) {
    r.subtitle = {{"回复、@、赞和投稿审核结果", KvRole::secondary}};
  } else {
    std::string line = notify_format::notifyHeadline(*latest);
    if ((latest->kind == "reply" || latest->kind == "at") && !latest->text.empty()) line += ":" + latest->text;
    r.subtitle = {{oneLine(line), KvRole::secondary}};
    r.time = format::listTime(notify_format::notifyTime(*latest));
  }
  r.badge = badgeOf(badge, inboxMuted);
  return r;
}

RowModel archiveRow(const std::vector<chat::ChatPtr>& archived) {
  RowModel r;
  r.key = "archive";
  r.avatar = AvatarKind::archive;
  r.title = "归档";
  std::string titles;
  for (size_t i = 0; i < archived.size() && i < 3; ++i) titles += (i ? "、" : "") + archived[i]->title;
  r.subtitle = {{titles, KvRole::secondary}};
  int64_t sum = 0;
  for (const chat::ChatPtr& c : archived)
    if (!c->my.muted()) sum += unreadOf(*c);
  r.badge = badgeOf(sum, true);
  return r;
}

std::vector<MenuEntry> menuEntries(const ChatInfo& c) {
  std::vector<MenuEntry> out;
  const bool isPinned = pinned(c);
  out.push_back({isPinned ? "取消置顶" : "置顶", "push_pin", !isPinned, "pin"});
  if (!c.isSaved()) {
    const bool muted = c.my.muted();
    out.push_back({muted ? "取消免打扰" : "免打扰", muted ? "notifications" : "notifications_off", false, "mute"});
  }
  out.push_back({c.my.archived ? "移出归档" : "归档", c.my.archived ? "unarchive" : "archive", false, "archive"});
  const bool unread = unreadOf(c) > 0;
  out.push_back({unread ? "标为已读" : "标为未读", unread ? "mark_chat_read" : "mark_chat_unread", false, "read"});
  std::string del = "退出";
  if (c.type == "private" || c.isSaved()) del = "删除聊天";
  else if (c.my.role == "owner") del = "解散";
  out.push_back({del, del == "退出" ? "logout" : "delete", false, "delete", true});
  return out;
}

Json patchFor(const ChatInfo& c, const std::string& result, const Json& mute) {
  if (result == "pin") return {{"pinned", !pinned(c)}};
  if (result == "archive") return {{"archived", !c.my.archived}};
  if (result == "mute") return {{"muted_until", mute}};
  if (result == "read" && unreadOf(c) == 0) return {{"marked_unread", true}};
  return nullptr;
}

}  // namespace dialog_rows
