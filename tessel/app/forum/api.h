// The forum's REST client: one call per endpoint of /forum/v1 and the follow endpoints of
// /social/v1, each reply turned into the forum's records. Every call goes through
// ApiClient::requestJson; nothing is cached, caught or retried. A post id, a tag or a
// user id in a path is one percent-encoded segment ("." and ".." fail the call as an
// unexpected reply). A page whose "next_cursor" is neither text nor null, or a person
// whose "username" is not a text, fails the same way. GTK-free.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/forum/models.h"
#include "app/forum/post_store.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace api_shape {
struct Path;
}

namespace forum {

struct FPostThread {
  FPostPtr post;
  std::vector<FPostPtr> ancestors;
};

struct FTrending {
  std::vector<FTrendingTag> items;
  std::optional<WallTime> updatedAt;
};

class ForumApi {
 public:
  using Opt = std::optional<std::string>;
  using Bytes = ApiClient::Bytes;
  static constexpr auto kUploadTimeout = std::chrono::seconds(60);

  explicit ForumApi(ApiClient& client) : client_(client) {}
  ApiClient& client() const { return client_; }
  // The run's posts by id: every read post lands in the record already shown for it.
  FPostStore& posts() { return posts_; }

  // ---- timelines and posts
  Task<VPage<FTimelineItem>> followingTimeline(Opt cursor = std::nullopt);
  Task<VPage<FTimelineItem>> foryou(int64_t page);
  Task<FPostThread> post(std::string pid);
  Task<VPage<FPostPtr>> replies(std::string pid, Opt cursor, std::string sort);
  Task<VPage<VPerson>> likers(std::string pid, Opt cursor = std::nullopt);
  Task<VPage<FPostPtr>> quotes(std::string pid, Opt cursor = std::nullopt);
  Task<std::vector<FEdit>> edits(std::string pid);
  Task<FPoll> vote(std::string pid, int64_t option);
  Task<Json> like(std::string pid, bool on);
  Task<Json> repost(std::string pid, bool on);
  Task<Json> bookmark(std::string pid, bool on);
  Task<Json> pin(std::string pid, bool on);
  Task<Json> deletePost(std::string pid);
  // Parts left out are not sent; a poll's minutes default to 5.
  struct NewPost {
    std::string text;
    std::vector<std::string> mediaUrls = {};
    std::optional<Json> card = {};
    Opt quotePid = {};
    Opt replyToPid = {};
    std::optional<std::vector<std::string>> pollOptions = {};
    std::optional<int64_t> pollMinutes = {};
    Opt replyPolicy = {};
  };
  Task<FPostPtr> createPost(NewPost post);
  Task<FPostPtr> editPost(std::string pid, std::string text);
  Task<std::string> uploadImage(Bytes bytes, std::string fileName);
  Task<Json> appeal(std::string pid, std::string text);
  Task<Json> report(std::string pid, std::string reasonCode, std::string note);
  Task<Json> reportViews(std::vector<std::string> pids, Opt deviceId = std::nullopt);

  // ---- people
  Task<FProfile> profile(int64_t uid);
  Task<VPage<FTimelineItem>> userPosts(int64_t uid, Opt cursor, std::string tab);
  Task<VPage<VPerson>> followers(int64_t uid, Opt cursor = std::nullopt);
  Task<VPage<VPerson>> following(int64_t uid, Opt cursor = std::nullopt);
  Task<Json> follow(int64_t uid, bool on);

  // ---- the viewer's own
  Task<VPage<FPostPtr>> bookmarks(Opt cursor = std::nullopt);
  Task<Json> settings();
  Task<Json> putSettings(bool personalize);
  Task<Json> formula();
  Task<std::vector<std::string>> muteWords();
  Task<std::vector<std::string>> addMuteWord(std::string word);
  Task<std::vector<std::string>> removeMuteWord(std::string word);

  // ---- tags and search
  Task<FTrending> trending();
  Task<VPage<FPostPtr>> tagPosts(std::string tag, std::string sort, Opt cursor = std::nullopt,
                                 std::optional<int64_t> page = std::nullopt);
  Task<VPage<FPostPtr>> searchPosts(std::string q, int64_t page);
  Task<VPage<VPerson>> searchUsers(std::string q, int64_t page = 0);
  Task<VPage<FTrendingTag>> searchTags(std::string q, int64_t page = 0);

  // The request body of createPost, in the order the server reads it.
  static Json newPostBody(const NewPost& post);

 private:
  Task<Json> _get(api_shape::Path path, std::optional<Json> query = std::nullopt);
  Task<Json> _post(api_shape::Path path, std::optional<Json> body = std::nullopt);
  Task<Json> _delete(api_shape::Path path, std::optional<Json> body = std::nullopt);
  Task<Json> _patch(api_shape::Path path, Json body);
  Task<Json> _put(api_shape::Path path, Json body);
  Task<Json> _toggle(api_shape::Path path, bool on);

  ApiClient& client_;
  FPostStore posts_;
};

}  // namespace forum
