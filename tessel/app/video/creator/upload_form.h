// The upload form: its fields and defaults, the form of a server upload, what a save
// sends, how unsaved edits survive a reload (three-way), and every validation rule with
// its message. Pure functions over values; lengths in code points, white space as
// ECMAScript's \s.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/video/creator/creator_models.h"

namespace video {

struct UploadForm {
  std::string title = "";
  std::string description = "";
  std::string zone = "";
  std::vector<std::string> tags = {};
  std::string copyright = "original";
  std::string sourceUrl = "";
  std::string visibility = "public";
  bool allowDanmaku = true;
  bool allowComments = true;
  std::optional<int64_t> shopId = std::nullopt;
  std::string shopName = "";  // shown only, never sent
  std::optional<bool> shopCollab = std::nullopt;  // none: not answered
  std::optional<WallTime> scheduledAt = std::nullopt;
  std::optional<int64_t> coverMediaId = std::nullopt;
  std::vector<PartDraft> parts = {};

  // Pending fields win over the online ones, even when null.
  static UploadForm fromCreator(const CreatorVideo& video);
  UploadForm copy() const { return *this; }
  // The server form, keys in a fixed order; "scheduled_at" (UTC ISO-8601) only with the schedule.
  Json fields(bool withSchedule) const;
};

}  // namespace video

namespace upload_form {

using video::Json;
using video::PartDraft;
using video::UploadForm;
using video::WallTime;

size_t textLen(const std::string& s);
std::string normalizeTitle(const std::string& s);
std::vector<PartDraft> effectiveParts(const video::CreatorVideo& video);

// Lists pairwise, maps by key regardless of order, anything else by equality.
bool _same(const Json& a, const Json& b);
// The body of a save: the changed keys of `edited`; a chosen shop carries its cooperation answer.
Json formDiff(const UploadForm& base, const UploadForm& edited, bool withSchedule);
UploadForm rebaseForm(const UploadForm& base, const UploadForm& mine, const UploadForm& theirs);
bool scheduleChanged(const UploadForm& a, const UploadForm& b);
std::vector<PartDraft> mergeParts(const std::vector<PartDraft>& mine, const std::vector<PartDraft>& theirs);

// Error key → message; empty when the form is valid.
std::map<std::string, std::string> validateForm(const UploadForm& form, const UploadForm& base, WallTime now,
                                                bool strict, bool withSchedule);
std::optional<std::string> checkTitle(const std::string& title, bool strict);
std::optional<std::string> checkDescription(const std::string& description);
std::optional<std::string> checkTags(const std::vector<std::string>& tags);
std::optional<std::string> checkSource(const std::string& copyright, const std::string& sourceUrl, bool strict);
std::optional<std::string> checkSchedule(const std::optional<WallTime>& scheduledAt, WallTime now);

std::vector<std::string> splitTagInput(const std::string& text);
// (message or none, the new list).
std::pair<std::optional<std::string>, std::vector<std::string>> addTags(const std::vector<std::string>& tags,
                                                                        const std::string& text);
// A title suggested by a picked file's name; empty for machine-made names (digits, UUIDs).
std::string titleFromFileName(const std::string& name);

}  // namespace upload_form
