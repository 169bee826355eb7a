// The fake platform's video service (/video/v1): feeds, search, zones and ranking, videos
// with parts, renditions and sprite sheets, the viewer's actions, comments, danmaku in
// 6-minute segments with density counts, reports, spaces and follows, favourite folders,
// coins, history, settings and the creator's drafts. It checks auth and ownership: a
// draft is changed by its uploader only, a comment deleted by its author or the video's
// uploader, a danmaku by its sender or the video's uploader. The interaction inbox stays
// in area_chat_extras.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_media.h"
#include "fake_platform.h"

namespace area_video {

using json = nlohmann::json;

struct Part {
  int64_t id = 0;
  int64_t durationMs = 0;
  std::string title;
  int64_t w = 1280, h = 720;
  std::vector<json> danmaku;  // stored with "user_id"; kept in time order
  std::vector<fake_media::Clip> clips;  // one rendition each
  std::string status = "ready";         // "processing": no renditions and no sprites yet
  bool relativeLinks = false;           // renditions answered as server paths ("/vod/…")
};

struct Video {
  std::string vid;
  int64_t ownerId = 0;
  std::string title, zone = "life", zoneName = "生活";
  std::string description;
  std::vector<std::string> tags;
  std::vector<Part> parts;
  std::string status = "published";  // "draft", "reviewing", "published"
  bool allowDanmaku = true;
  bool allowComments = true;
  int64_t views = 0, shares = 0;
  std::map<std::string, int64_t> sharesBy;  // channel → shares
  bool collab = false;                      // a paid collaboration with its shop
  bool invalid = false;                     // taken down: lists show it as gone
  std::optional<int64_t> shopId;            // a merchant of the shops area
  std::set<int64_t> likedBy;
  std::map<int64_t, int64_t> coinsBy;  // user → coins given
  std::set<int64_t> favoritedBy;
  std::string publishedAt;
  int64_t serial = 0;  // the number its cover shows
  std::string copyright = "original";  // or "repost": one coin per viewer
  std::string sourceUrl;
};

struct Comment {
  int64_t id = 0;
  std::string vid;
  int64_t userId = 0;
  std::optional<int64_t> rootId;  // the top-level comment of a reply
  std::string text;
  std::map<int64_t, int64_t> votes;  // user → 1 or -1
  bool pinned = false;
  std::string createdAt;
};

struct Folder {
  int64_t id = 0;
  int64_t userId = 0;
  std::string title;
  bool isPublic = false, isDefault = false;
  std::vector<std::pair<std::string, std::string>> videos;  // vid, added_at
};

struct Model {
  std::map<std::string, Video> videos;
  std::map<int64_t, Comment> comments;
  std::map<int64_t, Folder> folders;
  std::set<std::pair<int64_t, int64_t>> follows;  // (follower, followed)
  std::map<int64_t, std::vector<json>> history;   // user → rows, newest first
  std::map<int64_t, std::vector<std::pair<std::string, std::string>>> watchLater;  // user → (vid, added_at)
  std::map<int64_t, int64_t> coinBalance;         // user → coins (10 until changed)
  std::map<int64_t, json> settings;               // user → {"history_paused", "personalize"}
  std::vector<json> reports;
  std::map<int64_t, std::set<std::string>> notInterested;  // user → vids kept out of their feeds
  // Browsing: what users searched (term, user, unix seconds), profile keys merged into a
  // user's card ("username", "bio", "tags", "badges"), users whom nobody may follow.
  struct Search {
    std::string term;
    int64_t userId = 0;
    int64_t at = 0;
  };
  std::vector<Search> searches;
  std::map<int64_t, json> profiles;
  std::set<int64_t> unfollowable;
  // The video service is closed: feeds and videos answer 503.
  bool closed = false;

  // Hooks.
  std::optional<int64_t> segments;  // answered as "segments" instead of the part's own count
  bool holdSegments = false;        // segment replies wait until releaseSegments()
  std::vector<std::pair<std::shared_ptr<fake::Responder>, fake::Reply>> held;
};

// Videos a favourite folder holds at most; entries of a watch-later list at most.
inline constexpr size_t kFolderVideosMax = 1000;
inline constexpr int64_t kWatchLaterMax = 100;
// Distinct searchers within 24 hours that put a term among the hot words.
inline constexpr size_t kHotSearchers = 5;
// Cards per page of the recommend and hot feeds.
inline constexpr int64_t kFeedPageSize = 20;
// The text of a closed service's 503.
inline constexpr const char* kClosedText = "视频功能暂未开放";

// "sv" and ten base-58 characters.
bool isVideoId(const std::string& text);
// The media of a part added without its own: 20 s of VP8/WebM at 360, 480 and 720.
std::vector<fake_media::Clip> defaultClips();
// Every clip the parts hand out, the demo video's first: made ahead while a user signs in.
std::vector<fake_media::Clip> clipsInUse(fake::FakePlatform& p);
// The id of the seeded demo video.
inline constexpr const char* kDemoVid = "sv7Kp2mQx9Ab";
// A seeded video whose parts are the odd media: H.264/MP4, HLS, DASH, a part still
// processing, a rendition that answers 404 and a truncated file, in this order.
inline constexpr const char* kFormatsVid = "svFormats123";
// A video's cover: a PNG of a colour of its own and its number, served at this path.
std::string coverPath(const std::string& vid);

// A published video of `owner` with parts of these lengths; returns its vid.
std::string addVideo(fake::FakePlatform& p, int64_t owner, const std::string& title,
                     const std::vector<int64_t>& partDurationsMs);
// The part with this id (throws HttpError 404).
Part& partById(fake::FakePlatform& p, int64_t partId);
Video& videoOfPart(fake::FakePlatform& p, int64_t partId);
// Stores a danmaku on a part; `fields` gives time_ms, mode, color, size and text.
int64_t addDanmaku(fake::FakePlatform& p, int64_t partId, int64_t userId, json fields);
// Sends every held segment reply, in the order asked.
void releaseSegments(fake::FakePlatform& p);
// The anonymous per-sender key of a user's danmaku on a video.
std::string userHash(int64_t userId, const std::string& vid);

// For the areas that serve the viewer's own lists: a video's card and a user's card as
// `viewer` sees them, a folder's record, the default folder (made on first use), the coin
// balance, and a cursor page of rows (10 a page) with extra keys.
json videoCard(fake::FakePlatform& p, const std::string& vid, std::optional<int64_t> viewer);
json personCard(fake::FakePlatform& p, int64_t uid, std::optional<int64_t> viewer);
json folderRecord(const Folder& f);
Folder& defaultFolderOf(fake::FakePlatform& p, int64_t uid);
int64_t coinBalanceOf(fake::FakePlatform& p, int64_t uid);
// The user paused the watch history: views are not recorded.
bool historyPaused(fake::FakePlatform& p, int64_t uid);
fake::Reply cursorReply(const fake::Request& req, const std::vector<json>& rows, json extra = {});
// The coins one viewer may give a video: 1 for a repost, else 2.
int64_t coinMaxOf(const Video& v);

}  // namespace area_video
