// The music service's REST client: one call per server operation over the shared
// ApiClient, each reply read into the music records. No state, cache or retry of its own;
// every failure reaches the caller as an ApiException. Ids, keys and names taken into a
// path are one percent-encoded segment each ("." and ".." fail the call unsent).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/music/models.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/client/uploads.h"

namespace api_shape {
struct Path;
}

namespace music {

struct MLiked {
  bool liked = false;
  int64_t likes = 0;
};
struct MCollected {
  bool collected = false;
  int64_t collects = 0;
};
struct MFollowed {
  int64_t fans = 0;
  bool followed = false;
};
struct MAdded {
  int64_t added = 0;
  int64_t trackCount = 0;
};
struct MLyricsText {
  std::string kind = "none";
  std::string text;
};

class MusicApi {
 public:
  using Bytes = ApiClient::Bytes;
  using Opt = std::optional<std::string>;

  explicit MusicApi(ApiClient& client) : client_(client) {}
  ApiClient& client() const { return client_; }

  // ---- browsing
  Task<MHome> home();
  Task<MDaily> daily();
  Task<std::vector<MChart>> charts();
  Task<MChart> chart(std::string key);
  Task<Json> formula();
  Task<std::vector<MGenre>> genres();
  Task<VPage<TrackRef>> genreTracks(std::string key, int64_t page);
  // One result type of the search, its items read into records in the call: a field of
  // the wrong type fails the call as any other reply would.
  Task<VPage<TrackRef>> searchTracks(std::string q, int64_t page);
  Task<VPage<MArtist>> searchArtists(std::string q, int64_t page);
  Task<VPage<MRelease>> searchReleases(std::string q, int64_t page);
  Task<VPage<MPlaylist>> searchPlaylists(std::string q, int64_t page);

  // ---- tracks and comments
  Task<MTrack> track(std::string tid);
  Task<MStream> stream(std::string tid);
  Task<MLyricsText> lyrics(std::string tid);
  Task<bool> reportPlay(std::string tid, std::string context, std::string deviceId, int64_t msListened);
  Task<MLiked> likeTrack(std::string tid, bool like);
  Task<VPage<MComment>> comments(std::string tid, std::string sort, Opt cursor = std::nullopt,
                                 std::optional<int64_t> page = std::nullopt);
  Task<MComment> comment(std::string tid, std::string text, std::optional<int64_t> parentId = std::nullopt);
  Task<VPage<MComment>> commentReplies(int64_t id);
  Task<MLiked> likeComment(int64_t id, bool like);
  Task<Json> deleteComment(int64_t id);

  // ---- artists, releases, playlists
  Task<MArtist> artist(std::string aid);
  Task<VPage<TrackRef>> artistTracks(std::string aid, int64_t page);
  Task<MFollowed> followUser(int64_t uid, bool follow);
  // The user's artist object; none for a reply that is no object or any ApiException.
  Task<std::optional<Json>> artistOfUser(int64_t uid);
  Task<MRelease> release(std::string rid);
  Task<MCollected> collectRelease(std::string rid, bool collect);
  Task<MPlaylist> playlist(std::string pid);
  Task<MPlaylist> createPlaylist(std::string title);
  Task<MPlaylist> patchPlaylist(std::string pid, Opt title = std::nullopt, Opt description = std::nullopt,
                                std::optional<bool> isPublic = std::nullopt);
  Task<Json> deletePlaylist(std::string pid);
  Task<MAdded> addToPlaylist(std::string pid, std::vector<std::string> tids);
  Task<int64_t> removeFromPlaylist(std::string pid, std::string tid);
  Task<Json> orderPlaylist(std::string pid, std::vector<std::string> tids);
  Task<MCollected> collectPlaylist(std::string pid, bool collect);

  // ---- the signed-in user's music
  Task<MMyPlaylists> myPlaylists();
  Task<VPage<TrackRef>> myLikes();
  Task<Tracks> history();
  Task<Json> clearHistory();
  Task<bool> personalize();
  Task<bool> setPersonalize(bool on);
  Task<Json> report(std::string targetType, std::string targetId, std::string reasonCode, std::string note,
                    std::string contact);

  // ---- the artist studio
  // None when the user has no artist profile.
  Task<std::optional<MArtist>> studioMe();
  Task<MArtist> openArtist(std::string name, std::string bio, std::vector<std::string> genres);
  Task<MArtist> patchArtist(std::string name, std::string bio, std::vector<std::string> genres, std::string avatarUrl,
                            std::string coverUrl);
  Task<std::string> uploadPublicImage(Bytes bytes, std::string fileName);
  Task<MStudioStats> studioStats();
  Task<std::vector<MRelease>> studioReleases();
  // On 404 or 405, the entry of the studio list with that id, else that error.
  Task<MRelease> studioRelease(std::string rid);
  Task<MRelease> createRelease(std::string title, std::string kind, std::string genre, std::string language,
                               std::string description);
  Task<MRelease> patchRelease(std::string rid, Json body);
  Task<Json> deleteRelease(std::string rid);
  Task<MRelease> submitRelease(std::string rid);
  Task<MRelease> cancelSubmit(std::string rid);
  Task<MRelease> withdrawRelease(std::string rid);
  Task<Json> appeal(std::string rid, std::string text);
  Task<Json> orderTracks(std::string rid, std::vector<std::string> tids);
  Task<MTrack> addTrack(std::string rid, std::string title, int64_t mediaId, std::string declaration);
  Task<MTrack> patchTrack(std::string tid, Json body);
  Task<Json> deleteTrack(std::string tid);
  Task<Json> uploadReleaseCover(Bytes bytes, std::string fileName);
  // One request up to 8 MiB (600 s), resumable chunks above; `read(offset, length)` runs
  // before each range is sent (a throw ends the upload). The media map; its "id" is what
  // addTrack sends.
  Task<Json> uploadAudio(uploads::RangeReader read, int64_t size, std::string name,
                         std::function<void(double)> onProgress = {});

 private:
  Task<Json> _get(api_shape::Path path, std::optional<url_build::Query> query = std::nullopt);
  Task<Json> _post(api_shape::Path path, std::optional<Json> body = std::nullopt);
  Task<Json> _patch(api_shape::Path path, Json body);
  Task<Json> _put(api_shape::Path path, Json body);
  Task<Json> _delete(api_shape::Path path);

  ApiClient& client_;
};

// A page of tracks as a reply carries it: "items", "has_more", "next_cursor" (a text or
// none; another type fails as the unexpected-content error), the whole map kept.
VPage<TrackRef> trackPage(const Json& reply);

}  // namespace music
