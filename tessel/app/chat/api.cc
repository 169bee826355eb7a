/*
 * Turns the chat, media and social HTTP services into typed coroutine calls. A call builds its
 * path with path() and its body or query as locals, then goes through a verb helper into _call()
 * and the client. Results are read from the JSON reply by the helpers at the top, which raise
 * api_errors::badReply for a wrong shape; shaped() translates parser exceptions into that same
 * error. Several calls hand back raw Json after checking only that the reply is an object. Nothing
 * is remembered between requests, so ids and paging cursors come in as arguments.
 */
#include "app/chat/api.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <variant>

#include "shared/client/api_errors.h"

namespace chat {
namespace {

using Query = url_build::Query;

// A path of fixed words, ids and texts, each one segment; a refused segment fails the
// call like any unusable URL.
using Part = std::variant<std::string_view, int64_t>;
// Puts a slash before each part, so {"chat", "v1", "chats", 42} gives /chat/v1/chats/42. The
// result owns its characters, so the text views in parts need to live only for this call.
std::string path(std::initializer_list<Part> parts) {
  std::string out;
  try {
    for (const Part& part : parts) {
      out += '/';
      if (const auto* text = std::get_if<std::string_view>(&part)) out += url_build::segment(*text);
      else out += std::to_string(std::get<int64_t>(part));
    }
  } catch (const url_build::BadSegment& e) {
    // Thrown before _call() is reached, so no request goes out for a refused segment.
    throw api_errors::badReply(e.what());
  }
  return out;
}

// Runs a parsing step and rethrows its format and JSON exceptions as badReply with the same text.
// Other exceptions pass through unchanged. The parsing has to happen inside the lambda; work done
// before the call isn't covered.
template <class F>
auto shaped(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const FormatError& e) {
    throw api_errors::badReply(e.what());
  } catch (const nlohmann::json::exception& e) {
    throw api_errors::badReply(e.what());
  }
}

// Returns the reference it was given, so a result taken from a temporary reply must be copied or
// used up within the same expression. The second argument only labels the error text.
const Json& object(const Json& reply, const char* what) {
  if (!reply.is_object()) throw api_errors::badReply(std::string(what) + ": reply is not an object");
  return reply;
}

// The list under `key`: required (must be a list) or optional (missing or null is empty).
const Json& listAt(const Json& reply, const char* key, bool required) {
  // Static because the function returns a reference, which has to stay valid after an absent
  // optional list falls back to it.
  static const Json empty = Json::array();
  const Json& v = lenient::at(object(reply, key), key);
  if (v.is_array()) return v;
  if (!required && v.is_null()) return empty;
  // Optional forgives null alone: a value such as 5 under the key fails in both modes.
  throw api_errors::badReply(std::string("`") + key + "` is not a list");
}

// Checks that each entry is an object, so the key lookups that follow have something to work on.
// One bad entry fails the whole list; it isn't skipped.
std::vector<Json> mapsAt(const Json& reply, const char* key, bool required) {
  std::vector<Json> out;
  for (const auto& e : listAt(reply, key, required)) {
    if (!e.is_object()) throw api_errors::badReply(std::string("`") + key + "` holds a non-object");
    out.push_back(e);
  }
  return out;
}

// Converts each entry with T::fromJson, and an exception from one entry fails the whole list.
// listAt() stays outside shaped() because it raises badReply by itself.
template <class T>
std::vector<T> recordsAt(const Json& reply, const char* key, bool required) {
  const Json& list = listAt(reply, key, required);
  return shaped([&] {
    std::vector<T> out;
    for (const auto& e : list) out.push_back(T::fromJson(e));
    return out;
  });
}

// The list is required: a reply without it is an error, while an empty list gives an empty vector.
// Messages keep the order of the reply.
std::vector<MessagePtr> messagesAt(const Json& reply, const char* key) {
  const Json& list = listAt(reply, key, true);
  return shaped([&] {
    std::vector<MessagePtr> out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(ChatMessage::parse(e));
    return out;
  });
}

// A value that can't be read as an integer raises an error instead of turning into a default.
int64_t numberOf(const Json& v, const char* what) {
  auto n = json_keys::truncatedOf(v);
  if (!n) throw api_errors::badReply(std::string("`") + what + "` is not a number");
  return *n;
}

std::vector<int64_t> numbersAt(const Json& reply, const char* key, bool required) {
  std::vector<int64_t> out;
  for (const auto& e : listAt(reply, key, required)) out.push_back(numberOf(e, key));
  return out;
}

// A strict test: the value must be the JSON boolean true. The number 1 or the text "true" counts
// as false and raises no error.
bool isTrue(const Json& reply, const char* key) { return lenient::at(reply, key) == Json(true); }

// The object check runs before the parse, so a list reply is reported as "chat: reply is not an
// object".
ChatPtr chatOf(const Json& reply) { return shaped([&] { return ChatInfo::parse(object(reply, "chat")); }); }
MessagePtr messageOf(const Json& reply) {
  return shaped([&] { return ChatMessage::parse(object(reply, "message")); });
}
ChatUser userOf(const Json& reply) { return shaped([&] { return ChatUser::fromJson(object(reply, "user")); }); }
// Doesn't translate exceptions itself; memberRows() calls it inside shaped().
ChatMember memberOf(const Json& row) {
  ChatMember m;
  m.user = ChatUser::fromJson(lenient::at(row, "user"));
  m.role = lenient::_str(lenient::at(row, "role"));
  m.title = lenient::_str(lenient::at(row, "title"));
  // Any other shape leaves the rights at their default, so a row without them is still accepted.
  if (const Json& rights = lenient::at(row, "rights"); rights.is_object()) m.rights = rights;
  return m;
}
// The chat's fields are read leniently, but the message goes through ChatMessage::parse, whose
// exception fails the whole search. Both users of this, search() and searchItemOf(), run it under
// shaped().
MessageHit hitOf(const Json& item) {
  const Json& c = lenient::asMap(lenient::at(item, "chat"));
  return {lenient::_int(lenient::at(c, "id")), lenient::_str(lenient::at(c, "title")), lenient::_str(lenient::at(c, "photo")),
          ChatMessage::parse(lenient::at(item, "message"))};
}
// A search tab's items: the message tabs hold hits, the chat tabs people among the chats.
SearchItem searchItemOf(const std::string& tab, const Json& item) {
  // The raw item is kept in each case. At most one of hit and user is filled, and both stay empty
  // for a chat row or a tab not named below.
  SearchItem out{item, std::nullopt, std::nullopt};
  static const std::set<std::string> kMessageTabs{"media", "links", "files", "music", "voice"};
  // Tab "files" gives a hit, and tab "chats" with kind "user" gives a user. The kind is looked at
  // only for the two chat tabs.
  if (kMessageTabs.contains(tab)) out.hit = hitOf(item);
  else if ((tab == "chats" || tab == "channels") && lenient::_str(lenient::at(item, "kind")) == "user")
    out.user = ChatUser::fromJson(item);
  return out;
}
// Reads the whole reply as one record, where recordsAt() reads a list under a key.
template <class T>
T recordOf(const Json& reply, const char* what) {
  return shaped([&] { return T::fromJson(object(reply, what)); });
}

// A uniform draw below `bound` from the kernel's secure source.
uint64_t secureBelow(uint64_t bound) {
  // The largest draw that keeps remainders uniform. For bound 10, 2^32 % 10 is 6, so the limit is
  // 4294967289 and the six draws above it are rejected. The bound must lie between 1 and 2^32.
  const uint64_t limit = UINT32_MAX - (static_cast<uint64_t>(UINT32_MAX) + 1) % bound;
  while (true) {
    uint32_t r = 0;
    if (getrandom(&r, sizeof r, 0) != sizeof r) {
      // An interrupted read is simply tried again. Other failures throw, as there is no fallback
      // to a weaker generator.
      if (errno == EINTR) continue;
      throw std::runtime_error("no secure random source");
    }
    // A draw above the limit loops for a fresh one. Reducing it anyway would make the small
    // remainders slightly more likely.
    if (r <= limit) return r % bound;
  }
}

Query limitQuery(int64_t limit) { return Query{{"limit", std::to_string(limit)}}; }

}  // namespace

// Joins two independent draws into one decimal string, with high above the lower 32 bits. High 1
// and low 5 give 4294967301. The sum stays below 2^62, so it also fits a signed 64-bit integer.
std::string ChatApi::randomId() {
  const uint64_t high = secureBelow(1ULL << 30);
  // The bound is 4294967295, so low runs from 0 to 4294967294 and can't carry into the high part.
  const uint64_t low = secureBelow((1ULL << 32) - 1);
  return std::to_string((high << 32) + low);
}

// ---------------------------------------------------------------- the frame

Task<Json> ChatApi::_call(std::string method, std::string p, std::optional<Json> body, std::optional<Query> query) {
  // The requests of this class all pass through here. The arguments are held by value in this
  // coroutine's frame, so nothing points back into a caller's strings.
  ApiClient::RequestOptions opts{.body = std::move(body), .query = std::move(query)};
  co_return co_await client_.requestJson(std::move(method), std::move(p), std::move(opts));
}

// A plain function that returns _call()'s task and isn't a coroutine itself. Arguments must be
// moved into _call(), because these parameters are gone by the time the task is awaited.
Task<Json> ChatApi::_get(std::string p, std::optional<Query> query) {
  return _call("GET", std::move(p), std::nullopt, std::move(query));
}
Task<Json> ChatApi::_post(std::string p, std::optional<Json> body) {
  // A missing body becomes an empty object, so leaveChat() and closePoll() post {}.
  return _call("POST", std::move(p), body ? std::move(body) : Json::object(), std::nullopt);
}
Task<Json> ChatApi::_patch(std::string p, Json body) { return _call("PATCH", std::move(p), std::move(body), std::nullopt); }
Task<Json> ChatApi::_put(std::string p, Json body) { return _call("PUT", std::move(p), std::move(body), std::nullopt); }
// Options of a DELETE travel in the query, as no body is passed. deleteDialog() is the one caller
// that has some.
Task<Json> ChatApi::_delete(std::string p, std::optional<Query> query) {
  return _call("DELETE", std::move(p), std::nullopt, std::move(query));
}

// ---------------------------------------------------------------- dialogs, chat and sync

Task<DialogList> ChatApi::dialogs() {
  const Json reply = co_await _get("/chat/v1/dialogs");
  DialogList out;
  out.items = shaped([&] {
    std::vector<ChatPtr> items;
    for (const auto& e : listAt(reply, "items", true)) items.push_back(ChatInfo::parse(e));
    return items;
  });
  // A null user_pts leaves the field at its default, while a value that isn't a number fails the
  // call.
  if (const Json& pts = lenient::at(reply, "user_pts"); !pts.is_null()) out.userPts = numberOf(pts, "user_pts");
  co_return out;
}

Task<ChatPtr> ChatApi::chat(int64_t chatId) {
  const std::string p = path({"chat", "v1", "chats", chatId});
  co_return chatOf(co_await _get(p));
}

Task<Json> ChatApi::sync(int64_t userPts, std::vector<std::pair<int64_t, int64_t>> chatPts) {
  Json chats = Json::object();
  // JSON object keys are text, so the pair {7, 120} becomes "7": 120. If a chat id occurs twice,
  // the later pair wins.
  for (const auto& [id, pts] : chatPts) chats[std::to_string(id)] = pts;
  Json body = {{"user_pts", userPts}, {"chats", std::move(chats)}};
  const Json reply = co_await _post("/chat/v1/sync", std::move(body));
  co_return object(reply, "sync");
}

// The fields go out as given. The returned chat is parsed from the reply, not put together from
// what was sent.
Task<ChatPtr> ChatApi::patchDialog(int64_t chatId, Json fields) {
  const std::string p = path({"chat", "v1", "dialogs", chatId});
  co_return chatOf(co_await _patch(p, std::move(fields)));
}

// Drops the reply without looking at its shape, as the other calls with no result do. Only an
// exception from the request tells the caller of a failure.
Task<void> ChatApi::read(int64_t chatId, int64_t seq) {
  const std::string p = path({"chat", "v1", "dialogs", chatId, "read"});
  Json body = {{"seq", seq}};
  co_await _post(p, std::move(body));
}

Task<void> ChatApi::clearHistory(int64_t chatId, bool revoke) {
  const std::string p = path({"chat", "v1", "dialogs", chatId, "clear"});
  Json body = {{"revoke", revoke}};
  co_await _post(p, std::move(body));
}

Task<void> ChatApi::deleteDialog(int64_t chatId, bool revoke) {
  const std::string p = path({"chat", "v1", "dialogs", chatId});
  // A query holds text, so the flag is spelled out. clearHistory() sends the same flag as a JSON
  // boolean in its body.
  Query q{{"revoke", revoke ? "true" : "false"}};
  co_await _delete(p, std::move(q));
}

Task<ChatPtr> ChatApi::openSaved() { co_return chatOf(co_await _post("/chat/v1/chats/saved")); }

Task<ChatPtr> ChatApi::openPrivate(int64_t userId) {
  Json body = {{"user_id", userId}};
  co_return chatOf(co_await _post("/chat/v1/chats/private", std::move(body)));
}

Task<std::vector<BotInfo>> ChatApi::botInfo(int64_t chatId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "bot-info"});
  const Json reply = co_await _get(p);
  // The list is optional, so a null one means no bots and raises no error.
  co_return recordsAt<BotInfo>(reply, "bots", false);
}

// ---------------------------------------------------------------- messages

Task<MessagePage> ChatApi::messages(int64_t chatId, int64_t limit, std::optional<int64_t> before,
                                    std::optional<int64_t> around) {
  const std::string p = path({"chat", "v1", "chats", chatId, "messages"});
  Query q = limitQuery(limit);
  // Each cursor is added only when set. With neither, the query holds just the limit.
  if (before) q.emplace_back("before", std::to_string(*before));
  if (around) q.emplace_back("around", std::to_string(*around));
  const Json reply = co_await _get(p, std::move(q));
  MessagePage page;
  page.messages = messagesAt(reply, "messages");
  page.hasOlder = isTrue(reply, "has_older");
  page.hasNewer = isTrue(reply, "has_newer");
  co_return page;
}

// The body is the caller's and goes out unchanged; the result is the message as the server
// returned it.
Task<MessagePtr> ChatApi::send(int64_t chatId, Json body) {
  const std::string p = path({"chat", "v1", "chats", chatId, "messages"});
  co_return messageOf(co_await _post(p, std::move(body)));
}

Task<MessagePtr> ChatApi::edit(int64_t chatId, int64_t seq, std::string text, std::vector<MsgEntity> entities) {
  const std::string p = path({"chat", "v1", "chats", chatId, "messages", seq});
  // The entity list is sent even when empty, so an edit without entities carries [] and doesn't
  // leave the field out.
  Json ents = Json::array();
  for (const auto& e : entities) ents.push_back(e.toJson());
  Json body = {{"text", std::move(text)}, {"entities", std::move(ents)}};
  co_return messageOf(co_await _patch(p, std::move(body)));
}

Task<std::vector<int64_t>> ChatApi::deleteMessages(int64_t chatId, std::vector<int64_t> seqs, bool revoke) {
  const std::string p = path({"chat", "v1", "chats", chatId, "messages", "delete"});
  Json body = {{"seqs", seqs}, {"revoke", revoke}};
  const Json reply = co_await _post(p, std::move(body));
  // These are the seqs named in the reply, not the ones asked for, so the two lists can differ. A
  // reply without the list is an error.
  co_return numbersAt(reply, "seqs", true);
}

Task<void> ChatApi::forward(int64_t chatId, std::vector<int64_t> seqs, std::vector<int64_t> toChatIds) {
  const std::string p = path({"chat", "v1", "chats", chatId, "messages", "forward"});
  // The messages and target chats go out in one request. hide_sender is fixed here, so callers
  // can't change it.
  Json body = {{"seqs", seqs}, {"to_chat_ids", toChatIds}, {"hide_sender", false}};
  co_await _post(p, std::move(body));
}

// One POST serves both directions, with the add flag telling them apart. reactors() reads the same
// path with GET.
Task<MessagePtr> ChatApi::react(int64_t chatId, int64_t seq, std::string emoji, bool add) {
  const std::string p = path({"chat", "v1", "chats", chatId, "messages", seq, "reactions"});
  Json body = {{"emoji", std::move(emoji)}, {"add", add}};
  co_return messageOf(co_await _post(p, std::move(body)));
}

Task<std::vector<Json>> ChatApi::reactors(int64_t chatId, int64_t seq) {
  const std::string p = path({"chat", "v1", "chats", chatId, "messages", seq, "reactions"});
  co_return mapsAt(co_await _get(p), "items", true);
}

Task<std::vector<Json>> ChatApi::readers(int64_t chatId, int64_t seq) {
  const std::string p = path({"chat", "v1", "chats", chatId, "messages", seq, "readers"});
  co_return mapsAt(co_await _get(p), "items", true);
}

Task<Json> ChatApi::botCallback(int64_t chatId, int64_t seq, std::string data) {
  const std::string p = path({"chat", "v1", "chats", chatId, "messages", seq, "callback"});
  Json body = {{"data", std::move(data)}};
  const Json reply = co_await _post(p, std::move(body));
  co_return object(reply, "callback");
}

Task<std::vector<MessagePtr>> ChatApi::pins(int64_t chatId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "pins"});
  co_return messagesAt(co_await _get(p), "items");
}

// Pinning and unpinning share this POST and differ only in the pinned flag; notify is sent as true
// in both cases.
Task<void> ChatApi::pin(int64_t chatId, int64_t seq, bool pinned) {
  const std::string p = path({"chat", "v1", "chats", chatId, "pins"});
  Json body = {{"seq", seq}, {"pinned", pinned}, {"notify", true}};
  co_await _post(p, std::move(body));
}

Task<MessagePtr> ChatApi::vote(int64_t chatId, int64_t seq, std::vector<int64_t> options) {
  const std::string p = path({"chat", "v1", "chats", chatId, "polls", seq, "vote"});
  Json body = {{"options", options}};
  co_return messageOf(co_await _post(p, std::move(body)));
}

Task<MessagePtr> ChatApi::closePoll(int64_t chatId, int64_t seq) {
  const std::string p = path({"chat", "v1", "chats", chatId, "polls", seq, "close"});
  co_return messageOf(co_await _post(p));
}

Task<std::vector<std::pair<int64_t, int64_t>>> ChatApi::views(int64_t chatId, std::vector<int64_t> seqs) {
  const std::string p = path({"chat", "v1", "chats", chatId, "views"});
  Json body = {{"seqs", seqs}};
  const Json reply = co_await _post(p, std::move(body));
  std::vector<std::pair<int64_t, int64_t>> out;
  const Json& v = lenient::at(object(reply, "views"), "views");
  // A null value counts as no views and gives an empty result. Other non-objects are refused on
  // the next line.
  if (v.is_null()) co_return out;
  if (!v.is_object()) throw api_errors::badReply("`views` is not an object");
  for (const auto& [key, count] : v.items()) {
    // Keys arrive as text, so the key is wrapped as a JSON string for the lenient integer reader,
    // with -1 as its fallback.
    const Json keyJson = key;
    int64_t seq = lenient::_int(keyJson, -1);
    // Takes "15" but refuses "-3" and "+3", as only the digits 0 to 9 pass. The empty key needs
    // its own test because all_of is true for an empty range. One bad key fails the whole reply.
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }) || seq < 0) {
      throw api_errors::badReply("`views` key is not a decimal integer");
    }
    out.emplace_back(seq, numberOf(count, "views"));
  }
  co_return out;
}

Task<SearchPage> ChatApi::searchIn(int64_t chatId, std::string q, std::string kind, std::optional<int64_t> before) {
  const std::string p = path({"chat", "v1", "chats", chatId, "search"});
  Query query;
  // Empty filters are left out of the query and not sent as blank values.
  if (!q.empty()) query.emplace_back("q", q);
  if (!kind.empty()) query.emplace_back("kind", kind);
  if (before) query.emplace_back("before", std::to_string(*before));
  const Json reply = co_await _get(p, std::move(query));
  SearchPage page;
  page.items = messagesAt(reply, "items");
  page.hasMore = isTrue(reply, "has_more");
  co_return page;
}

Task<void> ChatApi::schedule(int64_t chatId, Json sendBody, WallTime sendAt) {
  const std::string p = path({"chat", "v1", "chats", chatId, "scheduled"});
  // A body that isn't an object is replaced by {}, because setting a key on a JSON list or number
  // would throw.
  Json body = sendBody.is_object() ? std::move(sendBody) : Json::object();
  // Set last, so it replaces a send_at already present in the caller's body.
  body["send_at"] = lenient::utcIso(sendAt);
  co_await _post(p, std::move(body));
}

Task<void> ChatApi::report(Json body) { co_await _post("/chat/v1/reports", std::move(body)); }

// ---------------------------------------------------------------- media

Task<Json> ChatApi::media(int64_t mediaId) {
  const std::string p = path({"media", "v1", "media", mediaId});
  co_return object(co_await _get(p), "media");
}

// Returns pairs of key and entry in the order of the reply's object, with keys left as text. Match
// them to mediaIds by key, not by position. One entry that isn't an object fails the whole call.
Task<SignedEntries> ChatApi::signMedia(std::vector<int64_t> mediaIds) {
  Json body = {{"ids", mediaIds}};
  const Json reply = co_await _post("/media/v1/sign", std::move(body));
  const Json& items = lenient::at(object(reply, "sign"), "items");
  if (!items.is_object()) throw api_errors::badReply("`items` is not an object");
  SignedEntries out;
  for (const auto& [key, entry] : items.items()) {
    if (!entry.is_object()) throw api_errors::badReply("a signed entry is not an object");
    out.emplace_back(key, entry);
  }
  co_return out;
}

// ---------------------------------------------------------------- chats, members and invitations

Task<NewChat> ChatApi::createChat(std::string type, std::string title, std::string about,
                                  std::vector<int64_t> memberIds) {
  Json body = {{"type", std::move(type)}, {"title", std::move(title)}, {"about", std::move(about)},
               {"member_ids", memberIds}};
  const Json reply = co_await _post("/chat/v1/chats", std::move(body));
  NewChat out;
  // The chat's fields and skipped_user_ids sit side by side in one reply, so it is read twice. The
  // second list is optional and is empty when null.
  out.chat = chatOf(reply);
  out.skippedUserIds = numbersAt(reply, "skipped_user_ids", false);
  co_return out;
}

Task<ChatPtr> ChatApi::patchChat(int64_t chatId, Json fields) {
  const std::string p = path({"chat", "v1", "chats", chatId});
  co_return chatOf(co_await _patch(p, std::move(fields)));
}

Task<void> ChatApi::leaveChat(int64_t chatId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "leave"});
  co_await _post(p);
}

Task<void> ChatApi::deleteChat(int64_t chatId) {
  const std::string p = path({"chat", "v1", "chats", chatId});
  co_await _delete(p);
}

// Returns raw rows, from which memberRows() makes typed ones. An empty q or role isn't sent. The
// limit is fixed at 200 and there is no cursor for asking for more.
Task<std::vector<Json>> ChatApi::members(int64_t chatId, std::string q, std::string role) {
  const std::string p = path({"chat", "v1", "chats", chatId, "members"});
  Query query;
  if (!q.empty()) query.emplace_back("q", q);
  if (!role.empty()) query.emplace_back("role", role);
  query.emplace_back("limit", "200");
  co_return mapsAt(co_await _get(p, std::move(query)), "items", true);
}

Task<std::vector<ChatMember>> ChatApi::memberRows(int64_t chatId, std::string q, std::string role) {
  Task<std::vector<Json>> call = members(chatId, std::move(q), std::move(role));
  const std::vector<Json> rows = co_await call;
  // members() has already checked that each row is an object. shaped() is still needed for the
  // conversions in memberOf(), which can throw on the fields inside.
  co_return shaped([&] {
    std::vector<ChatMember> out;
    out.reserve(rows.size());
    for (const Json& r : rows) out.push_back(memberOf(r));
    return out;
  });
}

Task<Json> ChatApi::memberAction(int64_t chatId, int64_t userId, std::string action, MemberChange change) {
  const std::string p = path({"chat", "v1", "chats", chatId, "members", userId});
  Json body = {{"action", std::move(action)}};
  // Only fields that are set enter the body. A change holding just a title sends the action and
  // title, so an unset field stays distinct from an empty one.
  if (change.rights) body["rights"] = *change.rights;
  if (change.title) body["title"] = *change.title;
  if (change.perms) body["perms"] = *change.perms;
  if (change.until) body["until"] = lenient::utcIso(*change.until);
  co_return object(co_await _patch(p, std::move(body)), "member");
}

Task<Json> ChatApi::addMembers(int64_t chatId, std::vector<int64_t> userIds) {
  const std::string p = path({"chat", "v1", "chats", chatId, "members"});
  Json body = {{"user_ids", userIds}};
  co_return object(co_await _post(p, std::move(body)), "members");
}

Task<void> ChatApi::transfer(int64_t chatId, int64_t userId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "transfer"});
  Json body = {{"user_id", userId}};
  co_await _post(p, std::move(body));
}

Task<std::vector<Json>> ChatApi::invites(int64_t chatId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "invites"});
  co_return mapsAt(co_await _get(p), "items", true);
}

Task<Json> ChatApi::createInvite(int64_t chatId, bool requiresApproval, std::optional<WallTime> expiry,
                                 std::string title, std::optional<int64_t> usageLimit) {
  const std::string p = path({"chat", "v1", "chats", chatId, "invites"});
  Json body = {{"title", std::move(title)}};
  // Expiry and usage limit are left out when unset, not sent as null. The title and
  // requires_approval go out in each request.
  if (expiry) body["expire_at"] = lenient::utcIso(*expiry);
  if (usageLimit) body["usage_limit"] = *usageLimit;
  body["requires_approval"] = requiresApproval;
  co_return object(co_await _post(p, std::move(body)), "invite");
}

// Invite codes are one encoded segment like every other value in a path.
Task<void> ChatApi::revokeInvite(int64_t chatId, std::string inviteCode) {
  const std::string p = path({"chat", "v1", "chats", chatId, "invites", inviteCode});
  co_await _delete(p);
}

Task<std::vector<JoinRequest>> ChatApi::joinRequests(int64_t chatId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "join-requests"});
  // The rows are copies, so they outlive the awaited reply, which ends with this statement.
  const std::vector<Json> rows = mapsAt(co_await _get(p), "items", true);
  co_return shaped([&] {
    std::vector<JoinRequest> out;
    for (const Json& r : rows) out.push_back({ChatUser::fromJson(lenient::at(r, "user")), lenient::_str(lenient::at(r, "about"))});
    return out;
  });
}

// Approval and refusal are the same POST, told apart by the boolean.
Task<void> ChatApi::decideJoin(int64_t chatId, int64_t userId, bool approve) {
  const std::string p = path({"chat", "v1", "chats", chatId, "join-requests", userId});
  Json body = {{"approve", approve}};
  co_await _post(p, std::move(body));
}

// A GET on the path that join() posts to, so looking at an invite and using it differ in method
// and body.
Task<Json> ChatApi::invitePreview(std::string code) {
  const std::string p = path({"chat", "v1", "join", code});
  co_return object(co_await _get(p), "invite");
}

Task<Json> ChatApi::join(std::string code) {
  const std::string p = path({"chat", "v1", "join", code});
  Json body = {{"about", ""}};
  co_return object(co_await _post(p, std::move(body)), "join");
}

// Names the chat by id, where join() goes by an invite code.
Task<void> ChatApi::joinPublic(int64_t chatId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "join"});
  co_await _post(p);
}

// ---------------------------------------------------------------- the social layer

Task<Json> ChatApi::me() { co_return object(co_await _get("/social/v1/me"), "me"); }

Task<Json> ChatApi::patchMe(Json fields) { co_return object(co_await _patch("/social/v1/me", std::move(fields)), "me"); }

Task<ChatUser> ChatApi::user(int64_t userId) {
  const std::string p = path({"social", "v1", "users", userId});
  co_return userOf(co_await _get(p));
}

Task<std::vector<ChatUser>> ChatApi::contacts() {
  co_return recordsAt<ChatUser>(co_await _get("/social/v1/contacts"), "items", true);
}

Task<ChatUser> ChatApi::addContact(int64_t userId, std::string alias) {
  Json body = {{"user_id", userId}, {"alias", std::move(alias)}};
  co_return userOf(co_await _post("/social/v1/contacts", std::move(body)));
}

Task<void> ChatApi::removeContact(int64_t userId) {
  const std::string p = path({"social", "v1", "contacts", userId});
  co_await _delete(p);
}

Task<ChatUser> ChatApi::findByPhone(std::string phone) {
  Json body = {{"phone", std::move(phone)}};
  co_return userOf(co_await _post("/social/v1/find-by-phone", std::move(body)));
}

Task<std::vector<ChatUser>> ChatApi::blocks() {
  co_return recordsAt<ChatUser>(co_await _get("/social/v1/blocks"), "items", true);
}

// The user is named in the body here and in the path by unblock(). addContact() and
// removeContact() split the same way.
Task<void> ChatApi::block(int64_t userId) {
  Json body = {{"user_id", userId}};
  co_await _post("/social/v1/blocks", std::move(body));
}

Task<void> ChatApi::unblock(int64_t userId) {
  const std::string p = path({"social", "v1", "blocks", userId});
  co_await _delete(p);
}

Task<Json> ChatApi::resolve(std::string username) {
  const std::string p = path({"social", "v1", "resolve", username});
  co_return object(co_await _get(p), "resolve");
}

Task<ChatUser> ChatApi::resolvePublicId(std::string publicId) {
  const std::string p = path({"social", "v1", "resolve-id", publicId});
  const Json reply = co_await _get(p);
  // The user sits under its own key in this reply, while user() parses the whole reply as one. The
  // object check comes first, so the lookup has an object to read.
  co_return shaped([&] { return ChatUser::fromJson(lenient::at(object(reply, "resolve"), "user")); });
}

// A set publicId wins and the username is then ignored. That branch reduces the user to a small
// record: id 42 gives {"type": "user", "user": {"id": 42}}. The other branch returns the reply of
// resolve() as it came, so code that handles both can count only on the id in the first.
Task<Json> ChatApi::resolveCard(ApiClient client, std::optional<std::string> publicId, std::string username) {
  // A local of this coroutine's frame, so it stays alive until the await below has finished.
  ChatApi api(std::move(client));
  if (publicId) {
    Task<ChatUser> resolving = api.resolvePublicId(*publicId);
    const ChatUser user = co_await resolving;
    co_return Json{{"type", "user"}, {"user", {{"id", user.id}}}};
  }
  Task<Json> resolving = api.resolve(std::move(username));
  co_return co_await resolving;
}

Task<Json> ChatApi::setUsername(std::string username) {
  Json body = {{"username", std::move(username)}};
  co_return object(co_await _put("/social/v1/me/username", std::move(body)), "username");
}

Task<UsernameCheck> ChatApi::checkUsername(std::string text) {
  Query q{{"u", text}};
  const Json reply = co_await _get("/social/v1/username-check", std::move(q));
  // Called for its check alone, since the fields are read from the reply just below. Without it, a
  // reply that isn't an object would go straight to the lenient reads.
  object(reply, "username-check");
  co_return UsernameCheck{isTrue(reply, "ok"), lenient::_str(lenient::at(reply, "reason"))};
}

Task<Json> ChatApi::mySanctions() { co_return object(co_await _get("/social/v1/me/sanctions"), "sanctions"); }

Task<Json> ChatApi::appealSanction(int64_t sanctionId, std::string text) {
  const std::string p = path({"social", "v1", "sanctions", sanctionId, "appeal"});
  Json body = {{"text", std::move(text)}};
  co_return object(co_await _post(p, std::move(body)), "appeal");
}

// ---------------------------------------------------------------- folders, stickers, search, export, calls

Task<std::vector<ChatFolder>> ChatApi::folders() {
  co_return recordsAt<ChatFolder>(co_await _get("/chat/v1/folders"), "items", true);
}

// Sends the full list in one PUT, so an empty one goes out as {"items": []}. The result holds the
// folders parsed from the reply, not the ones passed in.
Task<std::vector<ChatFolder>> ChatApi::saveFolders(std::vector<ChatFolder> list) {
  Json items = Json::array();
  for (const auto& f : list) items.push_back(f.toJson());
  Json body = {{"items", std::move(items)}};
  const Json reply = co_await _put("/chat/v1/folders", std::move(body));
  co_return recordsAt<ChatFolder>(reply, "items", true);
}

Task<StickerSets> ChatApi::stickerSets() {
  const Json reply = co_await _get("/chat/v1/stickers/sets");
  StickerSets out;
  // Either list may be null and is then empty, but a value of another type fails the call.
  out.installed = recordsAt<StickerSetInfo>(reply, "installed", false);
  out.created = recordsAt<StickerSetInfo>(reply, "created", false);
  co_return out;
}

Task<StickerSetInfo> ChatApi::stickerSet(int64_t setId) {
  const std::string p = path({"chat", "v1", "stickers", "sets", setId});
  co_return recordOf<StickerSetInfo>(co_await _get(p), "sticker set");
}

Task<StickerSetInfo> ChatApi::createStickerSet(std::string title) {
  Json body = {{"title", std::move(title)}};
  const Json reply = co_await _post("/chat/v1/stickers/sets", std::move(body));
  co_return recordOf<StickerSetInfo>(reply, "sticker set");
}

Task<StickerSetInfo> ChatApi::renameStickerSet(int64_t setId, std::string title) {
  const std::string p = path({"chat", "v1", "stickers", "sets", setId});
  Json body = {{"title", std::move(title)}};
  co_return recordOf<StickerSetInfo>(co_await _patch(p, std::move(body)), "sticker set");
}

Task<void> ChatApi::deleteStickerSet(int64_t setId) {
  const std::string p = path({"chat", "v1", "stickers", "sets", setId});
  co_await _delete(p);
}

Task<StickerItem> ChatApi::addSticker(int64_t setId, int64_t mediaId, std::string emoji) {
  const std::string p = path({"chat", "v1", "stickers", "sets", setId, "stickers"});
  Json body = {{"media_id", mediaId}, {"emoji", std::move(emoji)}};
  // The reply is read as the single sticker, not as the updated set, so a set the caller already
  // holds doesn't change.
  co_return recordOf<StickerItem>(co_await _post(p, std::move(body)), "sticker");
}

Task<void> ChatApi::removeSticker(int64_t setId, int64_t stickerId) {
  const std::string p = path({"chat", "v1", "stickers", "sets", setId, "stickers", stickerId});
  co_await _delete(p);
}

// Installing and uninstalling use the same path, and only the method, POST or DELETE, separates
// them.
Task<void> ChatApi::installStickerSet(int64_t setId) {
  const std::string p = path({"chat", "v1", "stickers", "sets", setId, "install"});
  co_await _post(p);
}

Task<void> ChatApi::uninstallStickerSet(int64_t setId) {
  const std::string p = path({"chat", "v1", "stickers", "sets", setId, "install"});
  co_await _delete(p);
}

Task<SearchHits> ChatApi::search(std::string q) {
  Query query{{"q", q}};
  // This must be a copy. object() returns a reference into the awaited temporary, which is
  // destroyed at the end of this statement.
  const Json reply = object(co_await _get("/chat/v1/search", std::move(query)), "search");
  co_return shaped([&] {
    SearchHits out;
    // The three lists are optional, so a reply may leave a kind of result null and that list is
    // then empty.
    out.chats = mapsAt(reply, "chats", false);
    out.users = recordsAt<ChatUser>(reply, "users", false);
    for (const Json& m : mapsAt(reply, "messages", false)) out.messages.push_back(hitOf(m));
    return out;
  });
}

Task<GlobalSearchPage> ChatApi::searchTab(std::string tab, std::string q, std::optional<int64_t> beforeId) {
  // The tab is sent in each request and also decides below how searchItemOf() reads the items.
  Query query{{"tab", tab}};
  if (!q.empty()) query.emplace_back("q", q);
  if (beforeId) query.emplace_back("before_id", std::to_string(*beforeId));
  query.emplace_back("limit", "30");
  const Json reply = co_await _get("/chat/v1/search", std::move(query));
  GlobalSearchPage page;
  page.items = shaped([&] {
    std::vector<SearchItem> items;
    // Unlike in search(), the list is required here, so a reply without it is an error and not an
    // empty page.
    for (const Json& item : mapsAt(reply, "items", true)) items.push_back(searchItemOf(tab, item));
    return items;
  });
  page.hasMore = isTrue(reply, "has_more");
  // A null cursor leaves nextBeforeId at its default. A set one can be passed back as beforeId to
  // ask for the next page.
  if (const Json& next = lenient::at(reply, "next_before_id"); !next.is_null()) {
    page.nextBeforeId = numberOf(next, "next_before_id");
  }
  co_return page;
}

Task<Json> ChatApi::startExport() { co_return object(co_await _post("/chat/v1/export"), "export"); }

// Reads with GET the path that startExport() posts to.
Task<Json> ChatApi::exportStatus() { co_return object(co_await _get("/chat/v1/export"), "export"); }

Task<std::vector<Json>> ChatApi::scheduled(int64_t chatId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "scheduled"});
  co_return mapsAt(co_await _get(p), "items", true);
}

// The entry is addressed by its scheduled id, not by a message seq; sendScheduledNow() does the
// same.
Task<void> ChatApi::unschedule(int64_t chatId, int64_t scheduledId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "scheduled", scheduledId});
  co_await _delete(p);
}

Task<void> ChatApi::sendScheduledNow(int64_t chatId, int64_t scheduledId) {
  const std::string p = path({"chat", "v1", "chats", chatId, "scheduled", scheduledId, "send-now"});
  co_await _post(p);
}

// A null list counts as no calls, but the reply itself must still be an object.
Task<std::vector<Json>> ChatApi::callHistory() { co_return mapsAt(co_await _get("/chat/v1/calls"), "items", false); }

// The list sits under ice_servers here, not under items, and may be null, which gives an empty
// result.
Task<std::vector<Json>> ChatApi::iceServers() {
  co_return mapsAt(co_await _get("/chat/v1/calls/ice-servers"), "ice_servers", false);
}

}  // namespace chat
