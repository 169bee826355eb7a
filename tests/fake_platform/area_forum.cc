// The fake platform's forum and follow graph, in the shapes the forum's records read:
// cursor pages {"items", "has_more", "next_cursor"}, numbered pages {"items", "has_more"},
// timelines of {"type", "post", "by", "at"} items (the recommended one of bare posts with
// their "rank"), a post with its "ancestors", edits as a bare list, the formula with its
// parameters in order. Writing needs a signed-in user; editing, pinning, deleting and
// appealing only the author.
#include "area_forum.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "area_auth.h"
#include "area_video.h"
#include "shared_media_seed.h"

namespace area_forum {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

namespace {

// Both pagers below share this size: 45 rows come out as pages of 20, 20 and 5.
constexpr size_t kPageSize = 20;
constexpr const char* kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

Model& model(fake::FakePlatform& p) { return p.model<Model>(); }
// One follow graph for the whole platform: the social service's, kept with the video model.
std::set<std::pair<int64_t, int64_t>>& follows(fake::FakePlatform& p) { return p.model<area_video::Model>().follows; }

int64_t nowSec() { return fake::wallSec(); }

// Local time with its offset, as the server writes times.
std::string stampAt(int64_t sec) {
  // GLib hands over both the date object and the formatted string, so the text is copied into a
  // std::string before the two are released. The %:z part writes the offset with a colon, as in
  // +08:00.
  GDateTime* dt = g_date_time_new_from_unix_local(sec);
  gchar* s = g_date_time_format(dt, "%Y-%m-%dT%H:%M:%S%:z");
  std::string out = s;
  g_free(s);
  g_date_time_unref(dt);
  return out;
}

// Counts characters rather than bytes, so a limit of 500 treats a three-byte Chinese character as
// one. g_utf8_strlen needs valid UTF-8, hence the check first; invalid text falls back to its byte
// count.
size_t codePoints(const std::string& s) { return g_utf8_validate(s.c_str(), -1, nullptr) ? g_utf8_strlen(s.c_str(), -1) : s.size(); }

// Lower-cases through GLib so letters outside ASCII fold too. Tags are stored and searched in this
// form, and both sides of a comparison have to pass through here.
std::string lower(const std::string& s) {
  gchar* l = g_utf8_strdown(s.c_str(), -1);
  std::string out = l;
  g_free(l);
  return out;
}

// Builds the short user record used for authors, likers, reposters and follow lists. A user with
// no username gets null, while a missing avatar or bio is an empty string, and an unknown uid
// still yields a card with a stock name.
json userCard(fake::FakePlatform& p, int64_t uid, std::optional<int64_t> viewer) {
  const fake::User* u = p.findUser(uid);
  const auto& f = follows(p);
  const auto& m = model(p);
  const auto extra = m.extraFans.find(uid);
  // Pairs in the graph are (follower, followed), so fans are the pairs whose second half is uid.
  // extraFans adds a plain number on top: 3 real pairs and an extra of 1000 show as 1003, though
  // the followers route lists just the 3.
  const int64_t fans = std::count_if(f.begin(), f.end(), [&](const auto& e) { return e.second == uid; }) +
                       (extra != m.extraFans.end() ? extra->second : 0);
  const auto bio = m.bios.find(uid);
  const auto username = m.usernames.find(uid);
  const auto avatar = m.avatars.find(uid);
  return {{"id", uid},
          {"name", u ? u->name : "用户"},
          {"username", username != m.usernames.end() ? json(username->second) : json()},
          {"avatar", avatar != m.avatars.end() ? avatar->second : ""},
          {"bio", bio != m.bios.end() ? bio->second : ""},      {"fans", fans},                {"videos", 0},
          {"followed", viewer && f.contains({*viewer, uid})}};
}

// Deleted posts stay in the map with a flag, so the flag is tested here to make them look like
// pids that never existed. Hidden posts are still returned; postJson is what turns those into a
// stub. The reference points into the model, so changes made through it last.
Post& postOf(fake::FakePlatform& p, const std::string& pid) {
  auto it = model(p).posts.find(pid);
  if (it == model(p).posts.end() || it->second.deleted) throw HttpError(404, "帖子不存在");
  return it->second;
}

// The lookup runs first, so a missing or deleted post is a 404 for anyone and the 403 is kept for
// live posts of other authors.
Post& ownPost(fake::FakePlatform& p, const fake::User& me, const std::string& pid) {
  Post& post = postOf(p, pid);
  if (post.authorId != me.id) throw HttpError(403, "只能动自己的帖子");
  return post;
}

// Used by routes that also answer guests: an empty result means nobody is signed in, and code
// further down has to test it before dereferencing.
std::optional<int64_t> viewerOf(fake::FakePlatform& p, const Request& req) {
  const auto u = p.optionalUser(req);
  return u ? std::optional(u->id) : std::nullopt;
}

// Tags ("#word", up to white space or punctuation), mentions of known usernames
// ("@name", when the model is given) and links ("http…", "file:…", "www.…" or a word
// starting "/forum/", up to white space).
json entitiesOf(const std::string& text, const Model* m = nullptr) {
  json tags = json::array(), links = json::array(), mentions = json::array();
  // Holds the lower-cased tags met so far, so "#Tea #tea" gives one entry, displayed as "Tea"
  // after its first spelling.
  std::set<std::string> seen;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#') {
      size_t j = i + 1;
      // The full-width comma and full stop take three bytes each in UTF-8, so they are compared as
      // substrings while strchr handles the single-byte stops. In "#美食# #家常菜" the first tag ends
      // at the second #, which then starts an empty tag.
      while (j < text.size() && !std::strchr(" \t\r\n#,.!?;:()[]/", text[j]) && text.compare(j, 3, "，") != 0 &&
             text.compare(j, 3, "。") != 0)
        ++j;
      const std::string display = text.substr(i + 1, j - i - 1);
      // Drops the empty tag left by a closing # and anything over 30 characters. The insert comes
      // last in the test, so a rejected tag is not remembered as seen.
      if (!display.empty() && codePoints(display) <= 30 && seen.insert(lower(display)).second)
        tags.push_back({{"tag", lower(display)}, {"display", display}});
    } else if (text[i] == '@') {
      // Names are letters, digits and underscores, so "@user3 上次" ends at the space. The cast
      // matters because isalnum is undefined for negative char values, which UTF-8 bytes can be.
      size_t j = i + 1;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      const std::string name = text.substr(i + 1, j - i - 1);
      // Without a model the mentions list stays empty; tagStats and hasTag call it that way
      // because they read just the tags. With one, a name counts only if some user holds exactly
      // that username.
      if (m != nullptr)
        for (const auto& [uid, username] : m->usernames)
          if (!name.empty() && username == name) mentions.push_back({{"id", uid}, {"username", name}});
    } else if (text.compare(i, 4, "http") == 0 || text.compare(i, 5, "file:") == 0 || text.compare(i, 4, "www.") == 0 ||
               ((i == 0 || text[i - 1] == ' ') && text.compare(i, 7, "/forum/") == 0)) {
      size_t j = i;
      while (j < text.size() && !std::strchr(" \t\r\n", text[j])) ++j;
      links.push_back(text.substr(i, j - i));
      // Jumps to the white space that ended the link, so a # or @ inside an address is not read as
      // a tag or a mention.
      i = j;
    }
  }
  return {{"tags", tags}, {"mentions", mentions}, {"links", links}};
}

// Renders a poll for one viewer. Counts stay out of the reply until that viewer has voted or the
// poll has ended: before that the options carry text alone and the total is null.
json pollJson(const Post& post, std::optional<int64_t> viewer) {
  const bool voted = viewer && post.votes.contains(*viewer);
  // The poll is closed from the very second of ends_sec on. The vote route uses the same
  // comparison, so a poll shown as open here is one that still takes votes at that second.
  const bool closed = nowSec() >= post.poll["ends_sec"].get<int64_t>();
  const bool results = voted || closed;
  json options = json::array();
  for (size_t i = 0; i < post.poll["options"].size(); ++i) {
    json o = {{"text", post.poll["options"][i]}};
    // Votes are stored per user as the index of the chosen option, so an option's count is the
    // number of users whose value equals its position. Reordering the options would move votes to
    // other answers.
    if (results)
      o["votes"] = std::count_if(post.votes.begin(), post.votes.end(), [&](const auto& v) { return v.second == int64_t(i); });
    options.push_back(o);
  }
  return {{"options", options},
          {"total", results ? json(post.votes.size()) : json()},
          {"ends_at", stampAt(post.poll["ends_sec"].get<int64_t>())},
          {"closed", closed},
          {"voted", voted ? json(post.votes.at(*viewer)) : json()}};
}

// Scans the whole post map for direct replies; replies to replies are not added in. Deleted ones
// drop out, hidden ones still count. postJson runs this scan for each post it renders.
int64_t repliesTo(fake::FakePlatform& p, const std::string& pid) {
  const auto& posts = model(p).posts;
  return std::count_if(posts.begin(), posts.end(), [&](const auto& e) { return !e.second.deleted && e.second.replyToPid == pid; });
}

int64_t quotesOf(fake::FakePlatform& p, const std::string& pid) {
  const auto& posts = model(p).posts;
  return std::count_if(posts.begin(), posts.end(), [&](const auto& e) { return !e.second.deleted && e.second.quotePid == pid; });
}

// Rows of a cursor page: the cursor is the offset of the first row.
Reply cursorPage(const Request& req, const std::vector<json>& rows) {
  size_t from = 0;
  // A missing or empty cursor starts at row 0. Anything strtoull cannot read to the end is refused
  // with 422 instead of quietly starting over.
  if (const auto c = req.queryValue("cursor"); c && !c->empty()) {
    char* end = nullptr;
    from = std::strtoull(c->c_str(), &end, 10);
    if (end == c->c_str() || *end != '\0') throw HttpError(422, "cursor 不对");
  }
  json items = json::array();
  size_t i = from;
  for (; i < rows.size() && items.size() < kPageSize; ++i) items.push_back(rows[i]);
  // With 45 rows the first page ends at i = 20 and hands out cursor "20", the next "40", and the
  // last has 5 rows with a null cursor. A cursor past the end gives an empty page with no more to
  // come.
  const bool more = i < rows.size();
  return Reply::json({{"items", items}, {"has_more", more}, {"next_cursor", more ? json(std::to_string(i)) : json()}});
}

// Rows of a numbered page ("page" from 0).
Reply numberedPage(const Request& req, const std::vector<json>& rows) {
  const auto page = req.queryValue("page");
  if (!page) throw HttpError(422, "page 缺失");
  // Pages count from 0, so page 2 starts at row 40. This form returns no cursor; the caller adds
  // one to the page while has_more is true.
  const size_t from = std::strtoull(page->c_str(), nullptr, 10) * kPageSize;
  json items = json::array();
  size_t i = from;
  for (; i < rows.size() && items.size() < kPageSize; ++i) items.push_back(rows[i]);
  return Reply::json({{"items", items}, {"has_more", i < rows.size()}});
}

// Live posts, newest first, that pass `keep`.
std::vector<const Post*> newest(fake::FakePlatform& p, const std::function<bool(const Post&)>& keep) {
  std::vector<const Post*> out;
  const auto& m = model(p);
  // Walks the insertion list backwards, so "newest" means added last, not the latest createdSec. A
  // seeded post with a back-dated time still takes its place from when it was added.
  for (auto it = m.order.rbegin(); it != m.order.rend(); ++it) {
    // Uses at(), which throws if a pid in order has no post. Code that adds a post must therefore
    // fill both containers, and deletion only sets a flag. The pointers collected here refer to
    // entries inside the model.
    const Post& post = m.posts.at(*it);
    if (!post.deleted && keep(post)) out.push_back(&post);
  }
  return out;
}

// Renders the posts in the order given. A hidden post keeps its row as an unavailable stub, so the
// number of rows equals the number of posts passed in.
std::vector<json> postRows(fake::FakePlatform& p, const std::vector<const Post*>& posts, std::optional<int64_t> viewer) {
  std::vector<json> rows;
  for (const Post* post : posts) rows.push_back(postJson(p, post->pid, viewer));
  return rows;
}

json itemOf(json post) { return {{"type", "post"}, {"post", std::move(post)}}; }

// A guest has no list and mutes nothing. The match is a plain, case-sensitive substring test on
// the text, so a muted word also hits inside longer words.
bool muted(fake::FakePlatform& p, const Post& post, std::optional<int64_t> viewer) {
  if (!viewer) return false;
  for (const auto& w : model(p).muteWords[*viewer])
    if (post.text.find(w) != std::string::npos) return true;
  return false;
}

// The same list in one of three shapes, picked by the model's wordsShape: a bare array for "list",
// an "items" object for "items", and a "words" object for any other value. The three mute-word
// routes all answer through here.
json wordsReply(fake::FakePlatform& p, int64_t uid) {
  const json words = model(p).muteWords[uid];
  if (model(p).wordsShape == "list") return words;
  if (model(p).wordsShape == "items") return {{"items", words}};
  return {{"words", words}};
}

// A missing key and a value that is not a string both read as "", so callers see a malformed
// optional field as absent.
std::string textAt(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

// Each handler captures the platform by reference and reads the model anew on each request, so the
// platform has to outlive its routes.
void installPosts(fake::FakePlatform& p) {
  p.route("GET", "/forum/v1/timeline/following", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const auto& graph = follows(p);
    // The signed-in user counts as one of their own followed, which puts their own posts in the
    // timeline.
    const auto in = [&](int64_t uid) { return uid == me.id || graph.contains({me.id, uid}); };
    // Posts and reposts of the followed, newest first.
    std::vector<std::pair<int64_t, json>> rows;
    // Replies are kept out of this timeline, but a reply that someone followed has reposted can
    // still come in through the loop below.
    for (const Post* post : newest(p, [&](const Post& x) { return in(x.authorId) && x.replyToPid.empty(); }))
      rows.emplace_back(post->createdSec, itemOf(postJson(p, post->pid, me.id)));
    // Each followed reposter adds a row of their own, so one post can show several times: once as
    // a post and once per repost. The user's own reposts are skipped.
    for (const auto& [pid, post] : model(p).posts)
      for (const auto& [by, at] : post.repostedAt)
        if (!post.deleted && by != me.id && in(by))
          rows.emplace_back(at, json{{"type", "repost"}, {"post", postJson(p, pid, me.id)}, {"by", userCard(p, by, me.id)},
                                     {"at", stampAt(at)}});
    // Rows sort by the post's time or the repost's time. The sort is stable, so at equal seconds
    // posts stay ahead of reposts, as they were added first.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<json> items;
    for (auto& r : rows) items.push_back(std::move(r.second));
    return cursorPage(req, items);
  });
  p.route("GET", "/forum/v1/timeline/foryou", [&p](Request& req) {
    const auto viewer = viewerOf(p, req);
    std::vector<json> rows;
    // Filtering happens before paging, so muted posts and replies leave no gaps in a page. Rows
    // stay in the order newest gives; no score is computed or sorted on here.
    for (const Post* post : newest(p, [&](const Post& x) { return x.replyToPid.empty() && !muted(p, x, viewer); })) {
      json bare = postJson(p, post->pid, viewer);
      // The raw inputs named in the formula route, as counts. Likes and reposts are set sizes,
      // while quotes and repliers are counted by scanning the posts.
      bare["rank"] = {{"parts", {{"likes", post->likes.size()}, {"reposts", post->reposts.size()},
                                 {"quotes", quotesOf(p, post->pid)}, {"repliers", repliesTo(p, post->pid)}}}};
      if (!post->why.empty()) bare["rank"]["why"] = post->why;
      rows.push_back(std::move(bare));
    }
    return numberedPage(req, rows);
  });
  p.route("GET", "/forum/v1/posts/{pid}", [&p](Request& req) {
    const auto viewer = viewerOf(p, req);
    const Post& post = postOf(p, req.param("pid"));
    json ancestors = json::array();
    // Climbs from parent to parent and inserts at the front, so the list runs from the root down
    // to the direct parent. A deleted ancestor is still in the map, so the climb goes on past it
    // and postJson shows a stub in its place.
    for (std::string up = post.replyToPid; !up.empty(); up = model(p).posts.at(up).replyToPid)
      ancestors.insert(ancestors.begin(), postJson(p, up, viewer));
    return Reply::json({{"post", postJson(p, post.pid, viewer)}, {"ancestors", ancestors}});
  });
  p.route("GET", "/forum/v1/posts/{pid}/replies", [&p](Request& req) {
    const auto viewer = viewerOf(p, req);
    const std::string pid = postOf(p, req.param("pid")).pid;
    const std::string sort = req.queryValue("sort").value_or("top");
    if (sort != "top" && sort != "new") throw HttpError(422, "sort 不对");
    std::vector<const Post*> replies = newest(p, [&](const Post& x) { return x.replyToPid == pid; });
    // Stable, so replies with the same number of likes keep the order newest gave them.
    if (sort == "top")
      std::stable_sort(replies.begin(), replies.end(), [](const Post* a, const Post* b) { return a->likes.size() > b->likes.size(); });
    return cursorPage(req, postRows(p, replies, viewer));
  });
  p.route("GET", "/forum/v1/posts/{pid}/likers", [&p](Request& req) {
    const auto viewer = viewerOf(p, req);
    std::vector<json> rows;
    // The likes are a std::set of ids, so likers come out by rising user id and not by when they
    // liked.
    for (int64_t uid : postOf(p, req.param("pid")).likes) rows.push_back(userCard(p, uid, viewer));
    return cursorPage(req, rows);
  });
  p.route("GET", "/forum/v1/posts/{pid}/quotes", [&p](Request& req) {
    const auto viewer = viewerOf(p, req);
    const std::string pid = postOf(p, req.param("pid")).pid;
    return cursorPage(req, postRows(p, newest(p, [&](const Post& x) { return x.quotePid == pid; }), viewer));
  });
  p.route("GET", "/forum/v1/posts/{pid}/edits", [&p](Request& req) {
    // Holds only the replaced versions, oldest first; the current text is in the post itself.
    return Reply::json(postOf(p, req.param("pid")).edits);
  });
  p.route("POST", "/forum/v1/posts/{pid}/vote", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Post& post = postOf(p, req.param("pid"));
    if (post.poll.is_null()) throw HttpError(404, "这条帖子没有投票");
    const json body = req.objectBody();
    const auto option = body.find("option");
    // The type test has to come first, since reading an integer out of a string would throw the
    // JSON library's own error instead of the 422. With three options, 0 to 2 are accepted.
    if (option == body.end() || !option->is_number_integer() || option->get<int64_t>() < 0 ||
        option->get<size_t>() >= post.poll["options"].size())
      throw HttpError(422, "没有这一项");
    if (nowSec() >= post.poll["ends_sec"].get<int64_t>()) throw HttpError(409, "投票已结束");
    if (post.votes.contains(me.id)) throw HttpError(409, "已经投过了");
    // One entry per user, never changed afterwards: a second vote was refused above. From here on
    // pollJson sees the user as a voter, so the reply already carries the counts.
    post.votes[me.id] = option->get<int64_t>();
    return Reply::json(pollJson(post, me.id));
  });
  // Likes, reposts and bookmarks: POST sets, DELETE clears.
  struct Toggle {
    const char* name;
    // A pointer to the member set lets one handler body serve likes, reposts and bookmarks.
    std::set<int64_t> Post::*set;
    const char* flag;
    // The key for the new total in the reply, or null to leave the total out, as for bookmarks.
    const char* count;
  };
  for (const Toggle t : {Toggle{"like", &Post::likes, "liked", "likes"}, Toggle{"repost", &Post::reposts, "reposted", "reposts"},
                         Toggle{"bookmark", &Post::bookmarks, "bookmarked", nullptr}}) {
    for (const char* method : {"POST", "DELETE"}) {
      const bool on = std::string(method) == "POST";
      // The toggle and the direction are captured by value because the loop variables are gone by
      // the time a request arrives.
      p.route(method, std::string("/forum/v1/posts/{pid}/") + t.name, [&p, t, on](Request& req) {
        const fake::User& me = p.requireUser(req);
        Post& post = postOf(p, req.param("pid"));
        // Sets make both directions repeatable: liking twice leaves one like, and clearing
        // something not set changes nothing.
        if (on) (post.*t.set).insert(me.id);
        else (post.*t.set).erase(me.id);
        // Reposts also need a time, and the two containers must move together: counts read the
        // set, while the following timeline reads repostedAt. emplace keeps the first time when a
        // repost is sent again.
        if (t.set == &Post::reposts) {
          if (on) post.repostedAt.emplace(me.id, nowSec());
          else post.repostedAt.erase(me.id);
        }
        json out = {{t.flag, on}};
        if (t.count) out[t.count] = (post.*t.set).size();
        return Reply::json(out);
      });
    }
  }
  for (const char* method : {"POST", "DELETE"}) {
    const bool on = std::string(method) == "POST";
    p.route(method, "/forum/v1/posts/{pid}/pin", [&p, on](Request& req) {
      const fake::User& me = p.requireUser(req);
      Post& post = ownPost(p, me, req.param("pid"));
      // Unpins the author's other posts first, so at most one stays pinned. The profile route
      // shows the first pinned post it finds and relies on this.
      if (on)
        for (auto& [pid, other] : model(p).posts)
          if (other.authorId == me.id) other.pinned = false;
      post.pinned = on;
      return Reply::json({{"pinned", on}});
    });
  }
  p.route("DELETE", "/forum/v1/posts/{pid}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    // Only sets the flag. Replies, quotes and ancestor chains still refer to the pid and need the
    // entry to stay. A second delete gets the 404 from postOf.
    ownPost(p, me, req.param("pid")).deleted = true;
    return Reply::json({{"ok", true}});
  });
  p.route("POST", "/forum/v1/posts", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.objectBody();
    const std::string text = textAt(body, "text");
    const size_t n = codePoints(text);
    if (n > 500) throw HttpError(422, "最多 500 字");
    // The post is built up locally and enters the model only after the last check, so a refused
    // request stores nothing and uses up no pid.
    Post post;
    post.authorId = me.id;
    post.text = text;
    if (auto m = body.find("media"); m != body.end() && m->is_array()) {
      if (m->size() > 4) throw HttpError(422, "最多 4 张图");
      for (const auto& url : *m) {
        // Only pictures stored on this platform.
        if (!url.is_string() || !url.get<std::string>().starts_with("/")) throw HttpError(422, "图片地址不对");
        // Width and height are fixed values here, not read from the picture.
        post.media.push_back({{"url", url}, {"w", 800}, {"h", 600}});
      }
    }
    if (auto c = body.find("card"); c != body.end() && c->is_object())
      post.card = {{"type", (*c)["type"]}, {"id", (*c)["id"]}, {"title", "分享的内容"}, {"subtitle", ""}, {"cover", ""}, {"url", ""}};
    post.quotePid = textAt(body, "quote_pid");
    post.replyToPid = textAt(body, "reply_to_pid");
    // A quoted pid that is missing or deleted already fails with the 404 in postOf; a hidden post
    // is found, and gets the 422.
    if (!post.quotePid.empty()) {
      const Post& quoted = postOf(p, post.quotePid);
      if (quoted.deleted || !quoted.hiddenReason.empty()) throw HttpError(422, "引用的帖子看不到了");
    }
    if (!post.replyToPid.empty()) {
      const Post& up = postOf(p, post.replyToPid);
      // A post open to all never gets here, so any policy other than "following" has to be
      // "mentioned", and the message needs just the two wordings.
      if (!mayReplyTo(p, up, me.id)) throw HttpError(403, "只有" + std::string(up.replyPolicy == "following" ? "我关注的人" : "我提到的人") + "能回复");
    }
    if (auto poll = body.find("poll"); poll != body.end() && poll->is_object()) {
      const json options = poll->value("options", json::array());
      const int64_t minutes = poll->value("minutes", int64_t{5});
      if (!options.is_array() || options.size() < 2 || options.size() > 4) throw HttpError(422, "投票要 2 到 4 项");
      if (minutes < 5 || minutes > 10080) throw HttpError(422, "投票时长不对");
      // Stores the end as an absolute second, so nothing has to run when it passes: 5 minutes
      // becomes now + 300, and readers compare with the clock.
      post.poll = {{"options", options}, {"ends_sec", nowSec() + minutes * 60}};
    }
    // Has to follow the media, card and poll parsing, since any of them can stand in for text. A
    // quote or a reply target does not count: quoting with no words of one's own is refused.
    if (n == 0 && post.media.empty() && post.card.is_null() && post.poll.is_null()) throw HttpError(422, "写点什么吧");
    const std::string policy = textAt(body, "reply_policy");
    if (!policy.empty()) {
      if (policy != "all" && policy != "following" && policy != "mentioned") throw HttpError(422, "reply_policy 不对");
      post.replyPolicy = policy;
    }
    post.pid = newPid(p);
    post.createdSec = nowSec();
    // The pid is copied first because the next line moves the post away. Both the map and the
    // order list need it, or the post would never show in any list.
    const std::string pid = post.pid;
    model(p).posts.emplace(pid, std::move(post));
    model(p).order.push_back(pid);
    return Reply::json(postJson(p, pid, me.id));
  });
  p.route("PATCH", "/forum/v1/posts/{pid}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Post& post = ownPost(p, me, req.param("pid"));
    const std::string text = textAt(req.objectBody(), "text");
    // The seeded post with 4 earlier versions passes this once more and then reaches the limit.
    if (post.edits.size() >= 5) throw HttpError(409, "最多改 5 次");
    // Exactly 30 minutes is already too late; a post 29 minutes old can still be changed.
    if (nowSec() - post.createdSec >= 30 * 60) throw HttpError(409, "发出 30 分钟后不能改了");
    if (codePoints(text) > 500) throw HttpError(422, "最多 500 字");
    // The old text has to be saved before it is overwritten. Its stamp is the time of this edit.
    post.edits.push_back({{"text", post.text}, {"created_at", stampAt(nowSec())}});
    post.text = text;
    return Reply::json(postJson(p, post.pid, me.id));
  });
  p.route("POST", "/forum/v1/posts/{pid}/appeal", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const Post& post = ownPost(p, me, req.param("pid"));
    if (post.hiddenReason != "removed") throw HttpError(409, "这条帖子没有被下架");
    if (!model(p).appeals.insert(post.pid).second) throw HttpError(409, "已经申诉过了,只能申诉一次");
    if (textAt(req.objectBody(), "text").find_first_not_of(" \t\n") == std::string::npos) throw HttpError(422, "说说为什么");
    return Reply::json({{"ok", true}, {"status", "pending"}});
  });
  p.route("POST", "/forum/v1/reports", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json body = req.objectBody();
    // Called for its 404 alone: a report must name a live post, and the result is not used.
    postOf(p, textAt(body, "pid"));
    // Set after the body is read, so a "by" sent by the client is replaced with the real reporter.
    body["by"] = me.id;
    model(p).reports.push_back(body);
    return Reply::json({{"ok", true}});
  });
  p.route("POST", "/forum/v1/posts/views", [&p](Request& req) {
    const json body = req.objectBody();
    const auto viewer = viewerOf(p, req);
    const std::string device = textAt(body, "device_id");
    if (!viewer && device.empty()) throw HttpError(422, "device_id 缺失");
    // The prefix keeps the two kinds of id apart: user 12 is "u12" and a device called 12 is
    // "d12". A signed-in viewer counts as the user even if a device id was sent.
    const std::string who = viewer ? "u" + std::to_string(*viewer) : "d" + device;
    int64_t counted = 0;
    // A viewer counts once per post, as insert reports only new entries: sending the same two pids
    // again answers 0. Unknown pids and values that are not strings are passed over without an
    // error.
    for (const auto& pid : body.value("pids", json::array()))
      if (pid.is_string() && model(p).posts.contains(pid.get<std::string>()))
        counted += model(p).views[pid.get<std::string>()].insert(who).second ? 1 : 0;
    return Reply::json({{"counted", counted}});
  });
}

void installPeople(fake::FakePlatform& p) {
  p.route("GET", "/forum/v1/users/{uid}/profile", [&p](Request& req) {
    const auto viewer = viewerOf(p, req);
    const int64_t uid = fake::pathId(req, "uid");
    if (!p.findUser(uid)) throw HttpError(404, "用户不存在");
    const auto& f = follows(p);
    // Covers all of this user's live posts, replies and hidden ones included; the profile's post
    // count is the size of this list.
    const auto mine = newest(p, [&](const Post& x) { return x.authorId == uid; });
    const auto pinned = std::find_if(mine.begin(), mine.end(), [](const Post* x) { return x->pinned; });
    json card = userCard(p, uid, viewer);
    // Bio, fans and followed are taken from the card so that the two halves of the reply cannot
    // disagree. "follows_you" asks for the reverse pair, from the profile's owner to the viewer.
    return Reply::json({{"user", card},
                        {"bio", card["bio"]},
                        {"joined_at", stampAt(nowSec() - 86400 * 30)},
                        {"posts", mine.size()},
                        {"following", std::count_if(f.begin(), f.end(), [&](const auto& e) { return e.first == uid; })},
                        {"fans", card["fans"]},
                        {"followed", card["followed"]},
                        {"follows_you", viewer && f.contains({uid, *viewer})},
                        {"pinned", pinned == mine.end() ? json() : postJson(p, (*pinned)->pid, viewer)}});
  });
  p.route("GET", "/forum/v1/users/{uid}/posts", [&p](Request& req) {
    const auto viewer = viewerOf(p, req);
    const int64_t uid = fake::pathId(req, "uid");
    const std::string tab = req.queryValue("tab").value_or("posts");
    // The filters capture uid by reference, which holds because they are used up before the
    // handler returns. The "likes" tab is the one that lists posts by other authors.
    std::function<bool(const Post&)> keep;
    if (tab == "posts") keep = [&](const Post& x) { return x.authorId == uid && x.replyToPid.empty(); };
    else if (tab == "replies") keep = [&](const Post& x) { return x.authorId == uid && !x.replyToPid.empty(); };
    else if (tab == "media") keep = [&](const Post& x) { return x.authorId == uid && !x.media.empty(); };
    else if (tab == "likes") keep = [&](const Post& x) { return x.likes.contains(uid); };
    else throw HttpError(422, "tab 不对");
    std::vector<json> rows;
    for (const Post* post : newest(p, keep)) rows.push_back(itemOf(postJson(p, post->pid, viewer)));
    return cursorPage(req, rows);
  });
  for (const char* which : {"followers", "following"}) {
    const bool fans = std::string(which) == "followers";
    p.route("GET", std::string("/social/v1/users/{uid}/") + which, [&p, fans](Request& req) {
      const auto viewer = viewerOf(p, req);
      const int64_t uid = fake::pathId(req, "uid");
      std::vector<json> rows;
      // A pair is (follower, followed): followers match on the second half and give the first,
      // following does the opposite. The set is sorted, so rows come by rising user id.
      for (const auto& [a, b] : follows(p)) {
        if (fans && b == uid) rows.push_back(userCard(p, a, viewer));
        if (!fans && a == uid) rows.push_back(userCard(p, b, viewer));
      }
      return cursorPage(req, rows);
    });
  }
}

void installMine(fake::FakePlatform& p) {
  p.route("GET", "/forum/v1/me/bookmarks", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    return cursorPage(req, postRows(p, newest(p, [&](const Post& x) { return x.bookmarks.contains(me.id); }), me.id));
  });
  p.route("GET", "/forum/v1/me/settings", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const auto it = model(p).personalize.find(me.id);
    // A user who never chose counts as switched on, so a lookup with find is needed; indexing
    // would add an entry that reads as off.
    return Reply::json({{"personalize", it == model(p).personalize.end() || it->second}});
  });
  p.route("PUT", "/forum/v1/me/settings", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.objectBody();
    const auto v = body.find("personalize");
    if (v == body.end() || !v->is_boolean()) throw HttpError(422, "personalize 要是 true 或 false");
    model(p).personalize[me.id] = v->get<bool>();
    // The requested value has been stored by now. With settingsAnswerOpposite set the reply alone
    // is inverted, and a later GET gives the stored value.
    return Reply::json({{"personalize", model(p).settingsAnswerOpposite ? !v->get<bool>() : v->get<bool>()}});
  });
  p.route("GET", "/forum/v1/rank/formula", [&p](Request&) {
    // A reply placed in the model replaces the built-in one entirely.
    if (!model(p).formulaReply.is_null()) return Reply::orderedJson(model(p).formulaReply);
    // The ordinary json type sorts its keys, which would put half_life_hours ahead of the weights;
    // ordered_json keeps them as inserted.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    params["w_like"] = 1.0;
    params["w_repost"] = 2.0;
    params["w_quote"] = 2.5;
    params["w_reply"] = 3.0;
    params["half_life_hours"] = 6;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // By this text, one like and one repost at 12 hours give (1 + 2) / 2^(12 / 6) = 0.75. It is
    // only shown to the reader: the names must match the params keys, and no route calculates with
    // it.
    out["formula"] = "score = (w_like·likes + w_repost·reposts + w_quote·quotes + w_reply·repliers) / 2^(age / half_life_hours)";
    out["params"] = params;
    return Reply::orderedJson(out);
  });
  p.route("GET", "/forum/v1/me/mute-words", [&p](Request& req) { return Reply::json(wordsReply(p, p.requireUser(req).id)); });
  p.route("POST", "/forum/v1/me/mute-words", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const std::string word = textAt(req.objectBody(), "word");
    if (word.empty() || codePoints(word) > 30) throw HttpError(422, "屏蔽词要 1 到 30 个字");
    auto& words = model(p).muteWords[me.id];
    // The duplicate test comes before the limit, so sending a known word again succeeds even when
    // the list is full, and changes nothing.
    if (std::find(words.begin(), words.end(), word) == words.end()) {
      if (words.size() >= 100) throw HttpError(422, "最多 100 个屏蔽词");
      words.push_back(word);
    }
    return Reply::json(wordsReply(p, me.id));
  });
  p.route("DELETE", "/forum/v1/me/mute-words", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const std::string word = textAt(req.objectBody(), "word");
    auto& words = model(p).muteWords[me.id];
    // Removes exact matches only. A word not on the list is no error, and the reply is the list as
    // it stands.
    words.erase(std::remove(words.begin(), words.end(), word), words.end());
    return Reply::json(wordsReply(p, me.id));
  });
}

// Tags of live top-level posts: tag → (display, authors in 24 h, in 3 h).
struct TagStat {
  std::string display;
  // Sets of authors, not counts of posts, so one person posting a tag ten times weighs as much as
  // posting it once.
  std::set<int64_t> day, recent;
};
std::map<std::string, TagStat> tagStats(fake::FakePlatform& p) {
  std::map<std::string, TagStat> out;
  // The filter accepts each live post, so replies and hidden posts feed the statistics too.
  for (const Post* post : newest(p, [](const Post&) { return true; })) {
    const int64_t age = nowSec() - post->createdSec;
    const json entities = entitiesOf(post->text);
    for (const auto& t : entities["tags"]) {
      TagStat& s = out[t["tag"].get<std::string>()];
      // Posts arrive last added first, so the spelling in the most recently added post is the one
      // displayed.
      if (s.display.empty()) s.display = t["display"];
      // The windows overlap: an author from the last 3 hours is in both sets. An older tag keeps
      // an entry with empty sets, which trending skips but search can still find.
      if (age < 86400) s.day.insert(post->authorId);
      if (age < 3 * 3600) s.recent.insert(post->authorId);
    }
  }
  return out;
}

// A recent author is in both sets and so adds 3 to the score, an older one of that day adds 1.
// Five authors in a day, two of them recent, give 5 + 2 × 2 = 9.
json tagRow(const std::string& tag, const TagStat& s) {
  return {{"tag", tag}, {"display", s.display}, {"authors_24h", s.day.size()}, {"authors_3h", s.recent.size()},
          {"score", double(s.day.size()) + 2.0 * double(s.recent.size())}};
}

// Parses the text instead of searching it, so "探店" does not match a longer tag that starts with
// it. The tag passed in must already be lower-cased.
bool hasTag(const Post& post, const std::string& tag) {
  const json entities = entitiesOf(post.text);
  for (const auto& t : entities["tags"])
    if (t["tag"] == tag) return true;
  return false;
}

void installTags(fake::FakePlatform& p) {
  p.route("GET", "/forum/v1/tags/trending", [&p](Request&) {
    json items = json::array();
    for (const auto& [tag, s] : tagStats(p))
      if (!s.day.empty()) items.push_back(tagRow(tag, s));
    // Equal scores stay in tag order, because the rows come from a sorted map and the sort is
    // stable.
    std::stable_sort(items.begin(), items.end(), [](const json& a, const json& b) { return a["score"] > b["score"]; });
    return Reply::json({{"items", items}, {"updated_at", stampAt(nowSec())}});
  });
  p.route("GET", "/forum/v1/tags/{tag}/posts", [&p](Request& req) {
    const auto viewer = viewerOf(p, req);
    const std::string tag = lower(req.param("tag"));
    const std::string sort = req.queryValue("sort").value_or("");
    std::vector<const Post*> posts = newest(p, [&](const Post& x) { return hasTag(x, tag); });
    // The two orders page differently: "new" takes a cursor, "top" needs a page number. A missing
    // sort is refused, unlike in the replies route.
    if (sort == "new") return cursorPage(req, postRows(p, posts, viewer));
    if (sort != "top") throw HttpError(422, "sort 不对");
    std::stable_sort(posts.begin(), posts.end(), [](const Post* a, const Post* b) { return a->likes.size() > b->likes.size(); });
    return numberedPage(req, postRows(p, posts, viewer));
  });
  p.route("GET", "/forum/v1/search", [&p](Request& req) {
    const auto viewer = viewerOf(p, req);
    const std::string q = lower(req.queryValue("q").value_or(""));
    const std::string type = req.queryValue("type").value_or("");
    std::vector<json> rows;
    if (type == "posts") {
      rows = postRows(p, newest(p, [&](const Post& x) { return !q.empty() && lower(x.text).find(q) != std::string::npos; }), viewer);
    } else if (type == "users") {
      // Candidates are gathered from post authors and username holders, so a user with neither is
      // not found. The set removes people who are both.
      std::set<int64_t> people;
      for (const auto& [pid, post] : model(p).posts) people.insert(post.authorId);
      for (const auto& [uid, name] : model(p).usernames) people.insert(uid);
      // A name that holds the query, or a username that starts with it.
      const auto& names = model(p).usernames;
      for (int64_t uid : people) {
        const fake::User* u = p.findUser(uid);
        const auto username = names.find(uid);
        const bool byName = u && lower(u->name).find(q) != std::string::npos;
        const bool byUsername = username != names.end() && lower(username->second).starts_with(q);
        // The empty query has to be ruled out here, since find and starts_with both accept an
        // empty string and would return everyone.
        if (u && !q.empty() && (byName || byUsername)) rows.push_back(userCard(p, uid, viewer));
      }
    } else if (type == "tags") {
      for (const auto& [tag, s] : tagStats(p))
        if (!q.empty() && tag.find(q) != std::string::npos) rows.push_back(tagRow(tag, s));
    } else {
      throw HttpError(422, "type 不对");
    }
    return numberedPage(req, rows);
  });
}

// Generated pictures: "<w>x<h>-<hue>.png", made on first fetch and kept.
void installMedia(fake::FakePlatform& p) {
  p.route("GET", "/forum/v1/media/{name}", [&p](Request& req) {
    const std::string name = req.param("name");
    int w = 0, h = 0, hue = 0;
    char tail[8] = {};
    // All four parts must be read, so "96x96-18.png" passes. %4s leaves room in the buffer and
    // still catches a longer ending such as "pngx". The size limits keep a request from asking for
    // a huge picture.
    if (std::sscanf(name.c_str(), "%dx%d-%d.%4s", &w, &h, &hue, tail) != 4 || std::strcmp(tail, "png") != 0 || w < 1 ||
        h < 1 || w > 2000 || h > 2000)
      throw HttpError(404, "没有这张图");
    auto& pics = model(p).pictures;
    auto it = pics.find(name);
    // The full name is the key, so each size and hue is drawn once and later requests get the same
    // bytes.
    if (it == pics.end()) it = pics.emplace(name, shared_media_seed::picture(w, h, hue)).first;
    return Reply::text(200, it->second, "image/png");
  });
}

void install(fake::FakePlatform& p) {
  installMedia(p);
  installPosts(p);
  installPeople(p);
  installMine(p);
  installTags(p);
}

// Twenty people (the two above among them) and about 200 posts: pictures (one to five,
// one broken), cards of each kind, quotes (one of a deleted post), polls in every state,
// replies, reposts by followed people, the unavailable reasons, links of every kind and
// the demo user's own posts (one pinned, one still editable after 4 edits).
void seedCrowd(fake::FakePlatform& p, int64_t me, int64_t chef, int64_t rider, const std::string& firstPid) {
  Model& m = model(p);
  static const char* const kNames[] = {"阿强", "林小满", "周末去哪", "吃货老王", "山野", "豆豆妈", "摄影阿杰", "早起的鸟",
                                       "陈师傅", "小雨", "夜跑的猫", "老北京", "咖啡续命", "海边的风", "读书会",
                                       "番茄炒蛋", "骑行者", "小鹿"};
  // Positions in this list matter below: usernames are position + 1, so the chef is user1 and
  // people[2] is user3, whom the seeded texts mention.
  std::vector<int64_t> people = {chef, rider};
  for (size_t i = 0; i < std::size(kNames); ++i)
    people.push_back(p.addUser({0, "1395100" + std::to_string(1000 + i), kNames[i], "customer"}).id);
  for (size_t i = 0; i < people.size(); ++i) {
    m.usernames[people[i]] = "user" + std::to_string(i + 1);
    // Positions 2, 5, 8 and so on stay without an avatar, which leaves six of the twenty with an
    // empty one.
    if (i % 3 != 2) m.avatars[people[i]] = picturePath(96, 96, int(i) * 18);
  }
  m.usernames[me] = "demo";
  // The demo user follows positions 0 to 7. The reposters chosen further down are 1, 4 and 7, so
  // their reposts reach the demo user's timeline.
  for (size_t i = 0; i < 8; ++i) follows(p).insert({me, people[i]});
  // Even positions follow back. Position 11 has to stay out of this, as its post limited to
  // followed people is meant to be closed to the demo user.
  for (size_t i = 0; i < people.size(); i += 2) follows(p).insert({people[i], me});

  static const char* const kTexts[] = {
      "周末去爬山,风景太好了 #周末去哪", "新开的面馆味道不错,推荐牛肉面 #探店", "今天的晚霞 #随手拍",
      "有人一起夜跑吗?@user3 上次说要来", "咖啡豆换了一款,酸度刚好 #咖啡", "读完了一本好书,推荐给大家 #读书",
      "骑车绕湖一圈 32 公里 #骑行", "给孩子做了早餐便当 #亲子", "老房子改造完成,前后对比 #家居",
      "这家店的招牌菜是糖醋排骨 #探店"};
  static const char* const kPolls[][3] = {{"火锅", "烧烤", "面"}, {"早起", "晚睡", "都不"}, {"猫", "狗", "都喜欢"}};
  const int64_t now = nowSec();
  // Callers hold the returned reference while adding further posts, so the post container must
  // keep references valid when it grows.
  auto post = [&](int64_t author, std::string text, int minutesAgo) -> Post& {
    return m.posts.at(addPost(p, author, text, "", minutesAgo));
  };
  auto pics = [&](std::initializer_list<std::array<int, 2>> sizes, int hue) {
    json out = json::array();
    // The hue is a by-value parameter that moves on by 40 per picture, so two pictures of the same
    // size within a post get different names and colours.
    for (const auto& s : sizes) out.push_back({{"url", picturePath(s[0], s[1], hue += 40)}, {"w", s[0]}, {"h", s[1]}});
    return out;
  };
  std::vector<std::string> made;
  for (int i = 0; i < 180; ++i) {
    const int64_t author = people[size_t(i) % people.size()];
    // The last one, i = 179, is 3 + 179 × 41 = 7342 minutes old, a little over five days.
    const int minutes = 3 + i * 41;  // spread over about five days
    // The text and the switch below both go by i % 10, so each text always comes with the same
    // kind of attachment.
    Post& x = post(author, kTexts[i % 10], minutes);
    switch (i % 10) {
      case 1: x.media = pics({{600, 300}}, i); break;             // 2 : 1
      case 2: x.media = pics({{320, 800}}, i); break;             // tall: held at 0.8
      case 3: x.media = pics({{480, 360}, {360, 480}}, i); break;
      case 4: x.media = pics({{480, 360}, {400, 400}, {480, 320}}, i); break;
      case 5: x.media = pics({{480, 360}, {480, 360}, {360, 480}, {400, 300}}, i); break;
      case 6:
        switch ((i / 10) % 4) {
          case 0:
            x.card = {{"type", "track"}, {"id", "t" + std::to_string(i)}, {"title", "夜曲"}, {"subtitle", "周同学"},
                      {"cover", picturePath(128, 128, i * 7)}, {"url", "https://music.example.cn/t/" + std::to_string(i)}};
            break;
          case 1:
            x.card = {{"type", "video"}, {"id", "v" + std::to_string(i)}, {"title", "十分钟学会红烧茄子"},
                      {"subtitle", "陈师傅"}, {"cover", picturePath(160, 90, i * 7)}, {"url", "https://v.example.cn/" + std::to_string(i)}};
            break;
          case 2: x.card = {{"type", "video"}, {"id", "v" + std::to_string(i)}, {"unavailable", true}}; break;
          default: x.card = {{"type", "playlist"}, {"id", "l" + std::to_string(i)}, {"cover", ""}, {"url", ""}};
        }
        break;
      case 7:
        // At this point made holds i pids, so the quoted post lies halfway back: i = 7 quotes
        // number 3, i = 17 quotes number 8.
        if (!made.empty()) x.quotePid = made[made.size() / 2];
        break;
      case 8: {
        x.poll = {{"options", {kPolls[i % 3][0], kPolls[i % 3][1], kPolls[i % 3][2]}}};
        const int state = (i / 10) % 4;  // open and hidden, voted by the demo user, closed, closed without votes
        // The first two states end one to three days ahead plus ten minutes, the other two ended
        // an hour ago. For i = 8 that is 3 days and 600 seconds.
        x.poll["ends_sec"] = state < 2 ? now + 86400 * (1 + i % 3) + 600 : now - 3600;
        if (state != 3)
          for (size_t v = 0; v < people.size(); v += 1 + size_t(i) % 3) x.votes[people[v]] = int64_t((v + size_t(i)) % 3);
        // Only this state has a vote by the demo user, so the open polls in state 0 keep their
        // counts hidden from them.
        if (state == 1) x.votes[me] = 1;
        break;
      }
      case 9:
        x.replyPolicy = i % 20 == 9 ? "following" : "mentioned";
        break;
      default: break;
    }
    // The step runs from 1 to 5, so a post gets between all 20 likes (i % 5 = 0) and 4 (positions
    // 0, 5, 10 and 15).
    for (size_t k = 0; k < people.size(); k += 1 + size_t(i) % 5) x.likes.insert(people[k]);
    if (i % 4 == 0) x.likes.insert(me);
    if (i % 9 == 0) x.bookmarks.insert(me);
    if (i % 7 == 3) x.why = "你关注的人赞过";
    // Adds made-up device viewers in the form the views route writes: i = 10 gives 370 of them, d0
    // to d369.
    for (int v = 0; v < (i * 37) % 400; ++v) m.views[x.pid].insert(std::string("d").append(std::to_string(v)));
    // Reposts by followed people, a little after the post.
    if (i % 6 == 0)
      for (size_t k = 1; k < 8; k += 3) {
        x.reposts.insert(people[k]);
        // Has to go with the insert above, since the timeline takes reposts from this map. The
        // delays are 660, 840 and 1020 seconds for positions 1, 4 and 7.
        x.repostedAt[people[k]] = x.createdSec + 600 + int64_t(k) * 60;
      }
    made.push_back(x.pid);
  }
  // Replies under a few posts.
  for (int i = 0; i < 8; ++i) addPost(p, people[size_t(i + 3)], "说得对,下次一起 #周末去哪", made[size_t(i * 7)], 2 + i);

  // Special cases, newest on top.
  Post& five = post(people[4], "五张图只放得下四张 #随手拍", 1);
  five.media = pics({{480, 360}, {360, 480}, {480, 360}, {400, 400}, {480, 360}}, 200);
  Post& broken = post(people[6], "这张图坏了,别的没事", 2);
  broken.media = pics({{480, 360}, {480, 360}}, 300);
  // Only the address changes; width and height stay, so the reply still gives a size for the
  // picture that fails.
  broken.media[1]["url"] = kBrokenPicture;
  // The service's links as a path and on its host (a link's port must be the scheme's own).
  const std::string site = p.origin().substr(0, p.origin().rfind(':'));
  Post& links = post(people[5], "看这篇 /forum/p/" + firstPid + " 还有 " + site +
                                    "/forum/t/家常菜 和 www.example.cn/recipes 别点 file:///etc/hosts", 4);
  links.why = "和你关注的话题有关";
  Post& gone = post(people[7], "这条马上删掉", 300);
  Post& quoteOfGone = post(people[8], "引用了一条已删除的帖子", 6);
  quoteOfGone.quotePid = gone.pid;
  // Deleted only after its pid has been taken for the quote. The quote then renders as a stub with
  // the reason "deleted", a state the posting route would not let a client create directly.
  gone.deleted = true;
  // One hidden post per reason, all by someone else. Lists show them as stubs that carry the
  // reason.
  for (const char* reason : {"removed", "blocked", "private"}) post(people[9], "看不到的帖子", 7).hiddenReason = reason;
  // The demo user's own: pinned, still editable (29 minutes, 4 edits), and plain.
  Post& pinned = post(me, "置顶的一条:欢迎来我的主页 #自我介绍", 600);
  pinned.pinned = true;
  Post& editable = post(me, "改了四次的帖子,还能再改一次", 29);
  // Four versions leave room for one edit, and at 29 minutes the window closes about a minute
  // after seeding. The stamps lie 25 to 22 minutes back, after the post itself.
  for (int e = 0; e < 4; ++e) editable.edits.push_back({{"text", "第 " + std::to_string(e + 1) + " 版"}, {"created_at", stampAt(now - 1500 + e * 60)}});
  post(me, "@user1 你的红烧肉什么时候教我", 12);
  Post& removed = post(me, "被下架的一条,可以申诉", 800);
  // "removed" is the one reason the appeal route accepts, and the post belongs to the demo user,
  // so an appeal can go through.
  removed.hiddenReason = "removed";

  // For the composer's suggestions: two usernames with one prefix.
  for (const char* name : {"bob", "bobby"})
    m.usernames[p.addUser({0, std::string("1395200") + (name[3] ? "0002" : "0001"), std::string("Bob ") + name, "customer"}).id] = name;
  // A thread two deep: its last reply opens with both above it.
  const std::string top = addPost(p, people[0], "周末包饺子,谁来? #包饺子", "", 50);
  const std::string mid = addPost(p, people[1], "我来!带点韭菜", top, 40);
  addPost(p, people[2], "算我一个,我带醋", mid, 30);
  // Shut to the demo user: its author does not follow them.
  Post& shut = post(people[11], "只有我关注的人能回复这条", 8);
  shut.replyPolicy = "following";
  // Edited this year and last year.
  Post& edited = post(people[3], "改过两次的帖子(最新版)", 90);
  // 400 days is longer than any year, so this stamp falls in an earlier calendar year whatever
  // today's date is.
  edited.edits.push_back({{"text", "去年写的第一版"}, {"created_at", stampAt(now - 400 * 86400)}});
  edited.edits.push_back({{"text", "今年改的第二版"}, {"created_at", stampAt(now - 3600)}});
}

// The demo user's forum for make run: the first few posts and follows the chat seed links
// to, then about 200 posts by 20 people with every kind of tile.
void seed(fake::FakePlatform& p) {
  const int64_t me = area_auth::demoUser(p);
  const int64_t chef = p.addUser({0, "13900000101", "小厨娘", "customer"}).id;
  const int64_t rider = p.addUser({0, "13900000102", "跑腿老李", "customer"}).id;
  follows(p).insert({me, chef});
  follows(p).insert({chef, me});
  const std::string first = addPost(p, chef, "今天做了红烧肉,配方放在评论里 #美食# #家常菜", "", 90);
  addPost(p, rider, "雨天送单慢一点,大家多担待 #跑腿日记", "", 45);
  addPost(p, me, "第一次来论坛,大家好", "", 20);
  const std::string reply = addPost(p, me, "看着就香!", first, 10);
  model(p).posts.at(first).likes = {me, rider};
  model(p).posts.at(reply).likes = {chef};
  // Runs last because it needs the two accounts and the pid of the first post, which one of its
  // texts links to.
  seedCrowd(p, me, chef, rider, first);
}

}  // namespace

// The name has to fit the pattern the media route parses; a 96 by 96 picture with hue 18 ends in
// "96x96-18.png".
std::string picturePath(int w, int h, int hue) {
  return "/forum/v1/media/" + std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(hue) + ".png";
}

std::string newPid(fake::FakePlatform& p) {
  // A counter in the model drives the id, so the same sequence of posts yields the same pids.
  // Distinct counts give distinct numbers.
  int64_t n = ++model(p).made * 7919 + 104729;
  std::string out(10, '1');
  for (int i = 9; i >= 0; --i) {
    // Fills ten base-58 digits from the right, with '1' as the zero. For the first post n = 7919 +
    // 104729 = 112648, whose digits 33, 28, 12 are a, V, D, so the pid is "fp1111111aVD".
    out[size_t(i)] = kBase58[n % 58];
    n /= 58;
  }
  return "fp" + out;
}

// Adds a post directly, without the checks the posting route makes, and may date it in the past.
// Its place in the lists is still the newest one, since they follow the order of adding.
std::string addPost(fake::FakePlatform& p, int64_t author, const std::string& text, const std::string& replyToPid,
                    int minutesAgo) {
  Post post;
  post.pid = newPid(p);
  post.authorId = author;
  post.text = text;
  post.replyToPid = replyToPid;
  post.createdSec = nowSec() - int64_t{minutesAgo} * 60;
  // Copied before the post is moved into the map, then used for the order list and the result.
  const std::string pid = post.pid;
  model(p).posts.emplace(pid, std::move(post));
  model(p).order.push_back(pid);
  return pid;
}

bool mayReplyTo(fake::FakePlatform& p, const Post& post, std::optional<int64_t> viewer) {
  // Who may answer: everyone, the people the author follows, or those the post mentions.
  const auto& names = model(p).usernames;
  const bool mentioned = viewer && names.contains(*viewer) && post.text.find("@" + names.at(*viewer)) != std::string::npos;
  // A guest passes only when the policy is "all", and authors can always answer themselves.
  // "following" looks for the pair (author, viewer): the author must follow the viewer, not the
  // other way round.
  return post.replyPolicy == "all" || (viewer && *viewer == post.authorId) ||
         (post.replyPolicy == "following" && viewer && follows(p).contains({post.authorId, *viewer})) ||
         (post.replyPolicy == "mentioned" && mentioned);
}

// Renders one post for one viewer; nearly all routes that return posts end here. It never fails
// for a bad pid but answers with a stub, so a list or a quote can hold posts that are gone.
json postJson(fake::FakePlatform& p, const std::string& pid, std::optional<int64_t> viewer, int depth) {
  const auto it = model(p).posts.find(pid);
  if (it == model(p).posts.end() || it->second.deleted) return {{"pid", pid}, {"unavailable", true}, {"reason", "deleted"}};
  const Post& post = it->second;
  // The viewer is not looked at, so authors get the same stub for their own hidden posts.
  if (!post.hiddenReason.empty()) return {{"pid", pid}, {"unavailable", true}, {"reason", post.hiddenReason}};
  const bool mayReply = mayReplyTo(p, post, viewer);
  json out = {{"pid", post.pid},
              {"author", userCard(p, post.authorId, viewer)},
              {"text", post.text},
              {"entities", entitiesOf(post.text, &model(p))},
              {"media", post.media},
              {"card", post.card},
              {"reply_policy", post.replyPolicy},
              {"can_reply", mayReply},
              {"counts",
               {{"replies", repliesTo(p, post.pid)},
                {"reposts", post.reposts.size()},
                {"quotes", quotesOf(p, post.pid)},
                {"likes", post.likes.size()},
                {"bookmarks", post.bookmarks.size()},
                {"views", model(p).views[post.pid].size()}}},
              {"viewer",
               {{"liked", viewer && post.likes.contains(*viewer)},
                {"reposted", viewer && post.reposts.contains(*viewer)},
                {"bookmarked", viewer && post.bookmarks.contains(*viewer)}}},
              {"edited", !post.edits.empty()},
              {"edit_count", post.edits.size()},
              {"created_at", stampAt(post.createdSec)},
              {"pinned", post.pinned}};
  // Quotes are embedded one level deep: the quoted post is rendered at depth 1 and leaves out its
  // own quote. This also ends the recursion if posts quote each other in a circle.
  if (!post.quotePid.empty() && depth == 0) out["quote"] = postJson(p, post.quotePid, viewer, depth + 1);
  if (!post.replyToPid.empty()) {
    const auto up = model(p).posts.find(post.replyToPid);
    // The parent's author is given even when the parent is deleted, since its entry remains; only
    // a pid not in the map gives null.
    out["reply_to"] = {{"pid", post.replyToPid},
                       {"author", up == model(p).posts.end() ? json() : userCard(p, up->second.authorId, viewer)}};
  }
  if (!post.poll.is_null()) out["poll"] = pollJson(post, viewer);
  return out;
}

}  // namespace area_forum

FAKE_PLATFORM_AREA(forum, area_forum::install, area_forum::seed);
