/*
 * Lays a post's pictures out in a rounded grid and opens a full-screen viewer from a tap.
 * PostMedia trims the list with fMediaShown, places a _Tile for each remaining picture by
 * fMediaCell and shapes the whole by fMediaAspect, so the three must agree on the count. A tap
 * carries the trimmed list and the picture's index to openForumPhotos, which pushes a _PhotoPage.
 */
#include "app/forum/post_media.h"

#include <algorithm>

#include "app/forum/nav.h"
#include "runtime/navigator.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"

namespace forum {

double fMediaAspect(const std::vector<FMedia>& media) {
  switch (std::min(media.size(), kFMediaMax)) {
    case 0: return 0;
    case 1: {
      const FMedia& m = media.front();
      // Both sides must be positive, so an unknown size takes 4 ÷ 3 and never divides by zero.
      const double own = m.w > 0 && m.h > 0 ? double(m.w) / double(m.h) : 4.0 / 3.0;
      // 1600 × 500 gives 3.2 and is held to 2.0; 900 × 1600 gives 0.5625 and is raised to 0.8.
      return std::clamp(own, 0.8, 2.0);
    }
    case 2: return 2.0;
    case 3: return 1.6;
    default: return 1.35;
  }
}

std::vector<FMedia> fMediaShown(const std::vector<FMedia>& media) {
  return {media.begin(), media.begin() + long(std::min(media.size(), kFMediaMax))};
}

FMediaCell fMediaCell(size_t count, size_t index) {
  const int i = int(index);
  if (count <= 2) return {i, 0, 1, 1};
  if (count == 3) return i == 0 ? FMediaCell{0, 0, 1, 2} : FMediaCell{1, i - 1, 1, 1};
  // Fills row by row: index 3 of 4 lands in column 3 % 2 = 1, row 3 / 2 = 1.
  return {i % 2, i / 2, 1, 1};
}

namespace {

// The grid of pictures, drawn inside rounded corners.
class MediaGrid : public Gtk::Grid {
 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The save and restore pair keeps the clip from reaching whatever is drawn next with this
    // context.
    cr->save();
    brand_paint::roundedRect(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height(), kFMediaRadius);
    cr->clip();
    const bool out = Gtk::Grid::on_draw(cr);
    cr->restore();
    return out;
  }
};

}  // namespace

Gtk::Widget* _Tile(const PageContext& ctx, const std::vector<FMedia>& media, size_t index) {
  KvPicture::Shape shape;
  shape.border = false;
  shape.plain = true;
  auto* picture = Gtk::make_managed<KvPicture>(nav::forumResolve(media[index].url), "", shape, 0, "image");
  picture->set_hexpand(true);
  picture->set_vexpand(true);
  // The handler holds its own copies of the context and list, since it runs after the caller's
  // references may be gone.
  auto* cell = kit_bits::tap(*picture, [ctx, media, index] { detach(post_media::openForumPhotos(ctx, media, index)); },
                             "f-media-tile");
  cell->set_hexpand(true);
  cell->set_vexpand(true);
  return cell;
}

Gtk::Widget* PostMedia(const PageContext& ctx, const std::vector<FMedia>& all) {
  const std::vector<FMedia> media = fMediaShown(all);
  if (media.empty()) {
    auto* none = Gtk::make_managed<Gtk::Box>();
    none->set_no_show_all(true);
    return none;
  }
  auto* grid = Gtk::make_managed<MediaGrid>();
  grid->set_row_spacing(kFMediaGap);
  grid->set_column_spacing(kFMediaGap);
  grid->set_row_homogeneous(true);
  grid->set_column_homogeneous(true);
  for (size_t i = 0; i < media.size(); ++i) {
    const FMediaCell c = fMediaCell(media.size(), i);
    grid->attach(*_Tile(ctx, media, i), c.col, c.row, c.cols, c.rows);
  }
  // KvRatio receives the inverse, height over width: 1 / 2.0 = 0.5 for two pictures. The early
  // return above keeps the aspect from being 0 here.
  auto* block = Gtk::make_managed<KvRatio>(*grid, 1.0 / fMediaAspect(media));
  block->get_style_context()->add_class("f-media");
  block->show_all();
  return block;
}

namespace {

std::vector<std::string> resolved(const std::vector<FMedia>& media) {
  std::vector<std::string> urls;
  for (const FMedia& m : media) urls.push_back(nav::forumResolve(m.url));
  return urls;
}

photo_dialog::ViewerLook forumLook(size_t* at) {
  photo_dialog::ViewerLook look;
  look.closeAtStart = true;
  look.counterAtTop = true;
  look.brokenSize = 48;
  look.brokenAlpha = 0.54;
  look.escapeCloses = true;
  look.onPage = [at](size_t i) { *at = i; };
  return look;
}

}  // namespace

// The initial index is clamped to the last shown picture: 7 of 3 becomes 2. The list must not be
// empty, because 0 - 1 wraps in size_t. The base is built before at_, which then takes the
// viewer's own starting index.
_PhotoPage::_PhotoPage(const std::vector<FMedia>& media, size_t initial)
    : photo_dialog::PhotoViewer(resolved(fMediaShown(media)), std::min(initial, std::min(media.size(), kFMediaMax) - 1),
                                nullptr, forumLook(&at_)),
      at_(index()) {
  get_style_context()->add_class("f-photo-page");
  // Escape and the arrow keys reach the viewer once it shows.
  signal_map().connect([this] { grab_focus(); });
}

namespace post_media {

Task<void> openForumPhotos(const PageContext& ctx, std::vector<FMedia> media, size_t initial) {
  if (fMediaShown(media).empty()) co_return;
  auto* page = Gtk::make_managed<_PhotoPage>(media, initial);
  navigator::RouteOptions route;
  route.fullscreenDialog = true;
  co_await ctx.top().navigator().push(page, route);
}

}  // namespace post_media

}  // namespace forum
