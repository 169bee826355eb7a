// The checks the studio runs before it sends anything: stage name, bio, release info,
// track title and what still blocks a release from review. Pure, GTK-free; each
// validator gives nothing or one message the caller shows unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/music/models.h"

namespace music {

std::optional<std::string> validateArtistName(std::string_view name);
std::optional<std::string> validateArtistBio(std::string_view bio);
std::optional<std::string> validateTrackTitle(std::string_view title);

struct ReleaseInfo {
  std::string_view genre, language, title;
};
// Title first, then genre, then language: the first failure wins.
std::optional<std::string> validateReleaseInfo(const ReleaseInfo& info);

// In order: tracks, cover, failed transcodes, pending transcodes, undeclared tracks.
std::vector<std::string> releaseSubmitProblems(const MRelease& release);

}  // namespace music
