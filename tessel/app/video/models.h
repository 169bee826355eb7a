// The video service's records as the server sends them, read leniently (a missing key or
// one of another type falls back to a default) except for the few strict fields, whose
// wrong type fails the whole parse with a FormatError. GTK-free. The page, person and
// labels music and forum share with video are in shared/models/media_records.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/chat_lenient.h"
#include "shared/models/media_records.h"
#include "shared/models/notify_item.h"
#include "shared/models/tags_badges.h"

namespace video {

// A video as lists show it.
struct VideoCard {
  std::string vid, title, cover;
  int64_t durationMs = 0;
  std::string zone, zoneName;
  std::vector<std::string> tags;
  int64_t views = 0;
  int64_t likes = 0, coins = 0, favorites = 0, shares = 0;  // changed by the pages' actions
  int64_t danmakuCount = 0;
  int64_t commentCount = 0;
  std::optional<WallTime> publishedAt;
  bool collab = false;
  std::optional<VPerson> uploader;
  bool invalid = false;
  Json rank = Json::object();
  std::vector<std::string> why;
  std::optional<int64_t> position;

  static VideoCard fromJson(const Json& v);
};

// One playable stream of a part; `q` is the picture height.
struct Rendition {
  int64_t q = 0;
  std::string url;
  static Rendition fromJson(const Json& v);
};

// The thumbnail sheets of a part.
struct SpriteInfo {
  int64_t intervalMs = 1000;
  int64_t cols = 10, rows = 10;
  int64_t w = 160, h = 90;
  int64_t count = 0;
  std::vector<std::string> urls;

  struct Cell {
    int64_t col = 0, row = 0, sheet = 0;
    bool operator==(const Cell&) const = default;
  };
  static SpriteInfo fromJson(const Json& v);
  // The thumbnail shown at `ms`; none without thumbnails or when its sheet has no address.
  std::optional<Cell> cellAt(int64_t ms) const;
};

// One part ("P") of a video.
struct VideoPart {
  int64_t id = 0;
  int64_t idx = 0;
  std::string title;
  std::string status = "ready";
  int64_t durationMs = 0;
  int64_t w = 0, h = 0;
  std::vector<Rendition> renditions;
  std::optional<SpriteInfo> sprite;
  bool live = true;
  std::string error;
  std::vector<Json> coverCandidates;
  static VideoPart fromJson(const Json& v);
};

// Where the viewer stopped.
struct VProgress {
  int64_t partIdx = 0;
  int64_t positionMs = 0;
  int64_t durationMs = 0;
  static VProgress fromJson(const Json& v);
};

// The viewer's own state on a video (changed in place after actions).
struct VideoMe {
  bool liked = false;
  int64_t coins = 0;
  int64_t coinMax = 2;
  bool favorited = false;
  std::vector<int64_t> folderIds;
  bool watchLater = false;
  int64_t coinBalance = 0;
  std::optional<VProgress> progress;
  static VideoMe fromJson(const Json& v);
};

// One video in detail.
struct VideoDetail {
  VideoCard card;
  std::string description;
  std::string copyright = "original";
  std::string sourceUrl;
  std::string status = "published";
  std::string statusLabel;
  bool allowDanmaku = true;
  bool allowComments = true;
  std::optional<Json> shop;
  std::optional<bool> shopCollab;  // strict: a boolean or null
  std::vector<VideoPart> parts;
  bool isOwner = false;
  std::optional<VideoMe> me;
  static VideoDetail fromJson(const Json& v);
};

// A comment or a reply.
struct VComment {
  int64_t id = 0;
  std::optional<int64_t> rootId;
  VPerson user;
  std::optional<Json> replyTo;
  std::string text;
  std::vector<Json> mentions;
  int64_t likes = 0;
  int64_t myVote = 0;
  int64_t replyCount = 0;
  bool pinned = false;
  bool isUp = false;
  std::optional<WallTime> createdAt;
  std::vector<VComment> replies;
  static VComment fromJson(const Json& v);
};

// A favourites folder.
struct FavFolder {
  int64_t id = 0;
  std::string title;
  bool isDefault = false;
  bool isPublic = false;
  int64_t count = 0;
  std::string cover;
  static FavFolder fromJson(const Json& v);
};

// One page of a comment thread: its root (when the reply has one), the replies and the
// cursor of the next page.
struct VThread {
  std::optional<VComment> root;
  std::vector<VComment> items;
  std::optional<std::string> nextCursor;
  static VThread fromJson(const Json& v);
};

// An uploader's space: who they are (the person card and, from the same map, their tags
// and badges), their counters, the viewer's follow state and their public folders.
struct VSpace {
  VPerson user;
  chat::TagsBadges tagsBadges;
  int64_t following = 0, fans = 0, likes = 0, videos = 0;
  bool isSelf = false, followed = false;
  bool canFollow = true;  // false only for a literal false
  std::vector<FavFolder> folders;
  static VSpace fromJson(const Json& v);
};

// A watch-history row.
struct HistoryEntry {
  VideoCard video;
  int64_t partIdx = 0;
  int64_t positionMs = 0;
  int64_t durationMs = 0;
  std::optional<WallTime> watchedAt;
  static HistoryEntry fromJson(const Json& v);
};

}  // namespace video
