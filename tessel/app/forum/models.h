// The forum's records as the server sends them, read leniently throughout (a missing key,
// a null or a value of another type gives the default) except where a value is cast: the
// page cursor here and the person's username. Also the labels and rules the forum's
// screens derive from them. GTK-free.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/media_records.h"

namespace forum {

using Json = video::Json;
using WallTime = video::WallTime;
using video::VPage;
using video::VPerson;

struct FPost;
// Posts are shared: a reply that changes a counter or a flag in place shows in every holder.
using FPostPtr = std::shared_ptr<FPost>;

// What the signed-in viewer did; flipped in place by the post actions.
struct FViewer {
  bool liked = false;
  bool reposted = false;
  bool bookmarked = false;
  static FViewer fromJson(const Json& v);
};

// The counters; changed in place by the post actions.
struct FCounts {
  int64_t replies = 0, reposts = 0, quotes = 0, likes = 0, bookmarks = 0, views = 0;
  static FCounts fromJson(const Json& v);
};

struct FMedia {
  std::string url;
  int64_t w = 0, h = 0;
  static FMedia fromJson(const Json& v);
};

// A shared-content card (a track, release, playlist, artist, post or video).
struct FCard {
  std::string type, title, subtitle, cover, url;
  bool unavailable = false;
  static FCard fromJson(const Json& v);
  std::string typeName() const;
};

struct FPollOption {
  std::string text;
  std::optional<int64_t> votes;  // none while the server withholds results
  static FPollOption fromJson(const Json& v);
};

struct FPoll {
  std::vector<FPollOption> options;
  std::optional<int64_t> total;
  std::optional<WallTime> endsAt;
  bool closed = false;
  std::optional<int64_t> voted;  // the viewer's option index
  static FPoll fromJson(const Json& v);
  bool showResults() const;
};

struct FTag {
  std::string tag;      // canonical
  std::string display;  // as written; the tag when the server gives none
};

struct FMention {
  int64_t id = 0;
  std::string username;
};

// What the server found in a post's text (the entities file locates them).
struct FEntities {
  std::vector<FTag> tags;
  std::vector<FMention> mentions;
  std::vector<std::string> links;
  static FEntities fromJson(const Json& v);
  bool isEmpty() const { return tags.empty() && mentions.empty() && links.empty(); }
};

struct FPost {
  explicit FPost(std::string id = "") : pid(std::move(id)) {}

  std::string pid;
  std::optional<VPerson> author;
  std::string text;
  FEntities entities;
  std::vector<FMedia> media;
  std::optional<FCard> card;
  FPostPtr quote;
  std::string replyToPid;
  std::optional<VPerson> replyToAuthor;
  std::optional<FPoll> poll;
  std::string replyPolicy = "all";
  bool canReply = true;
  FCounts counts;
  FViewer viewer;
  bool edited = false;
  int64_t editCount = 0;
  std::optional<WallTime> createdAt;
  bool pinned = false;
  bool unavailable = false;
  std::string reason;  // only for an unavailable post
  Json rank = Json::object();

  static FPostPtr fromJson(const Json& v);
  bool isReply() const { return !replyToPid.empty(); }
  std::string unavailableText() const;
  std::string replyPolicyName() const;
};

// One entry of a timeline or a profile tab: a post, or a repost of one.
struct FTimelineItem {
  std::string type = "post";  // "post" or "repost"
  FPostPtr post;
  std::optional<VPerson> by;
  std::optional<WallTime> at;

  static FTimelineItem fromJson(const Json& v);
  static FTimelineItem of(FPostPtr post);
};

struct FProfile {
  VPerson user;
  std::string bio;
  std::optional<WallTime> joinedAt;
  int64_t posts = 0, following = 0, fans = 0;
  bool followed = false;
  bool followsYou = false;
  FPostPtr pinned;

  static FProfile fromJson(const Json& v);
  FProfile copyWith(int64_t fans, bool followed) const;
};

// A trending tag or a tag search hit.
struct FTrendingTag {
  std::string tag, display;
  int64_t authors24h = 0, authors3h = 0;
  static FTrendingTag fromJson(const Json& v);
};

// An earlier version of a post.
struct FEdit {
  std::string text;
  std::optional<WallTime> createdAt;
  static FEdit fromJson(const Json& v);
};

// The label of a reply policy ("all", "following", "mentioned"; anything else as "all").
std::string replyPolicyLabel(const std::string& policy);

// What a page reply gives besides its items: "has_more" true only for the literal true,
// "next_cursor" text or null (any other type fails with a FormatError), the reply map.
struct FPageHead {
  bool hasMore = false;
  std::optional<std::string> nextCursor;
};
FPageHead fPageHead(const Json& reply);

// One page of any list call: `item` applied to each element of "items" (a non-object
// reply, or one without a list there, gives no items); `raw` keeps the rest of the reply.
template <class T, class F>
VPage<T> fPage(const Json& reply, F&& item) {
  VPage<T> page;
  if (!reply.is_object()) return page;
  FPageHead head = fPageHead(reply);
  if (auto it = reply.find("items"); it != reply.end() && it->is_array()) {
    page.items.reserve(it->size());
    for (const Json& e : *it) page.items.push_back(item(e));
  }
  page.hasMore = head.hasMore;
  page.nextCursor = std::move(head.nextCursor);
  // The reply's other fields; its items live on only as records (a deep copy of a page
  // of rich posts cost as much as reading them).
  page.raw = Json::object();
  for (auto it = reply.begin(); it != reply.end(); ++it)
    if (it.key() != "items") page.raw[it.key()] = it.value();
  return page;
}

// Why a post was recommended: the server's "why", else the positive counts of its parts.
std::string fRankWhy(const Json& rank);
// The edit action is still offered: fewer than 5 edits and under 30 whole minutes old.
bool fCanEdit(const FPost& post);

}  // namespace forum
