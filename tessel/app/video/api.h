// The video service's REST client: one call per endpoint over the shared ApiClient, no
// state of its own, nothing cached, caught or retried. Every failure reaches the caller
// as an ApiException; a reply of the wrong shape in a strict field ("next_cursor",
// "username", "shop_collab") as the status-0 unexpected-content one. Ids, keys and zones
// taken into a path are one percent-encoded segment each ("." and ".." are refused).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/video/models.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/client/uploads.h"

namespace api_shape {
struct Path;
}

namespace video {

struct Danmaku;

class VideoApi {
 public:
  using Bytes = ApiClient::Bytes;
  using Opt = std::optional<std::string>;

  explicit VideoApi(ApiClient& client) : client_(client) {}
  ApiClient& client() const { return client_; }

  // ---- feeds, search, zones and ranking
  Task<VPage<VideoCard>> recommend(int64_t page);
  Task<VPage<VideoCard>> hot(int64_t page);
  Task<VPage<VideoCard>> vertical(int64_t page);
  Task<VPage<VideoCard>> following(Opt cursor = std::nullopt);
  Task<VPage<VideoCard>> search(std::string q, int64_t page, std::string order = "default", int64_t duration = 0,
                                Opt zone = std::nullopt);
  Task<VPage<VPerson>> searchUsers(std::string q);
  Task<std::vector<Json>> hotSearch();
  Task<std::vector<Json>> zones();
  Task<VPage<VideoCard>> zone(std::string zone, std::string order, int64_t page);
  Task<VPage<VideoCard>> rank(int64_t days, Opt zone = std::nullopt);
  Task<Json> formula();

  // ---- one video and the viewer's actions on it
  Task<VideoDetail> detail(std::string vid);
  Task<std::vector<VideoCard>> related(std::string vid);
  Task<Json> view(std::string vid, Opt deviceId, int64_t partId, int64_t playedMs, int64_t positionMs);
  Task<Json> like(std::string vid, bool like);
  Task<Json> coin(std::string vid, int64_t amount, bool like);
  Task<Json> triple(std::string vid);
  Task<Json> favorite(std::string vid, std::optional<std::vector<int64_t>> folderIds = std::nullopt);
  Task<Json> share(std::string vid, std::string channel);
  Task<Json> notInterested(std::string vid);
  Task<Json> addWatchLater(std::string vid);
  Task<Json> removeWatchLater(std::string vid);
  Task<Json> watchLater();

  // ---- comments
  Task<VPage<VComment>> comments(std::string vid, Opt cursor, std::string sort);
  Task<VComment> comment(std::string vid, std::string text, std::optional<int64_t> parentId = std::nullopt);
  Task<VThread> replies(int64_t commentId, Opt cursor = std::nullopt);
  Task<Json> voteComment(int64_t commentId, int64_t vote);
  Task<Json> pinComment(int64_t commentId, bool pinned);
  Task<Json> deleteComment(int64_t commentId);

  // ---- danmaku and reports
  Task<Json> danmakuSegment(int64_t partId, int64_t segment);
  Task<Json> danmakuDensity(int64_t partId);
  Task<Danmaku> sendDanmaku(int64_t partId, int64_t color, int64_t mode, int64_t size, std::string text, int64_t timeMs);
  Task<Json> deleteDanmaku(int64_t danmakuId);
  Task<Json> report(std::string targetType, std::optional<int64_t> targetId, Opt vid, std::string reasonCode,
                    std::string note);

  // ---- users and spaces
  Task<Json> follow(int64_t uid, bool follow);
  // Read into its record in the call: a wrong-typed strict key fails it like any failure.
  Task<VSpace> space(int64_t uid);
  Task<VPage<VideoCard>> userVideos(int64_t uid, std::string order, int64_t page);
  Task<VPage<VPerson>> followingOf(int64_t uid, Opt cursor = std::nullopt);
  Task<VPage<VPerson>> fans(int64_t uid, Opt cursor = std::nullopt);

  // ---- favourites, coins, history, settings
  Task<std::vector<FavFolder>> folders();
  Task<FavFolder> createFolder(std::string title, bool isPublic);
  Task<FavFolder> patchFolder(int64_t folderId, Opt title = std::nullopt, std::optional<bool> isPublic = std::nullopt);
  Task<Json> deleteFolder(int64_t folderId);
  Task<Json> folder(int64_t folderId, Opt cursor = std::nullopt);
  Task<Json> publicFolder(int64_t folderId, Opt cursor = std::nullopt);
  Task<Json> moveFavorites(int64_t folderId, std::vector<std::string> vids, std::optional<int64_t> to = std::nullopt);
  Task<Json> coins(Opt cursor = std::nullopt);
  Task<Json> claimDailyCoin();
  Task<Json> history(Opt cursor = std::nullopt);
  Task<Json> deleteHistory(std::string vid);
  Task<Json> clearHistory();
  Task<Json> settings();
  Task<Json> patchSettings(std::optional<bool> historyPaused = std::nullopt, std::optional<bool> personalize = std::nullopt);

  // ---- the interaction inbox
  Task<Json> notifications(std::string kind, Opt cursor = std::nullopt);
  Task<Json> notificationsUnread();
  Task<Json> markNotificationsRead();

  // ---- the creator's videos and uploads
  Task<Json> creatorOverview();
  Task<Json> creatorVideos(Opt cursor, std::string status);
  Task<Json> creatorVideo(std::string vid);
  Task<Json> creatorStats(std::string vid);
  Task<Json> createVideo();
  Task<Json> patchVideo(std::string vid, Json fields);
  Task<Json> submit(std::string vid);
  Task<Json> discardChanges(std::string vid);
  Task<Json> appeal(std::string vid, std::string text);
  Task<Json> deleteVideo(std::string vid);
  Task<Json> addPart(std::string vid, int64_t mediaId);
  Task<Json> deletePart(std::string vid, int64_t partId);
  Task<Json> uploadCover(Bytes bytes, std::string fileName);
  // A video file to the media service: one request up to 8 MiB (600 s), resumable chunks
  // above. `read(offset, length)` may await; `onProgress` gets 0..1. The media record map.
  Task<Json> uploadSource(uploads::RangeReader read, int64_t size, std::string name,
                          std::function<void(double)> onProgress = {});

 private:
  Task<Json> _get(api_shape::Path path, std::optional<url_build::Query> query = std::nullopt);
  Task<Json> _post(api_shape::Path path, std::optional<Json> body = std::nullopt);
  Task<Json> _patch(api_shape::Path path, Json body);
  Task<Json> _delete(api_shape::Path path);
  Task<VPage<VPerson>> _people(api_shape::Path path, Opt cursor);

  ApiClient& client_;
};

}  // namespace video
