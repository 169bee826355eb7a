// What the studio pages show, apart from GTK: the releases grouped by review status, a
// release row's lines, and the edit page's count of work in flight. GTK-free.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/music/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace music {

class MusicApi;

// The review groups in their order: status wire value and label.
struct StudioGroup {
  std::string status, label;
};
const std::vector<StudioGroup>& studioGroups();

// One group's releases in server order; the releases of no known status come last under
// an empty label.
struct ReleaseGroup {
  std::string label;
  std::vector<MRelease> releases;
};
std::vector<ReleaseGroup> groupReleases(const std::vector<MRelease>& releases);

// "<kind> · <n> 首".
std::string releaseRowSubtitle(const MRelease& r);
// Rejected or removed: the reject code and note that are set, joined by a space.
std::optional<std::string> rejectLine(const MRelease& r);
// The status tag is red for a rejected or removed release.
bool releaseTagDanger(const MRelease& r);

// The edit page is busy while any picture upload or the save runs: each upload counts
// itself in and out, so a second (or cancelled) pick never clears the first one's mark.
class BusyCount {
 public:
  void begin() { ++running_; }
  void end() {
    if (running_ > 0) --running_;
  }
  bool busy() const { return running_ > 0; }
  int running() const { return running_; }

 private:
  int running_ = 0;
};

// The studio body's figures and releases: loaded together, both or the failure. A
// failure after a load keeps the lists (the view hides it then).
class StudioBodyState : public ScreenState {
 public:
  explicit StudioBodyState(MusicApi& api) : api_(api) {}
  std::optional<MStudioStats> stats;
  std::optional<std::vector<MRelease>> releases;
  std::exception_ptr error;
  bool started = false;
  Task<void> load();

 private:
  MusicApi& api_;
};

}  // namespace music

namespace music {

// An insertion-ordered set of genre keys: adds `key` at the end, or takes it out.
void toggleKey(std::vector<std::string>& keys, const std::string& key);

}  // namespace music
