// The creator's view of an upload: the record every creator page reads, its pending
// change of a published upload and its moderation history, and the labels all those
// pages share (status tags, reason texts, tab membership, the change summary). Read-only
// views of a server reply; GTK-free.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/video/models.h"

namespace video {

// An edit of an online upload waiting for processing or review.
struct PendingChange {
  std::string state;
  std::string stateLabel;
  Json fields = Json::object();  // form key → new value, in the server's order
  std::optional<std::vector<Json>> parts;  // none: the parts are not changed
  std::optional<WallTime> submittedAt;
  std::string rejectCode, rejectLabel, rejectNote, failReason, coverPreview;

  // None unless the value is a map.
  static std::optional<PendingChange> fromJson(const Json& v);
  bool busy() const { return state == "processing" || state == "reviewing"; }
};

// One moderation decision.
struct Decision {
  int64_t id = 0;
  std::string action, actionLabel, reasonCode, reasonLabel, note;
  std::optional<WallTime> createdAt;
  bool canAppeal = false;
  std::optional<std::string> appealState;  // a text or null; any other value reads as none

  static Decision fromJson(const Json& v);
};

// One part of an upload form; equal by id and normalised title.
struct PartDraft {
  int64_t id = 0;
  std::string title;

  bool operator==(const PartDraft& o) const;
  Json toJson() const;  // {"id", "title": normalised}
  std::string toString() const;  // "P<id>:<title>"
};

enum class CreatorTone { neutral, busy, good, bad };

struct CreatorTag {
  std::string label;
  CreatorTone tone = CreatorTone::neutral;
  std::string detail;

  bool operator==(const CreatorTag&) const = default;
  std::string toString() const;  // "<label>(<detail>)", or the label alone
};

// An upload as its creator sees it: the reply kept whole, every member read from it at
// each call except the four lists, parsed once on first use.
class CreatorVideo {
 public:
  static CreatorVideo fromJson(const Json& v);

  const Json& raw() const { return raw_; }
  const VideoCard& card() const { return card_; }

  std::string status() const;
  std::string statusLabel() const;
  std::string displayTitle() const;
  std::optional<WallTime> createdAt() const;
  std::optional<WallTime> submittedAt() const;
  std::optional<WallTime> scheduledAt() const;
  std::string copyright() const;
  std::string description() const;
  std::string sourceUrl() const;
  std::string visibility() const;
  bool allowComments() const;
  bool allowDanmaku() const;
  std::optional<Json> shop() const;
  std::optional<int64_t> shopId() const;
  std::optional<bool> shopCollab() const;  // a flag or null; any other value reads as none
  std::optional<int64_t> coverMediaId() const;
  std::string coverPreview() const;
  std::string link() const;
  std::string rejectCode() const;
  std::string rejectLabel() const;
  std::string rejectNote() const;
  std::string failReason() const;

  const std::vector<VideoPart>& parts() const;
  const std::vector<int64_t>& versionPartIds() const;
  const std::optional<PendingChange>& pending() const;
  const std::vector<Decision>& decisions() const;

  const VideoPart* partById(int64_t id) const;
  bool isLive() const;
  bool contentLocked() const;
  std::optional<Decision> appealTarget() const;
  bool canAppeal() const { return appealTarget().has_value(); }

 private:
  Json raw_ = Json::object();
  VideoCard card_;
  mutable std::optional<std::vector<VideoPart>> parts_;
  mutable std::optional<std::vector<int64_t>> versionPartIds_;
  mutable std::optional<std::optional<PendingChange>> pending_;
  mutable std::optional<std::vector<Decision>> decisions_;
};

}  // namespace video

template <>
struct std::hash<video::PartDraft> {
  size_t operator()(const video::PartDraft& d) const noexcept;
};

namespace creator_models {

// The status tag, then at most one for the pending change.
std::vector<video::CreatorTag> creatorTags(const video::CreatorVideo& v);
std::string reasonText(const std::string& label, const std::string& note, const std::string& code);
bool inCreatorTab(const std::string& tab, const std::string& status);
// "改了:标题、分 P"; empty when nothing is changed.
std::string pendingSummary(const video::PendingChange& change);

}  // namespace creator_models
