// A post's pictures in one rounded block whose shape follows their number (one alone, two
// side by side, three with the first on the left half, four in two rows), and the full-
// screen viewer a tap on one of them opens.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/forum/models.h"
#include "runtime/task.h"
#include "shared/kit/photo_dialog.h"

class PageContext;

namespace forum {

inline constexpr size_t kFMediaMax = 4;
inline constexpr int kFMediaGap = 3;
inline constexpr double kFMediaRadius = 12;

// The block's width ÷ height for these pictures (0 for none): one picture its own shape
// held within 0.8…2.0 (4 ÷ 3 without a size); 2.0, 1.6 and 1.35 for two, three and four.
double fMediaAspect(const std::vector<FMedia>& media);
// The first four: what the block and the viewer show.
std::vector<FMedia> fMediaShown(const std::vector<FMedia>& media);

// Where picture `index` of `count` sits in the block's grid of two columns and two rows
// (one row for one or two pictures).
struct FMediaCell {
  int col, row, cols, rows;
};
FMediaCell fMediaCell(size_t count, size_t index);

// The block; nothing (zero size) for no pictures.
Gtk::Widget* PostMedia(const PageContext& ctx, const std::vector<FMedia>& media);
// One picture of the block: cover-cropped, the raised colour while it loads, a glyph
// when it has no address or did not load; a tap opens the viewer at it.
Gtk::Widget* _Tile(const PageContext& ctx, const std::vector<FMedia>& media, size_t index);

// The viewer: black, each picture whole and zoomable to 4×, a tap, Escape or the cross
// closes it; the counter only for two or more.
class _PhotoPage : public photo_dialog::PhotoViewer {
 public:
  _PhotoPage(const std::vector<FMedia>& media, size_t initial);
  // The picture on screen.
  size_t _at() const { return at_; }

 private:
  size_t at_;
};

namespace post_media {
// Pushes the viewer full screen; ends when it closes.
Task<void> openForumPhotos(const PageContext& ctx, std::vector<FMedia> media, size_t initial);
}  // namespace post_media

}  // namespace forum
