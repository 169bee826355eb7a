/*
 * Turns the server's JSON into the forum's records and derives labels and rules from them. Reading
 * nests: a timeline item or profile builds its posts through FPost::fromJson, which in turn builds
 * the people, entities, media, card, poll and quoted post. Fields go through `at` and a small set
 * of readers, so an absent or odd value becomes a default, while fPageHead throws on a bad cursor
 * so that paging cannot go on from a wrong place. The remaining functions compute texts and the
 * edit rule from records already read.
 */
#include "app/forum/models.h"

#include <chrono>

#include "runtime/kv_clock.h"
#include "shared/models/format_error.h"
#include "shared/models/iso_time.h"
#include "shared/models/json_keys.h"

namespace forum {
namespace {

using chat::lenient::at;

// The six readers every field names.
std::string _str(const Json& v, const std::string& fallback = "") { return chat::lenient::_str(v, fallback); }
int64_t _int(const Json& v) { return chat::lenient::_int(v, 0); }
// Parsed like _int, none where _int would fall back: a value no fallback changes is a number.
std::optional<int64_t> _intOrNull(const Json& v) {
  // Null is ruled out first, so that no value stays apart from a real 0.
  if (v.is_null()) return std::nullopt;
  const int64_t a = chat::lenient::_int(v, 0);
  // Two reads with different fallbacks tell a number from a failure: a real 0 gives 0 and 0 and is
  // kept, while unreadable text gives 0 and 1 and becomes none.
  if (a != chat::lenient::_int(v, 1)) return std::nullopt;
  return a;
}
bool _bool(const Json& v) { return chat::lenient::_bool(v); }
Json _map(const Json& v) { return chat::lenient::_map(v); }
// The value when it is an object, else an empty one: read in place, never copied.
const Json& mapView(const Json& v) {
  // Static, because the reference returned for a non-object must outlive the call. In the other
  // case the reference points into `v`, so the caller has to keep `v` alive while using it.
  static const Json empty = Json::object();
  return v.is_object() ? v : empty;
}
// Any value but null is read through its text form.
std::optional<WallTime> _time(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return iso_time::parse(v.get_ref<const std::string&>());
  return iso_time::parse(json_keys::textForm(v));
}

// None when missing or null, else the person card (a non-object gives defaults).
std::optional<VPerson> personOrNone(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return VPerson::fromJson(v);
}

// A non-array gives an empty list. An element that is no object still yields a record of defaults
// instead of being dropped, so positions match the server's; FPoll::voted is an index into the
// options and would point at the wrong one otherwise.
template <class T>
std::vector<T> eachOf(const Json& v) {
  std::vector<T> out;
  if (!v.is_array()) return out;
  out.reserve(v.size());
  for (const Json& e : v) out.push_back(T::fromJson(mapView(e)));
  return out;
}

// Shared by post entities and trending tags, so both fall back alike.
FTag tagOf(const Json& e) {
  FTag t;
  t.tag = _str(at(e, "tag"));
  t.display = _str(at(e, "display"), t.tag);
  // The fallback one line up covers a missing display; this covers one that is present but empty,
  // so display is empty only when the tag is too.
  if (t.display.empty()) t.display = t.tag;
  return t;
}

}  // namespace

FViewer FViewer::fromJson(const Json& v) {
  return FViewer{_bool(at(v, "liked")), _bool(at(v, "reposted")), _bool(at(v, "bookmarked"))};
}

FCounts FCounts::fromJson(const Json& v) {
  // Filled by position: the reads must stay in the order in which FCounts declares its fields.
  // Swapping two of them would still compile, since the counters share one type.
  return FCounts{_int(at(v, "replies")), _int(at(v, "reposts")), _int(at(v, "quotes")),
                 _int(at(v, "likes")),   _int(at(v, "bookmarks")), _int(at(v, "views"))};
}

// Width and height are 0 when the reply leaves them out, so check them before dividing one by the
// other.
FMedia FMedia::fromJson(const Json& v) { return FMedia{_str(at(v, "url")), _int(at(v, "w")), _int(at(v, "h"))}; }

FCard FCard::fromJson(const Json& v) {
  return FCard{_str(at(v, "type")),  _str(at(v, "title")), _str(at(v, "subtitle")),
               _str(at(v, "cover")), _str(at(v, "url")),   _bool(at(v, "unavailable"))};
}

// The type is kept as the server sent it; an unknown or empty one gets the general label, so a new
// kind of card still shows a name.
std::string FCard::typeName() const {
  if (type == "track") return "歌曲";
  if (type == "release") return "专辑";
  if (type == "playlist") return "歌单";
  if (type == "artist") return "音乐人";
  if (type == "post") return "帖子";
  if (type == "video") return "视频";
  return "内容";
}

// A missing count stays none and does not become 0, because showResults takes a count that is
// present, even 0, as a sign that results are open.
FPollOption FPollOption::fromJson(const Json& v) { return FPollOption{_str(at(v, "text")), _intOrNull(at(v, "votes"))}; }

FPoll FPoll::fromJson(const Json& v) {
  FPoll p;
  p.options = eachOf<FPollOption>(at(v, "options"));
  p.total = _intOrNull(at(v, "total"));
  p.endsAt = _time(at(v, "ends_at"));
  p.closed = _bool(at(v, "closed"));
  p.voted = _intOrNull(at(v, "voted"));
  return p;
}

// Results show as soon as the total or one option's votes are present. The test is for presence,
// not size: a poll with total 0 shows results, and one with neither total nor votes hides them.
bool FPoll::showResults() const {
  if (total) return true;
  for (const auto& o : options)
    if (o.votes) return true;
  return false;
}

// Each list is read on its own, so one that is missing or of another type stays empty without
// affecting the other two.
FEntities FEntities::fromJson(const Json& v) {
  FEntities e;
  if (const Json& tags = at(v, "tags"); tags.is_array())
    for (const Json& t : tags) e.tags.push_back(tagOf(mapView(t)));
  if (const Json& mentions = at(v, "mentions"); mentions.is_array())
    for (const Json& m0 : mentions) {
      const Json& m = mapView(m0);
      e.mentions.push_back(FMention{_int(at(m, "id")), _str(at(m, "username"))});
    }
  // A link that is not text is kept in its text form, so the list stays as long as the server's.
  if (const Json& links = at(v, "links"); links.is_array())
    for (const Json& l : links) e.links.push_back(l.is_string() ? l.get<std::string>() : json_keys::textForm(l));
  return e;
}

// The result is never null, even for a non-object: such input gives a post with an empty pid and
// default fields. Callers can tell an absent post from an empty one only by checking for null
// before the call, as done for the quote below.
FPostPtr FPost::fromJson(const Json& v) {
  auto p = std::make_shared<FPost>(_str(at(v, "pid")));
  if (_bool(at(v, "unavailable"))) {
    // An unavailable post keeps its id and why; nothing else is read.
    p->unavailable = true;
    p->reason = _str(at(v, "reason"));
    return p;
  }
  p->author = personOrNone(at(v, "author"));
  p->text = _str(at(v, "text"));
  p->entities = FEntities::fromJson(at(v, "entities"));
  p->media = eachOf<FMedia>(at(v, "media"));
  // The null check keeps the optional unset; without it a post with no card would hold a card of
  // empty strings. The quote, reply and poll are guarded for the same reason.
  if (const Json& card = at(v, "card"); !card.is_null()) p->card = FCard::fromJson(card);
  // Reads recursively, so a quote inside a quote is built as deep as the reply nests it.
  if (const Json& quote = at(v, "quote"); !quote.is_null()) p->quote = FPost::fromJson(quote);
  // Only the parent's id and author are kept, not its text. isReply goes by the id, so a parent
  // without one leaves the post an ordinary one.
  if (const Json& reply = at(v, "reply_to"); !reply.is_null()) {
    p->replyToPid = _str(at(reply, "pid"));
    p->replyToAuthor = personOrNone(at(reply, "author"));
  }
  if (const Json& poll = at(v, "poll"); !poll.is_null()) p->poll = FPoll::fromJson(poll);
  p->replyPolicy = _str(at(v, "reply_policy"), "all");
  const Json& canReply = at(v, "can_reply");
  // Defaults to true, unlike the other flags: only a literal false closes replies, and a missing
  // key, null or value of another type leaves them open. Reading it with _bool would close them
  // for a reply that omits the key.
  p->canReply = !(canReply.is_boolean() && !canReply.get<bool>());
  p->counts = FCounts::fromJson(at(v, "counts"));
  p->viewer = FViewer::fromJson(at(v, "viewer"));
  p->edited = _bool(at(v, "edited"));
  p->editCount = _int(at(v, "edit_count"));
  p->createdAt = _time(at(v, "created_at"));
  p->pinned = _bool(at(v, "pinned"));
  p->rank = _map(at(v, "rank"));
  return p;
}

// Meaningful only when `unavailable` is set, as the reason is read in that case alone; an unknown
// or empty reason gets the general sentence.
std::string FPost::unavailableText() const {
  if (reason == "deleted") return "这条帖子已删除";
  if (reason == "removed") return "这条帖子已下架";
  if (reason == "blocked") return "这条帖子看不到";
  return "这条帖子已不可见";
}

std::string replyPolicyLabel(const std::string& policy) {
  if (policy == "following") return "我关注的人";
  if (policy == "mentioned") return "我提到的人";
  return "所有人";
}

std::string FPost::replyPolicyName() const { return replyPolicyLabel(replyPolicy); }

FTimelineItem FTimelineItem::fromJson(const Json& in) {
  const Json& item = mapView(in);
  const Json& inner = chat::lenient::at(item, "post");
  // Accepts both shapes: an entry wrapping its post under "post", and a bare post standing as the
  // entry itself. In the bare case the type, by and at below are looked up in the post's own
  // object.
  const Json& postJson = inner.is_null() ? item : inner;
  FTimelineItem t;
  // An unknown type is folded into "post", so the field holds just these two values.
  t.type = _str(chat::lenient::at(item, "type"), "post") == "repost" ? "repost" : "post";
  t.post = FPost::fromJson(postJson);
  t.by = personOrNone(chat::lenient::at(item, "by"));
  t.at = _time(chat::lenient::at(item, "at"));
  return t;
}

FTimelineItem FTimelineItem::of(FPostPtr post) {
  FTimelineItem t;
  t.post = std::move(post);
  return t;
}

FProfile FProfile::fromJson(const Json& v) {
  FProfile p;
  p.user = VPerson::fromJson(at(v, "user"));
  p.bio = _str(at(v, "bio"));
  p.joinedAt = _time(at(v, "joined_at"));
  p.posts = _int(at(v, "posts"));
  p.following = _int(at(v, "following"));
  p.fans = _int(at(v, "fans"));
  p.followed = _bool(at(v, "followed"));
  p.followsYou = _bool(at(v, "follows_you"));
  // Without the check a profile with no pinned post would get an empty one instead of a null
  // pointer.
  if (const Json& pinned = at(v, "pinned"); !pinned.is_null()) p.pinned = FPost::fromJson(pinned);
  return p;
}

FProfile FProfile::copyWith(int64_t newFans, bool isFollowed) const {
  // The copy is shallow for the pinned post: both profiles point to the same FPost, so a change
  // made in place there shows in both.
  FProfile p = *this;
  p.fans = newFans;
  p.followed = isFollowed;
  return p;
}

FTrendingTag FTrendingTag::fromJson(const Json& in) {
  const Json& v = mapView(in);
  const FTag t = tagOf(v);
  return FTrendingTag{t.tag, t.display, _int(at(v, "authors_24h")), _int(at(v, "authors_3h"))};
}

FEdit FEdit::fromJson(const Json& v) { return FEdit{_str(at(v, "text")), _time(at(v, "created_at"))}; }

FPageHead fPageHead(const Json& reply) {
  // Starts as the last page: hasMore false and no cursor, which is what a null cursor leaves in
  // place.
  FPageHead head;
  head.hasMore = _bool(at(reply, "has_more"));
  const Json& cursor = at(reply, "next_cursor");
  if (cursor.is_string()) head.nextCursor = cursor.get<std::string>();
  else if (!cursor.is_null()) throw FormatError("`next_cursor` is neither a text nor null");
  return head;
}

// The server's own sentence wins when it is non-empty text. Otherwise the parts are joined in the
// order of kParts, not that of the reply: likes 3, reposts 0 and repliers 2 give "3 人赞、2 人回复".
// With nothing positive the result is empty.
std::string fRankWhy(const Json& rank) {
  if (const Json& why = at(rank, "why"); why.is_string() && !why.get_ref<const std::string&>().empty())
    return why.get<std::string>();
  const Json& parts = mapView(at(rank, "parts"));
  if (parts.empty()) return "";
  static constexpr std::pair<const char*, const char*> kParts[] = {
      {"likes", " 人赞"}, {"reposts", " 人转发"}, {"quotes", " 人引用"}, {"repliers", " 人回复"}};
  std::string out;
  for (const auto& [key, suffix] : kParts) {
    const int64_t n = _int(at(parts, key));
    if (n <= 0) continue;
    if (!out.empty()) out += "、";
    out += std::to_string(n) + suffix;
  }
  return out;
}

bool fCanEdit(const FPost& post) {
  // A post without a creation time cannot be aged, so it is not editable. The count is a ceiling:
  // 4 edits still allow a fifth, 5 do not.
  if (!post.createdAt || post.unavailable || post.editCount >= 5) return false;
  // Whole minutes, cut toward zero: a time in the future counts as none elapsed.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(kv_clock::now() - *post.createdAt).count();
  // At 29 minutes 59 seconds the count is 29 and editing is offered; at 30 minutes exactly it is
  // not.
  return minutes < 30;
}

}  // namespace forum
