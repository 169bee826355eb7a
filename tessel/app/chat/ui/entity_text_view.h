// The composer's field: a GtkTextView over an EntityTextController. Every buffer change
// is handed to the controller's value setter (the edit is found by diffing the texts,
// never from insert or delete signals), a change of the controller's own goes back into
// the buffer, and the entities are drawn as tags, one per segment.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/chat/ui/entity_controller.h"

namespace chat {

class EntityTextView : public Gtk::TextView {
 public:
  explicit EntityTextView(EntityTextController& controller);
  ~EntityTextView() override;

  // The input method's composition (kept outside the buffer) started or ended.
  std::function<void(bool active)> onPreedit;

 private:
  void fromBuffer();
  // Only the marks moved: the selection, read over the controller's text.
  void fromSelection();
  void toBuffer();
  // Styles [from, to) of the text (UTF-16 units) from the segments; all of it by default.
  void paintTags(int64_t from = 0, int64_t to = -1);
  void makeTags();
  Gtk::TextIter iterAt(int64_t u16);

  EntityTextController& controller_;
  Glib::RefPtr<Gtk::TextTag> bold_, italic_, underline_, strike_, mono_, spoiler_, primary_;
  sigc::connection changed_, cursor_, fromController_;
  bool syncing_ = false;
  // The controller's styles revision last drawn whole.
  uint64_t paintedRevision_ = ~uint64_t(0);
};

}  // namespace chat
