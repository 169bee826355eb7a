/*
 * Turns each forum call into an HTTP request and its JSON reply into typed records. A public
 * method builds the path and the query or body, a verb helper packs them into request options, and
 * sendJson passes them to the client. readAs then applies a reader to the reply, and shared puts
 * the posts it holds through posts_, so that screens work on common records. Calls that return
 * people, tags, polls or plain JSON skip that last step. The tasks refer to the client and the
 * store, so both must outlive them.
 */
#include "app/forum/api.h"

#include "shared/client/api_shape.h"
#include "shared/client/url_build.h"
#include "shared/models/iso_time.h"
#include "shared/models/json_keys.h"

// Paths, queries and bodies are built here, outside any coroutine (GCC 12 frees
// temporaries that live across a co_await too early); the coroutines below take
// everything by value and read replies through plain function pointers.

namespace forum {
namespace {

using api_shape::path;
using chat::lenient::at;

// T is deduced from the reader's return type: readAs(..., &postOf) gives a Task<FPostPtr> without
// naming the type.
template <class T>
using Reader = T (*)(const Json&);

// One request; a path that could not be built fails like a reply of the wrong shape.
Task<Json> sendJson(ApiClient& client, std::string method, api_shape::Path p, ApiClient::RequestOptions opts) {
  // Thrown inside the coroutine, so the caller meets it when awaiting the task, as with a failed
  // reply, and no request is sent.
  if (p.error) throw api_errors::badReply("path: a segment is empty, \".\" or \"..\"");
  co_return co_await client.requestJson(std::move(method), std::move(p.text), std::move(opts));
}

template <class T>
Task<T> readAs(Task<Json> call, Reader<T> read) {
  // The reply stays in this frame while the reader runs, because readers such as editsOf walk it
  // through pointers and references.
  Json reply = co_await call;
  co_return api_shape::parsed([&] { return read(reply); });
}

// Must stay above shared: argument-dependent lookup does not search an unnamed namespace, so the
// template finds this overload only if it is already declared. The loop takes each pointer by
// reference, so a pointer exchanged by the store ends up in the thread itself.
void internPosts(FPostStore& store, FPostThread& thread) {
  internPosts(store, thread.post);
  for (FPostPtr& up : thread.ancestors) internPosts(store, up);
}

// A read whose posts go through the store: one record per post id.
template <class T>
Task<T> shared(Task<T> call, FPostStore* store) {
  // Interning waits for a complete, parsed value; a failed call throws here and leaves the store
  // as it was.
  T value = co_await std::move(call);
  internPosts(*store, value);
  co_return value;
}

// ---- reply readers
VPage<FTimelineItem> itemsOf(const Json& r) { return fPage<FTimelineItem>(r, &FTimelineItem::fromJson); }
VPage<FPostPtr> postsOf(const Json& r) { return fPage<FPostPtr>(r, &FPost::fromJson); }
VPage<VPerson> peopleOf(const Json& r) { return fPage<VPerson>(r, &VPerson::fromJson); }
VPage<FTrendingTag> tagsOf(const Json& r) { return fPage<FTrendingTag>(r, &FTrendingTag::fromJson); }
// These wrappers give the record parsers the exact signature that Reader asks for.
FPostPtr postOf(const Json& r) { return FPost::fromJson(r); }
FPoll pollOf(const Json& r) { return FPoll::fromJson(r); }
FProfile profileOf(const Json& r) { return FProfile::fromJson(r); }
Json mapOf(const Json& r) { return chat::lenient::_map(r); }

// The reply itself when it is a list, else its "items" when that is one.
const Json* listOrItems(const Json& r) {
  // The pointer looks into r and is good only as long as r lives. Both [a, b] and {"items": [a,
  // b]} give the list; {"items": 5} gives null, which the callers turn into an empty vector and
  // not an error.
  if (r.is_array()) return &r;
  if (const Json& items = at(r, "items"); items.is_array()) return &items;
  return nullptr;
}

FPostThread threadOf(const Json& r) {
  FPostThread t;
  t.post = FPost::fromJson(at(r, "post"));
  // Missing or malformed ancestors leave the list empty, so a post without parents needs no
  // special case.
  if (const Json& list = at(r, "ancestors"); list.is_array())
    for (const Json& e : list) t.ancestors.push_back(FPost::fromJson(e));
  return t;
}

std::vector<FEdit> editsOf(const Json& r) {
  std::vector<FEdit> out;
  if (const Json* list = listOrItems(r))
    for (const Json& e : *list) out.push_back(FEdit::fromJson(e));
  return out;
}

std::vector<std::string> wordsOf(const Json& r) {
  std::vector<std::string> out;
  // Text entries are taken as they are. Others go through textForm, since get<std::string>() would
  // throw on a number and lose the whole list.
  if (const Json* list = listOrItems(r))
    for (const Json& e : *list) out.push_back(e.is_string() ? e.get<std::string>() : json_keys::textForm(e));
  return out;
}

FTrending trendingOf(const Json& r) {
  FTrending t;
  // The two parts are read independently: without a list the items stay empty, and without a text
  // date updatedAt stays unset.
  if (const Json& items = at(r, "items"); items.is_array())
    for (const Json& e : items) t.items.push_back(FTrendingTag::fromJson(e));
  if (const Json& at_ = at(r, "updated_at"); at_.is_string()) t.updatedAt = iso_time::parse(at_.get<std::string>());
  return t;
}

// No cursor becomes a JSON null, which _get drops. The first page thus goes out with no cursor
// parameter, while a cursor "abc" is sent as cursor=abc.
Json cursorQuery(const ForumApi::Opt& cursor) { return Json{{"cursor", cursor ? Json(*cursor) : Json()}}; }

}  // namespace

// ---------------------------------------------------------------- verbs

Task<Json> ForumApi::_get(api_shape::Path p, std::optional<Json> query) {
  ApiClient::RequestOptions o;
  if (query) {
    // Null values are left out; the rest go as their text form.
    url_build::Query q;
    for (const auto& [k, v] : query->items()) {
      if (v.is_null()) continue;
      q.emplace_back(k, v.is_string() ? v.get<std::string>() : json_keys::textForm(v));
    }
    o.query = std::move(q);
  }
  return sendJson(client_, "GET", std::move(p), std::move(o));
}

// Without a body this sends an empty object, unlike _delete, which then sends none.
Task<Json> ForumApi::_post(api_shape::Path p, std::optional<Json> body) {
  ApiClient::RequestOptions o;
  o.body = body ? std::move(*body) : Json::object();
  return sendJson(client_, "POST", std::move(p), std::move(o));
}

// An absent body stays absent in the options; removeMuteWord is the caller that passes one.
Task<Json> ForumApi::_delete(api_shape::Path p, std::optional<Json> body) {
  ApiClient::RequestOptions o;
  o.body = std::move(body);
  return sendJson(client_, "DELETE", std::move(p), std::move(o));
}

Task<Json> ForumApi::_patch(api_shape::Path p, Json body) {
  ApiClient::RequestOptions o;
  o.body = std::move(body);
  return sendJson(client_, "PATCH", std::move(p), std::move(o));
}

Task<Json> ForumApi::_put(api_shape::Path p, Json body) {
  ApiClient::RequestOptions o;
  o.body = std::move(body);
  return sendJson(client_, "PUT", std::move(p), std::move(o));
}

// Switching on is a POST with an empty object, switching off a DELETE of the same path without a
// body. The caller states the wanted state, so nothing here needs to know the current one.
Task<Json> ForumApi::_toggle(api_shape::Path p, bool on) { return on ? _post(std::move(p)) : _delete(std::move(p)); }

// ---------------------------------------------------------------- timelines and posts

Task<VPage<FTimelineItem>> ForumApi::followingTimeline(Opt cursor) {
  // Read from the inside out: request, then reader, then store. The other post reads follow the
  // same chain.
  return shared(readAs(_get(path({"forum", "v1", "timeline", "following"}), cursorQuery(cursor)), &itemsOf), &posts_);
}

Task<VPage<FTimelineItem>> ForumApi::foryou(int64_t page) {
  // Paged by number and not by cursor; the page is sent even when it is 0.
  return shared(readAs(_get(path({"forum", "v1", "timeline", "foryou"}), Json{{"page", page}}), &itemsOf), &posts_);
}

Task<FPostThread> ForumApi::post(std::string pid) {
  // Uses the thread overload of internPosts, so the ancestors are shared as well as the post.
  return shared(readAs(_get(path({"forum", "v1", "posts", pid})), &threadOf), &posts_);
}

Task<VPage<FPostPtr>> ForumApi::replies(std::string pid, Opt cursor, std::string sort) {
  Json q{{"sort", sort}, {"cursor", cursor ? Json(*cursor) : Json()}};
  return shared(readAs(_get(path({"forum", "v1", "posts", pid, "replies"}), std::move(q)), &postsOf), &posts_);
}

Task<VPage<VPerson>> ForumApi::likers(std::string pid, Opt cursor) {
  // People are not posts, so the result does not pass through the store.
  return readAs(_get(path({"forum", "v1", "posts", pid, "likers"}), cursorQuery(cursor)), &peopleOf);
}

Task<VPage<FPostPtr>> ForumApi::quotes(std::string pid, Opt cursor) {
  return shared(readAs(_get(path({"forum", "v1", "posts", pid, "quotes"}), cursorQuery(cursor)), &postsOf), &posts_);
}

Task<std::vector<FEdit>> ForumApi::edits(std::string pid) {
  return readAs(_get(path({"forum", "v1", "posts", pid, "edits"})), &editsOf);
}

Task<FPoll> ForumApi::vote(std::string pid, int64_t option) {
  // Only the poll comes back. The post's record in posts_ is not touched here, so showing the new
  // counts is up to the caller.
  return readAs(_post(path({"forum", "v1", "posts", pid, "vote"}), Json{{"option", option}}), &pollOf);
}

Task<Json> ForumApi::like(std::string pid, bool on) {
  // The reply stays JSON and is not merged into the stored post; the same holds for repost and
  // bookmark.
  return readAs(_toggle(path({"forum", "v1", "posts", pid, "like"}), on), &mapOf);
}

Task<Json> ForumApi::repost(std::string pid, bool on) {
  return readAs(_toggle(path({"forum", "v1", "posts", pid, "repost"}), on), &mapOf);
}

Task<Json> ForumApi::bookmark(std::string pid, bool on) {
  return readAs(_toggle(path({"forum", "v1", "posts", pid, "bookmark"}), on), &mapOf);
}

// Here and in deletePost the reply is handed back without a reader, so its shape is not checked.
Task<Json> ForumApi::pin(std::string pid, bool on) { return _toggle(path({"forum", "v1", "posts", pid, "pin"}), on); }

Task<Json> ForumApi::deletePost(std::string pid) { return _delete(path({"forum", "v1", "posts", pid})); }

// The text is sent even when empty; the other parts appear only when given.
Json ForumApi::newPostBody(const NewPost& p) {
  Json body{{"text", p.text}};
  if (!p.mediaUrls.empty()) body["media"] = p.mediaUrls;
  if (p.card) body["card"] = *p.card;
  if (p.quotePid) body["quote_pid"] = *p.quotePid;
  if (p.replyToPid) body["reply_to_pid"] = *p.replyToPid;
  // An empty option list counts as no poll, and its minutes are dropped too: no options with 30
  // minutes sends no "poll" at all. Options "a" and "b" without minutes send {"options": ["a",
  // "b"], "minutes": 5}.
  if (p.pollOptions && !p.pollOptions->empty())
    body["poll"] = Json{{"options", *p.pollOptions}, {"minutes", p.pollMinutes.value_or(5)}};
  if (p.replyPolicy) body["reply_policy"] = *p.replyPolicy;
  return body;
}

Task<FPostPtr> ForumApi::createPost(NewPost p) {
  // The new post enters the store at once, so later reads of the same id meet this record.
  return shared(readAs(_post(path({"forum", "v1", "posts"}), newPostBody(p)), &postOf), &posts_);
}

Task<FPostPtr> ForumApi::editPost(std::string pid, std::string text) {
  return readAs(_patch(path({"forum", "v1", "posts", pid}), Json{{"text", std::move(text)}}), &postOf);
}

Task<std::string> ForumApi::uploadImage(Bytes bytes, std::string fileName) {
  // Goes to the client's own upload call and not through the verbs above, with a limit of 60
  // seconds.
  return client_.uploadImage(std::move(bytes), std::move(fileName), "forum", kUploadTimeout);
}

Task<Json> ForumApi::appeal(std::string pid, std::string text) {
  return _post(path({"forum", "v1", "posts", pid, "appeal"}), Json{{"text", std::move(text)}});
}

Task<Json> ForumApi::report(std::string pid, std::string reasonCode, std::string note) {
  // The post id travels in the body here, so the path's segment rules do not apply to it.
  Json body{{"pid", std::move(pid)}, {"reason_code", std::move(reasonCode)}, {"note", std::move(note)}};
  return _post(path({"forum", "v1", "reports"}), std::move(body));
}

Task<Json> ForumApi::reportViews(std::vector<std::string> pids, Opt deviceId) {
  Json body{{"pids", std::move(pids)}};
  // Without a device id the key is left out and not sent as null; null values are dropped only
  // from queries, not from bodies.
  if (deviceId) body["device_id"] = *deviceId;
  return _post(path({"forum", "v1", "posts", "views"}), std::move(body));
}

// ---------------------------------------------------------------- people

Task<FProfile> ForumApi::profile(int64_t uid) {
  // Posts carried by the profile are shared too, through the internPosts overload for FProfile.
  return shared(readAs(_get(path({"forum", "v1", "users", uid, "profile"})), &profileOf), &posts_);
}

Task<VPage<FTimelineItem>> ForumApi::userPosts(int64_t uid, Opt cursor, std::string tab) {
  Json q{{"tab", std::move(tab)}, {"cursor", cursor ? Json(*cursor) : Json()}};
  return shared(readAs(_get(path({"forum", "v1", "users", uid, "posts"}), std::move(q)), &itemsOf), &posts_);
}

Task<VPage<VPerson>> ForumApi::followers(int64_t uid, Opt cursor) {
  // The follow graph lives under "social" and not "forum", as do following and follow.
  return readAs(_get(path({"social", "v1", "users", uid, "followers"}), cursorQuery(cursor)), &peopleOf);
}

Task<VPage<VPerson>> ForumApi::following(int64_t uid, Opt cursor) {
  return readAs(_get(path({"social", "v1", "users", uid, "following"}), cursorQuery(cursor)), &peopleOf);
}

Task<Json> ForumApi::follow(int64_t uid, bool on) {
  return readAs(_toggle(path({"social", "v1", "users", uid, "follow"}), on), &mapOf);
}

// ---------------------------------------------------------------- the viewer's own

Task<VPage<FPostPtr>> ForumApi::bookmarks(Opt cursor) {
  return shared(readAs(_get(path({"forum", "v1", "me", "bookmarks"}), cursorQuery(cursor)), &postsOf), &posts_);
}

Task<Json> ForumApi::settings() { return readAs(_get(path({"forum", "v1", "me", "settings"})), &mapOf); }

Task<Json> ForumApi::putSettings(bool personalize) {
  return readAs(_put(path({"forum", "v1", "me", "settings"}), Json{{"personalize", personalize}}), &mapOf);
}

Task<Json> ForumApi::formula() { return readAs(_get(path({"forum", "v1", "rank", "formula"})), &mapOf); }

Task<std::vector<std::string>> ForumApi::muteWords() {
  return readAs(_get(path({"forum", "v1", "me", "mute-words"})), &wordsOf);
}

Task<std::vector<std::string>> ForumApi::addMuteWord(std::string word) {
  // The answer is read like that of muteWords. A reply with no list in it gives an empty vector,
  // not an error.
  return readAs(_post(path({"forum", "v1", "me", "mute-words"}), Json{{"word", std::move(word)}}), &wordsOf);
}

Task<std::vector<std::string>> ForumApi::removeMuteWord(std::string word) {
  // The word goes in the body and not the path, so a word such as ".." can be removed although it
  // would be refused as a path segment.
  return readAs(_delete(path({"forum", "v1", "me", "mute-words"}), Json{{"word", std::move(word)}}), &wordsOf);
}

// ---------------------------------------------------------------- tags and search

Task<FTrending> ForumApi::trending() { return readAs(_get(path({"forum", "v1", "tags", "trending"})), &trendingOf); }

Task<VPage<FPostPtr>> ForumApi::tagPosts(std::string tag, std::string sort, Opt cursor, std::optional<int64_t> page) {
  // Cursor and page are both optional and the unset one is dropped: sort "hot" with page 2 and no
  // cursor sends only sort and page.
  Json q{{"sort", std::move(sort)}, {"cursor", cursor ? Json(*cursor) : Json()}, {"page", page ? Json(*page) : Json()}};
  return shared(readAs(_get(path({"forum", "v1", "tags", tag, "posts"}), std::move(q)), &postsOf), &posts_);
}

Task<VPage<FPostPtr>> ForumApi::searchPosts(std::string q, int64_t page) {
  // The three searches share one endpoint. "type" decides what the rows are, so it must match the
  // reader passed below: posts with postsOf, users with peopleOf, tags with tagsOf.
  Json query{{"q", std::move(q)}, {"type", "posts"}, {"page", page}};
  return shared(readAs(_get(path({"forum", "v1", "search"}), std::move(query)), &postsOf), &posts_);
}

Task<VPage<VPerson>> ForumApi::searchUsers(std::string q, int64_t page) {
  Json query{{"q", std::move(q)}, {"type", "users"}, {"page", page}};
  return readAs(_get(path({"forum", "v1", "search"}), std::move(query)), &peopleOf);
}

Task<VPage<FTrendingTag>> ForumApi::searchTags(std::string q, int64_t page) {
  Json query{{"q", std::move(q)}, {"type", "tags"}, {"page", page}};
  return readAs(_get(path({"forum", "v1", "search"}), std::move(query)), &tagsOf);
}

}  // namespace forum
