// One studio track: title, credits, lyrics, the explicit mark and the declaration. On an
// editable release "保存" sends them in one request and closes with true; otherwise the
// same fields read-only under a note that says why.
#pragma once

#include <gtkmm.h>

#include <array>
#include <memory>

#include "app/music/studio/release_editor_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/result_slot.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

class KvField;
class KvLabel;
class KvTextArea;

namespace music {

class MusicTrackEditPage : public Gtk::Box {
 public:
  MusicTrackEditPage(const PageContext& ctx, MTrack track, bool editable, Returns<bool> result);
  ~MusicTrackEditPage() override;

  TrackEditState& state() { return *state_; }
  Task<void> save();

 private:
  void restyle();

  PageContext ctx_;
  Returns<bool> result_;
  std::shared_ptr<TrackEditState> state_;
  KvField* title_;
  KvLabel* titleError_;
  std::array<KvField*, 4> credits_{};
  KvTextArea* lyrics_;
  Gtk::Button* saveButton_ = nullptr;
  sigc::connection stateChanged_;
  LifeToken life_;
};

}  // namespace music
