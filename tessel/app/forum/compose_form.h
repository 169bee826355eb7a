// The composer's draft (a new post, a reply, a quote or an edit) with its images, poll,
// card and reply policy; the rules that decide whether it can be sent and why not; and
// the helpers that find an @mention or #tag query under the cursor and put a chosen
// suggestion in. Post text and poll options count code points; cursors and the query
// limit count UTF-16 units. GTK-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/forum/models.h"

namespace forum {

struct ComposeImage {
  std::string url;    // set once the upload succeeded
  std::string error;  // set when it failed
  bool uploading() const { return url.empty() && error.empty(); }
  bool uploaded() const { return !url.empty(); }
  bool failed() const { return !error.empty(); }
};

struct ComposePoll {
  std::vector<std::string> options{"", ""};  // as typed
  int64_t minutes = 1440;

  // The options trimmed, empty ones dropped.
  std::vector<std::string> filled() const;
  std::optional<std::string> error() const;
};

struct ComposeDraft {
  std::string text;
  std::vector<ComposeImage> images;
  std::optional<Json> card;
  std::optional<ComposePoll> poll;
  std::string replyPolicy = "all";
  std::optional<std::string> quotePid;
  std::optional<std::string> replyToPid;
  bool editing = false;

  // A draft as the compose page opens it: an edit starts from the post's text and media.
  static ComposeDraft start(std::optional<Json> card, std::optional<std::string> quotePid,
                            std::optional<std::string> replyToPid, const FPost* edit);

  size_t length() const;
  int64_t remaining() const;
  bool uploading() const;
  std::vector<std::string> mediaUrls() const;
  std::optional<std::string> error() const;
  bool canSend() const { return !error(); }
  bool dirty() const;
  std::string replyPolicyName() const { return replyPolicyLabel(replyPolicy); }
};

struct MentionQuery {
  std::string trigger;  // "@" or "#"
  std::string query;
  size_t start = 0;  // of the trigger, UTF-16 units
  bool operator==(const MentionQuery&) const = default;
};

inline constexpr size_t kMentionQueryLimit = 30;

// The query the cursor (UTF-16 units) stands in, or none.
std::optional<MentionQuery> composeMentionQuery(const std::string& text, int64_t cursor);
// Replaces units [start, end) with trigger + value + " ": the new cursor and text.
std::pair<size_t, std::string> composeApplySuggestion(const std::string& text, size_t start, size_t end,
                                                      const std::string& trigger, const std::string& value);

// The type name of a share card ("歌曲", "视频", "内容" for any other), as the card box reads it.
std::string composeCardTypeName(const Json& card);

}  // namespace forum
