// The studio's page of one release: without an id the form that makes a draft, then the
// draft's editor (cover, info, the rejection, tracks with their transcoding, uploads in
// progress, what still blocks review, the one review action). Every change is a server
// call and a reload; each way out gives whether something changed. A reload rewrites
// only the parts it changed: the 5 s transcoding poll leaves a dragged row, the scroll
// and the rows it did not touch as they are.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/music/studio/release_editor_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/result_slot.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

class KvField;
class KvLabel;
class KvTextArea;
class KvReorderList;

namespace music {

class MusicReleaseEditPage : public Gtk::Box {
 public:
  MusicReleaseEditPage(const PageContext& ctx, std::optional<std::string> releaseId, Returns<bool> result,
                       MusicUploads& uploads = MusicUploads::instance());
  ~MusicReleaseEditPage() override;

  ReleaseEditorState& state() { return *state_; }
  KvReorderList* reorderList() const { return reorder_; }

  // The actions behind the editor's buttons (public for tests).
  Task<void> create();
  Task<void> action();
  Task<void> appeal();
  Task<void> menu();
  Task<void> editInfo();
  Task<void> pickCover();
  Task<void> addTrack();
  Task<void> deleteTrack(TrackRef t);
  Task<void> editTrack(TrackRef t);
  // The "加一首歌" dialog: (declaration, trimmed title), none when cancelled.
  Task<std::optional<std::pair<std::string, std::string>>> askTrackInfo(std::string fileName);

 private:
  // A part of the editor made again only when its key changes.
  struct Part {
    Gtk::Box* box = nullptr;
    std::string key;
  };
  // A track row as drawn: what a reload may rewrite in it.
  struct DrawnRow {
    std::string tid;
    KvLabel* place;
    Gtk::Box* texts;
    Gtk::Box* spin;
    std::string key;
  };
  void rebuild();
  void rebuildUploads();
  Gtk::Widget* newForm();
  Gtk::Widget* editor();
  void updateEditor();
  void fill(Part& part, const std::string& key, const std::function<Gtk::Widget*()>& make);
  void updateTracks(const MRelease& r);
  Gtk::Widget* header(const MRelease& r);
  Gtk::Widget* rejectBox(const MRelease& r);
  Gtk::Widget* trackRow(const TrackRef& t, int index, bool editable, Gtk::Widget** handle);
  void fillRow(DrawnRow& row, const MTrack& t, int index);
  TrackRef trackOf(const std::string& tid) const;
  Gtk::Widget* problemsBox(const std::vector<std::string>& problems);
  Gtk::Widget* actionButton();

  PageContext ctx_;
  Returns<bool> result_;
  std::shared_ptr<ReleaseEditorState> state_;
  IdleRedraw redraw_;
  sigc::connection stateChanged_, uploadsChanged_;
  Gtk::Box* root_;
  std::string frameKey_;  // the app bar and the kind of body drawn
  Gtk::Box* uploadsBox_ = nullptr;
  Part header_, reject_, section_, hint_, tracks_, problems_, action_;
  std::vector<DrawnRow> rows_;
  bool rowsDeferred_ = false;  // a new order waits for the held row's release
  KvReorderList* reorder_ = nullptr;
  // The new form's texts, kept across redraws.
  std::string title_, description_;
  double scrollAt_ = 0;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  LifeToken life_;
};

}  // namespace music
