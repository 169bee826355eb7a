// The fake music studio: the signed-in user's artist (open, edit), the 30-day figures and
// their own releases with review outcomes. Its data sits beside area_music's model, keyed
// by artist and release id, so a test sets a suspension, figures or a rejection directly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_music_studio {

// A review's outcome on a release (shown by the studio under rejected and removed rows).
struct Review {
  std::string rejectCode, rejectNote;
  bool canAppeal = false;
};

// The studio's 30-day figures of an artist; absent, they are counted from the tracks.
struct Figures {
  int64_t plays = 0, listeners = 0, likes = 0, fans = 0;
  std::vector<std::string> topTids;
};

// An uploaded track's transcoding (absent: ready). It moves pending → processing → ready,
// or to failed when it has a reason: one step per read of its release in tests, by time
// from `addedMs` in the seed.
struct Transcode {
  std::string status = "pending";
  std::string failReason = {};
  int64_t addedMs = 0;
};

struct Model {
  std::map<std::string, std::string> artistStatus;  // aid → "active" or "suspended"
  std::map<std::string, int64_t> fans;              // aid → followers
  std::map<std::string, Review> reviews;            // rid → outcome
  std::map<std::string, Figures> figures;           // aid → figures
  std::map<std::string, Transcode> transcodes;      // tid → its transcoding
  std::map<std::string, std::string> covers;        // rid → cover address
  bool timedTranscodes = false;                     // the seed's: 4 s queued, ready 10 s after upload
  std::string failNextTranscode;                    // hook: the next added track fails with this reason
  // Hooks: a non-zero status makes the route answer that error instead.
  int statsStatus = 0, releasesStatus = 0;
};

// The demo user's artist id after the seed.
std::string demoArtist(fake::FakePlatform& p);

}  // namespace area_music_studio
