// The fake platform's video comments as the comment views read them: threads with
// "root_id", three preview replies and "reply_count"; the "hot" (most liked first) and
// "new" orders by cursor, pinned first, with "count" and "allow_comments" on every page;
// votes; pins by the uploader only; deletion by the author or the uploader (403 otherwise);
// a thread's replies with its "root". Routes here replace area_video's (added later, they
// win); its model is shared. The seed: the demo video's 300 comments with mentions of
// seeded usernames, a three-part video resumed at its third part, reposts with and
// without a source, a video without parts and one of the demo user's own.
#include <algorithm>
#include <string>
#include <vector>

#include "area_auth.h"
#include "area_video.h"

namespace area_video_comments {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

// Comments per page, replies per replies page.
constexpr size_t kPage = 20;

// State this area keeps beside area_video's model, keyed by the same comment ids. A reply has an
// entry in parents and a top-level comment has none. The thread a reply belongs to is kept on the
// comment itself, as rootId.
struct Model {
  std::map<std::string, int64_t> usernames;
  std::map<int64_t, int64_t> parents;                    // reply → the comment it answers
  std::map<int64_t, std::vector<std::string>> mentions;  // comment → usernames it mentions
};

namespace {

area_video::Model& model(fake::FakePlatform& p) { return p.model<area_video::Model>(); }

// The usernames the seed gives some users (lower-case): mentions name them.
std::map<std::string, int64_t>& usernames(fake::FakePlatform& p) { return p.model<Model>().usernames; }

// An anonymous request gives nullopt instead of an error, so reading works without a login;
// handlers that write call requireUser.
std::optional<int64_t> viewerOf(fake::FakePlatform& p, const Request& req) {
  const auto u = p.optionalUser(req);
  return u ? std::optional(u->id) : std::nullopt;
}

// A video that is not published is shown to its owner alone. Other viewers get the same 404 as for
// an unknown vid, so the reply does not reveal that it exists.
area_video::Video& visible(fake::FakePlatform& p, const Request& req) {
  auto it = model(p).videos.find(req.param("vid"));
  if (it == model(p).videos.end()) throw HttpError(404, "视频不存在");
  const auto me = viewerOf(p, req);
  if (it->second.status != "published" && (!me || *me != it->second.ownerId)) throw HttpError(404, "视频不存在");
  return it->second;
}

// Returns a reference into the shared model, so a vote or pin made through it is stored at once.
// It dangles once the comment is erased.
area_video::Comment& commentAt(fake::FakePlatform& p, const Request& req) {
  auto it = model(p).comments.find(fake::pathId(req));
  if (it == model(p).comments.end()) throw HttpError(404, "评论不存在");
  return it->second;
}

// Down votes are stored as -1 and not subtracted: votes of 1, 1 and -1 give 2 likes.
int64_t likesOf(const area_video::Comment& c) {
  return std::count_if(c.votes.begin(), c.votes.end(), [](const auto& v) { return v.second > 0; });
}

// The @names of a text that are usernames here, lower-cased, each once.
std::vector<std::string> mentionsIn(fake::FakePlatform& p, const std::string& text) {
  std::vector<std::string> out;
  // The search resumes one byte after each '@', so "@@xiaoman" first yields an empty name, which
  // no user has, and then "xiaoman". A name ends at the first byte that is neither a letter, a
  // digit nor '_'.
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    size_t end = at + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    std::string name = text.substr(at + 1, end - at - 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // Lower-casing comes before this lookup because the keys are lower-case: "@Lao_Zhou
    // @nobody_here" gives just "lao_zhou". Unknown names are dropped here, which lets commentJson
    // look up the stored ones with at().
    if (usernames(p).contains(name) && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

// Adds "username" to the shared person card when this area knows one; otherwise the key stays
// absent rather than null.
json personOf(fake::FakePlatform& p, int64_t uid, std::optional<int64_t> viewer) {
  json person = area_video::personCard(p, uid, viewer);
  for (const auto& [name, id] : usernames(p))
    if (id == uid) person["username"] = name;
  return person;
}

// Builds one comment by scanning the whole model for its replies. Previews are rendered with
// previews = false, which stops the recursion at one level. For a reply the count is 0, since
// rootId names a top-level comment and never another reply.
json commentJson(fake::FakePlatform& p, const area_video::Comment& c, std::optional<int64_t> viewer, bool previews) {
  int64_t replyCount = 0;
  json replies = json::array();
  for (const auto& [id, r] : model(p).comments) {
    if (r.rootId != c.id) continue;
    // Counted before the preview limit applies, so a thread of five shows three previews and a
    // reply_count of 5.
    ++replyCount;
    if (previews && replies.size() < 3) replies.push_back(commentJson(p, r, viewer, false));
  }
  json replyTo = nullptr;
  const auto& parents = p.model<Model>().parents;
  const auto parentOf = parents.find(c.id);
  const bool hasParent = parentOf != parents.end();
  const int64_t parentId = hasParent ? parentOf->second : 0;
  // "reply_to" is filled just for an answer to another reply; an answer to the root needs no name.
  // If the answered reply has been deleted, parent_id still names it and reply_to is null.
  if (hasParent && parentId != c.rootId) {
    auto parent = model(p).comments.find(parentId);
    if (parent != model(p).comments.end())
      replyTo = {{"id", parent->second.userId}, {"name", personOf(p, parent->second.userId, viewer)["name"]}};
  }
  json mentions = json::array();
  for (const std::string& name : p.model<Model>().mentions[c.id]) mentions.push_back({{"username", name}, {"id", usernames(p).at(name)}});
  // The end iterator stands for "no vote", both for an anonymous viewer and for one who has not
  // voted; my_vote is then 0.
  const auto mine = viewer ? c.votes.find(*viewer) : c.votes.end();
  return {{"id", c.id},
          {"vid", c.vid},
          {"root_id", c.rootId ? json(*c.rootId) : json(nullptr)},
          {"parent_id", hasParent ? json(parentId) : json(nullptr)},
          {"user", personOf(p, c.userId, viewer)},
          {"reply_to", replyTo},
          {"text", c.text},
          {"mentions", mentions},
          {"likes", likesOf(c)},
          {"my_vote", mine == c.votes.end() ? 0 : mine->second},
          {"reply_count", replyCount},
          {"pinned", c.pinned},
          {"is_up", c.userId == model(p).videos.at(c.vid).ownerId},
          {"created_at", c.createdAt},
          {"replies", previews ? replies : json::array()}};
}

// Rows from the cursor (an offset as text) on, and the next cursor.
json pageOf(const Request& req, const std::vector<json>& rows) {
  // The cursor is the index of the first row wanted. With 45 rows, no cursor gives rows 0 to 19
  // and "20"; cursor "40" gives the last five and null. An offset past the end gives an empty page
  // and null.
  size_t from = 0;
  if (const auto c = req.queryValue("cursor")) {
    char* end = nullptr;
    const long long n = std::strtoll(c->c_str(), &end, 10);
    // The empty text needs its own test: strtoll reads nothing from it, and *end would be '\0'
    // just as after a good number.
    if (c->empty() || *end != '\0' || n < 0) throw HttpError(422, "cursor 不对");
    from = static_cast<size_t>(n);
  }
  json items = json::array();
  size_t i = from;
  for (; i < rows.size() && items.size() < kPage; ++i) items.push_back(rows[i]);
  return {{"items", items}, {"next_cursor", i < rows.size() ? json(std::to_string(i)) : json(nullptr)}};
}

}  // namespace

void install(fake::FakePlatform& p) {
  p.route("GET", "/video/v1/videos/{vid}/comments", [&p](Request& req) {
    const area_video::Video& v = visible(p, req);
    // There is no default order: a missing sort becomes "" and is refused with 422 like an unknown
    // one.
    const std::string sort = req.queryValue("sort").value_or("");
    if (sort != "hot" && sort != "new") throw HttpError(422, "sort 只能是 hot 或 new");
    std::vector<const area_video::Comment*> top;
    int64_t count = 0;
    for (const auto& [id, c] : model(p).comments) {
      if (c.vid != v.vid) continue;
      // Replies count towards "count" although the rows are top-level comments, so the total can
      // exceed the number of rows over all pages.
      ++count;
      if (!c.rootId) top.push_back(&c);
    }
    // "new" turns the model's own order round. For "hot" the stable sort leaves comments with
    // equal likes in the model's order, which keeps pages steady between requests as long as
    // nobody votes or comments.
    if (sort == "new") std::reverse(top.begin(), top.end());
    else std::stable_sort(top.begin(), top.end(), [](auto* a, auto* b) { return likesOf(*a) > likesOf(*b); });
    // Must follow the ordering above: it moves the pinned comment to the front and leaves the rest
    // in the order just made.
    std::stable_partition(top.begin(), top.end(), [](auto* c) { return c->pinned; });
    std::vector<json> rows;
    const auto viewer = viewerOf(p, req);
    for (const auto* c : top) rows.push_back(commentJson(p, *c, viewer, true));
    json out = pageOf(req, rows);
    out["count"] = count;
    out["allow_comments"] = v.allowComments;
    return Reply::json(out);
  });
  p.route("POST", "/video/v1/videos/{vid}/comments", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const area_video::Video& v = visible(p, req);
    if (!v.allowComments) throw HttpError(403, "UP 主关闭了评论");
    const json body = req.objectBody();
    // The key has to be present even for a top-level comment, which sends it as null; leaving it
    // out is a 422.
    if (!body.contains("parent_id")) throw HttpError(422, "parent_id 必须给出");
    if (!body.contains("text") || !body["text"].is_string()) throw HttpError(422, "text 必须是文本");
    const std::string text = body["text"].get<std::string>();
    if (text.empty()) throw HttpError(422, "评论不能为空");
    // The limit is in bytes, not characters; a Chinese character in UTF-8 usually takes three.
    if (text.size() > 4000) throw HttpError(422, "评论太长了");
    area_video::Comment c;
    c.id = p.nextId();
    c.vid = v.vid;
    c.userId = me.id;
    c.text = text;
    c.createdAt = fake::stamp();
    p.model<Model>().mentions[c.id] = mentionsIn(p, text);
    if (!body["parent_id"].is_null()) {
      if (!body["parent_id"].is_number_integer()) throw HttpError(422, "parent_id 必须是整数");
      auto parent = model(p).comments.find(body["parent_id"].get<int64_t>());
      if (parent == model(p).comments.end() || parent->second.vid != v.vid) throw HttpError(404, "评论不存在");
      // Threads stay one level deep: an answer to a reply takes that reply's root. With root 10
      // and its reply 11, answering 11 stores rootId 10, while parents keeps 11 so that reply_to
      // can name its author.
      c.rootId = parent->second.rootId.value_or(parent->first);
      p.model<Model>().parents[c.id] = parent->first;
    }
    // Stored after the last check, so a refused request adds no comment to the model.
    model(p).comments[c.id] = c;
    return Reply::json(commentJson(p, c, me.id, false));
  });
  p.route("GET", "/video/v1/comments/{id}/replies", [&p](Request& req) {
    const area_video::Comment& root = commentAt(p, req);
    // A reply has no thread of its own, so its id is answered like an unknown one.
    if (root.rootId) throw HttpError(404, "评论不存在");
    const auto viewer = viewerOf(p, req);
    std::vector<json> rows;
    for (const auto& [id, c] : model(p).comments)
      if (c.rootId == root.id) rows.push_back(commentJson(p, c, viewer, false));
    json out = pageOf(req, rows);
    out["root"] = commentJson(p, root, viewer, true);
    return Reply::json(out);
  });
  p.route("POST", "/video/v1/comments/{id}/vote", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    area_video::Comment& c = commentAt(p, req);
    const json body = req.objectBody();
    if (!body.contains("vote") || !body["vote"].is_number_integer()) throw HttpError(422, "vote 必须是整数");
    const int64_t vote = body["vote"].get<int64_t>();
    if (vote < -1 || vote > 1) throw HttpError(422, "vote 只能是 -1、0 或 1");
    // Taking a vote back removes the entry. Any other value overwrites the user's earlier one, so
    // sending the same vote twice does not count twice.
    if (vote == 0) c.votes.erase(me.id);
    else c.votes[me.id] = vote;
    return Reply::json({{"likes", likesOf(c)}, {"my_vote", vote}});
  });
  p.route("POST", "/video/v1/comments/{id}/pin", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    area_video::Comment& c = commentAt(p, req);
    if (model(p).videos.at(c.vid).ownerId != me.id) throw HttpError(403, "只有 UP 主可以置顶");
    if (c.rootId) throw HttpError(422, "回复不能置顶");
    const json body = req.objectBody();
    if (!body.contains("pinned") || !body["pinned"].is_boolean()) throw HttpError(422, "pinned 必须是布尔值");
    const bool pinned = body["pinned"].get<bool>();
    // Clearing the whole video first keeps at most one comment pinned; the chosen one is set
    // afterwards.
    for (auto& [id, other] : model(p).comments)
      if (other.vid == c.vid) other.pinned = false;
    c.pinned = pinned;
    return Reply::json({{"ok", true}, {"pinned", pinned}});
  });
  p.route("DELETE", "/video/v1/comments/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const area_video::Comment& c = commentAt(p, req);
    if (c.userId != me.id && model(p).videos.at(c.vid).ownerId != me.id) throw HttpError(403, "只能删除自己的评论");
    // Copied because c refers to the element about to be erased, and the predicate goes on
    // comparing ids after that.
    const int64_t id = c.id;
    // Deleting a top-level comment takes its thread along. Deleting a reply removes that one
    // alone, since no comment has a reply as its root.
    std::erase_if(model(p).comments, [&](const auto& e) { return e.first == id || e.second.rootId == id; });
    return Reply::empty();
  });
}

// A comment as the seed writes it; returns its id.
int64_t addComment(fake::FakePlatform& p, const std::string& vid, int64_t uid, const std::string& text,
                   std::optional<int64_t> parent = std::nullopt, int minutesAgo = 0) {
  // Stores the same data as the POST route, without its checks. A parent must already be in the
  // model, or at() throws.
  area_video::Comment c;
  c.id = p.nextId();
  c.vid = vid;
  c.userId = uid;
  c.text = text;
  c.createdAt = fake::stamp(-minutesAgo);
  p.model<Model>().mentions[c.id] = mentionsIn(p, text);
  if (parent) {
    const auto& pc = model(p).comments.at(*parent);
    c.rootId = pc.rootId.value_or(pc.id);
    p.model<Model>().parents[c.id] = *parent;
  }
  model(p).comments[c.id] = c;
  return c.id;
}

void seed(fake::FakePlatform& p) {
  p.seedFirst("auth");
  p.seedFirst("video");
  const int64_t me = area_auth::demoUser(p);
  const std::string demo = area_video::kDemoVid;
  const int64_t up = model(p).videos.at(demo).ownerId;
  // Commenters, three of them with usernames that mentions name.
  std::vector<int64_t> people;
  const char* names[] = {"阿饭", "小满", "老周", "夜航船", "番茄炒蛋", "一只猫"};
  for (int i = 0; i < 6; ++i) people.push_back(p.addUser({0, "1390000" + std::to_string(3100 + i), names[i], "customer"}).id);
  // Keys must be lower-case, because mentionsIn lower-cases a name before looking it up.
  usernames(p)["afan_cooks"] = people[0];
  usernames(p)["xiaoman"] = people[1];
  usernames(p)["lao_zhou"] = people[2];
  // 300 comments: top-level ones with replies, mentions, the uploader's own and a pinned one.
  std::vector<int64_t> tops;
  // Counts replies as well as top-level comments; both loops test it, so the total stops at
  // exactly 300.
  int made = 0;
  for (int i = 0; made < 300; ++i) {
    const int64_t who = i % 11 == 0 ? up : people[static_cast<size_t>(i) % people.size()];
    std::string text = "第 " + std::to_string(i + 1) + " 条:弹幕密度这么高还能看清,厉害";
    if (i % 7 == 0) text += " @xiaoman 你看这个";
    if (i % 13 == 0) text += " @Lao_Zhou @nobody_here";
    const int64_t id = addComment(p, demo, who, text, std::nullopt, 300 - i);
    tops.push_back(id);
    ++made;
    auto& c = model(p).comments.at(id);
    // Gives comment i between 0 and 8 likes. Adding v * 1000 keeps the voters apart when the six
    // people repeat: v = 0 votes as people[0] and v = 6 as people[0] + 6000.
    for (size_t v = 0; v < static_cast<size_t>(i % 9); ++v) c.votes[people[v % people.size()] + int64_t(v) * 1000] = 1;
    // Each fifth comment gets five replies, others divisible by three get one. The first two
    // answer the comment itself and later ones the reply before them, so both the null and the
    // filled reply_to occur.
    const int replies = i % 5 == 0 ? 5 : i % 3 == 0 ? 1 : 0;
    int64_t last = id;
    for (int r = 0; r < replies && made < 300; ++r, ++made)
      last = addComment(p, demo, r % 2 ? up : people[static_cast<size_t>(r + i) % people.size()],
                        r % 2 ? "UP 主来回复啦 @afan_cooks" : "同意楼上", r > 1 ? std::optional(last) : std::optional(id),
                        299 - i);
  }
  model(p).comments.at(tops[3]).pinned = true;
  // Deleted replies: their thread shows the count that is left.
  std::vector<int64_t> gone;
  // Ids are collected first and erased afterwards, as erasing inside this loop would invalidate
  // its iterator. The first thread falls from five replies to three, and the video's count from
  // 300 to 298.
  for (const auto& [id, c] : model(p).comments)
    if (c.vid == demo && c.rootId == tops[0] && gone.size() < 2) gone.push_back(id);
  for (int64_t id : gone) model(p).comments.erase(id);
  // A three-part video the demo user stopped in at its third part.
  const std::string three = area_video::addVideo(p, up, "三集讲完弹幕引擎", {40000, 50000, 60000});
  model(p).videos.at(three).parts[2].title = "第三集:碰撞";
  // part_idx counts from zero, so 2 is the third part, stopped 8 seconds into its 60.
  model(p).history[me].push_back({{"vid", three}, {"part_idx", 2}, {"position_ms", 8000}, {"duration_ms", 60000},
                                  {"watched_at", fake::stamp(-3)}});
  // Reposts, one with its source, one without.
  const std::string repost = area_video::addVideo(p, people[2], "搬运:海外弹幕文化", {30000});
  model(p).videos.at(repost).copyright = "repost";
  model(p).videos.at(repost).sourceUrl = "https://example.org/watch/danmaku-culture";
  const std::string bare = area_video::addVideo(p, people[2], "搬运:没有出处的短片", {20000});
  model(p).videos.at(bare).copyright = "repost";
  // A video without parts, and one of the demo user's own with comments closed.
  area_video::addVideo(p, up, "还没传完的视频", {});
  const std::string own = area_video::addVideo(p, me, "我的第一个弹幕视频", {25000});
  // With comments closed the list still answers, with allow_comments false, while posting is a 403
  // even for the owner.
  model(p).videos.at(own).allowComments = false;
}

}  // namespace area_video_comments

FAKE_PLATFORM_AREA(video_comments, area_video_comments::install, area_video_comments::seed);
