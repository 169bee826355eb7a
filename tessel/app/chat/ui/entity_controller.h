// The composer's text with its formatting entities, without GTK: entities follow every
// edit (found by diffing the old and new text), styles toggle over the selection, and at
// send time the typed markdown becomes entities. Every offset counts UTF-16 code units.
#pragma once

#include <sigc++/signal.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/chat/models.h"

namespace entity_controller {

using Entities = std::vector<chat::MsgEntity>;

// The white space these rules trim and test for (U+0085 and U+FEFF included).
bool isSpace(char16_t c);
// A pattern's `\s` (code units): the same set without U+0085.
bool isPatternSpace(char16_t c);
// `s` without white space at its ends.
std::u16string trimmed(std::u16string_view s);
bool isBlank(std::u16string_view s);

// The entities moved, cut or dropped by the edit that turned `oldText` into `newText`.
Entities shiftEntities(const Entities& entities, std::u16string_view oldText, std::u16string_view newText);

// The send-time markdown: markers removed from the text, entities added for them; the
// given entities move with the text. Sorted by offset, longer first.
std::pair<std::u16string, Entities> parseMarkdown(std::u16string text, Entities entities);

// Entities inside `textLength`, non-empty, sorted by offset ascending, then length descending.
Entities outgoingOf(const Entities& entities, int64_t textLength);

enum class Decoration { none, underline, strike };

// How one stretch of the field is drawn while editing.
struct SegmentStyle {
  bool bold = false;
  bool italic = false;
  Decoration decoration = Decoration::none;
  bool monospace = false;
  bool spoiler = false;  // background: the primary colour at 0.18
  bool primary = false;  // text in the primary colour (links, text mentions)
  bool operator==(const SegmentStyle&) const = default;
};

struct Segment {
  int64_t start = 0, end = 0;
  SegmentStyle style;
  bool operator==(const Segment&) const = default;
};

// The field's stretches between entity boundaries within [from, to) (to < 0: the end);
// empty when there are no entities (the field then draws itself, composing underline
// included).
std::vector<Segment> segmentsOf(const Entities& entities, int64_t textLength, int64_t from = 0, int64_t to = -1);

}  // namespace entity_controller

namespace chat {

// The field's value: its text, selection (base/extent, −1 when none) and the input
// method's composing range (−1 when none).
struct EditValue {
  std::u16string text;
  int64_t selBase = -1, selExtent = -1;
  int64_t composeStart = -1, composeEnd = -1;
  int64_t selStart() const { return std::min(selBase, selExtent); }
  int64_t selEnd() const { return std::max(selBase, selExtent); }
  bool composing() const { return composeStart >= 0 && composeEnd > composeStart; }
  static EditValue collapsed(std::u16string text, int64_t cursor) {
    EditValue v{std::move(text)};
    v.selBase = v.selExtent = cursor;
    return v;
  }
};

class EntityTextController {
 public:
  const EditValue& value() const { return value_; }
  const std::u16string& text() const { return value_.text; }
  // Every change of text, selection or composing range: a text change shifts entities.
  void setValue(EditValue v);
  void clearAll();
  // A draft or an edited message: only the field's own styles are kept; the cursor goes last.
  void setWith(std::u16string text, const std::vector<MsgEntity>& entities);
  // Switches `type` on or off over the selection.
  void toggle(const std::string& type, std::optional<std::string> url = std::nullopt);
  // The composer's text mention after a pick.
  void appendEntity(MsgEntity e);

  const std::vector<MsgEntity>& entities() const { return entities_; }
  std::vector<MsgEntity> outgoing() const;
  std::vector<entity_controller::Segment> segments(int64_t from = 0, int64_t to = -1) const;

  // Counts changes of the entities other than their moves with the text (loads, toggles,
  // additions): the field then draws all of them again.
  uint64_t stylesRevision() const { return stylesRevision_; }

  sigc::signal<void()> changed;

 private:
  uint64_t stylesRevision_ = 0;
  EditValue value_;
  std::vector<MsgEntity> entities_;
  std::u16string lastText_;
};

}  // namespace chat
