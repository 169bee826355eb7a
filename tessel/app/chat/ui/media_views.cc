/*
 * Turns chat media, polls and card JSON into plain display values, then builds the GTK widgets
 * that show them in a message. The `media_views` half works out sizes, picture sources, labels and
 * animation values; the widgets in `chat` call it while they are built or drawn. Addresses come
 * from the shared `ChatStore`, and a tile whose address is not signed yet waits for the store's
 * change signal. Picture loads and votes run as detached coroutines that check a guard from
 * `life_` after waiting, before they touch their widget. Most widgets show the state they were
 * built with, while `PollView` rebuilds its children as the user picks and votes.
 */
#include "app/chat/ui/media_views.h"

#include <cmath>

#include "shared/models/chat_lenient.h"
#include "app/chat/outbox.h"
#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "app/chat/ui/plate.h"
#include "shared/kit/net_image.h"
#include "shared/kit/page_kit.h"
#include "shared/maps/delivery_map.h"
#include "shared/maps/nav_launcher.h"
#include "runtime/text.h"

namespace media_views {


namespace {

// Passes both addresses through the store's client. Without a client they are handed on as they
// stand, so a caller may then get an address that is still relative.
ResolvedMedia absolute(const chat::SignedPair& pair) {
  auto& store = chat::ChatStore::instance();
  auto abs = [&](const std::string& s) { return store.client != nullptr ? store.client->resolveUrl(s) : s; };
  ResolvedMedia out{.thumb = std::nullopt, .url = abs(pair.url)};
  if (pair.thumb) out.thumb = abs(*pair.thumb);
  return out;
}

}  // namespace

// Answers at once from what the store has signed already; none means the pair is not there yet.
// `MediaTile` relies on that answer to decide whether to keep waiting.
std::optional<ResolvedMedia> resolvedMedia(const chat::MediaInfo& media) {
  auto pair = chat::ChatStore::instance().signedMedia(media);
  if (!pair) return std::nullopt;
  return absolute(*pair);
}

// The waiting counterpart of `resolvedMedia`. The media is taken by value because the coroutine
// can outlive the caller's object.
Task<std::optional<ResolvedMedia>> resolveMediaNow(chat::MediaInfo media) {
  Task<std::optional<chat::SignedPair>> signing = chat::ChatStore::instance().signMediaNow(std::move(media));
  std::optional<chat::SignedPair> pair = co_await signing;
  if (!pair) co_return std::nullopt;
  co_return absolute(*pair);
}

// Builds a cache key such as "m42" plus the variant's character for media 42. The signed address
// is left out on purpose of the key, so an address signed anew still leads to the same key, and
// two variants of one media stay apart.
std::string imageKey(int64_t mediaId, ImageVariant variant) {
  std::string key = "m";
  key += std::to_string(mediaId);
  key += static_cast<char>(variant);
  return key;
}

// Fits the width first, then limits the height to 320. With `maxWidth` 300, a 1000 × 500 picture
// gives 300 × 150, and a 600 × 1200 one first gives 300 × 600, then 160 × 320. A missing width and
// height count as 4 × 3, which the 120 minimum turns into 120 × 90.
std::pair<double, double> tileSize(const chat::MediaInfo& m, double maxWidth) {
  const double w0 = m.w > 0 ? double(m.w) : 4, h0 = m.h > 0 ? double(m.h) : 3;
  double width = std::min(maxWidth, std::max(w0, 120.0));
  double height = width * h0 / w0;
  if (height > 320) {
    height = 320;
    // The width is worked out again from the picture's own shape, not from the earlier width. The
    // 120 minimum can break the proportions: 100 × 2000 would be 16 wide and becomes 120 × 320.
    width = std::max(w0 * 320 / h0, 120.0);
  }
  // The height stays: the picture fills the tile and is cropped.
  return {std::min(width, maxWidth), height};
}

// The size of one tile in a row of `k`, with 2-pixel gaps taken off the width. At width 300, two
// tiles are 149 × 180 and three are about 98.7 × 100. `k` must be at least 1; `albumRows` gives 1
// to 3.
std::pair<double, double> albumTileSize(int k, double width) {
  const double w = (width - 2.0 * (k - 1)) / k;
  return {w, k == 2 ? 0.6 * width : width / k};
}

// Picks the source in order of preference: a photo's local preview, the signed thumbnail, then the
// full address for a photo only. A video without a thumbnail gets no picture, since its address
// leads to the video itself. A default result tells the tile to draw its plain ground.
TilePicture tilePicture(const chat::MediaInfo& media, bool hasPreview) {
  if (hasPreview && media.kind == "photo") return {TilePicture::Source::preview};
  if (media.id != 0) {
    if (auto r = resolvedMedia(media)) {
      // A sticker shows its full picture, fitted into its box.
      if (media.kind == "sticker") return {TilePicture::Source::network, r->url};
      if (r->thumb) return {TilePicture::Source::network, *r->thumb};
      if (media.kind == "photo") return {TilePicture::Source::network, r->url};
    }
  }
  return {};
}

// None means that no ring is drawn. The drawing code takes a value of 0 or less as "working,
// amount unknown" and spins the ring; a larger one is the part already sent.
std::optional<double> uploadProgress(const chat::ChatMessage& message) {
  if (message.localStatus == chat::LocalStatus::sent) return std::nullopt;
  return message.progress;
}

// The ring and the centre mark share the middle of the tile, so a running upload hides the mark.
// The pill stays in both cases; a video whose duration is 0 gets none.
TileOverlays tileOverlays(const chat::ChatMessage& message, const chat::MediaInfo& media) {
  TileOverlays o;
  o.ring = uploadProgress(message);
  const std::string& k = media.kind;
  if (k == "video" || k == "gif" || k == "video_note") {
    if (!o.ring) o.mark = k == "gif" ? "gif" : "play_arrow";
    if (k == "gif") o.pill = "GIF";
    else if (media.durationMs > 0) o.pill = format::duration(media.durationMs);
  }
  return o;
}

// Decides both what `PollView` draws and whether a tap may still vote, so the two cannot disagree.
bool pollShowsResults(const chat::PollInfo& poll) { return !poll.myVotes.empty() || poll.closed; }

// Joins the tags in a fixed order, for example "测验 · 匿名 · 多选" for an anonymous quiz with several
// choices.
std::string pollTags(const chat::PollInfo& poll) {
  std::string tags = poll.quiz ? "测验" : "投票";
  tags += poll.anonymous ? " · 匿名" : " · 公开";
  if (poll.multiple) tags += " · 多选";
  if (poll.closed) tags += " · 已截止";
  return tags;
}

// Shares are counted against voters, not votes. With 4 voters and several choices allowed, two
// options of 3 votes each both show 75 %. Percentages are rounded one by one, so three options
// with one vote each of 3 voters show 33 % and total 99.
std::vector<PollRow> pollRows(const chat::PollInfo& poll) {
  // At least 1, so a poll nobody has voted in gives 0 % rows instead of a division by zero.
  const double divisor = double(std::max<int64_t>(poll.totalVoters, 1));
  std::vector<PollRow> rows;
  for (size_t i = 0; i < poll.options.size(); ++i) {
    // An option may come without a count, which is then shown as 0.
    const int64_t votes = poll.options[i].votes.value_or(0);
    PollRow r;
    r.text = poll.options[i].text;
    r.percent = static_cast<int>(std::lround(double(votes) * 100 / divisor));
    r.fill = std::clamp(double(votes) / divisor, 0.0, 1.0);
    r.mine = std::find(poll.myVotes.begin(), poll.myVotes.end(), int64_t(i)) != poll.myVotes.end();
    // `correct` has three states: true on the right option whether chosen or not, false on a wrong
    // option the user chose, and unset on the rest. Rows of an ordinary poll stay unset.
    if (poll.quiz) {
      if (poll.correct == int64_t(i)) r.correct = true;
      else if (r.mine) r.correct = false;
    }
    // The first test asks whether `correct` is set at all; only the second reads its value.
    r.tone = !r.correct ? PollRow::Tone::accent : *r.correct ? PollRow::Tone::good : PollRow::Tone::bad;
    rows.push_back(r);
  }
  return rows;
}

// Goes by the end of the name alone, ignoring case: "Plan.PDF" is a pdf and "src.tar.gz" an
// archive through its last part. The dot belongs to the match, so a file called just "pdf" gets
// the generic icon.
FileIcon fileIcon(const std::string& name) {
  const std::string lower = text::lower(name);
  auto endsWithOne = [&](std::initializer_list<const char*> exts) {
    for (const char* e : exts) {
      const std::string tail = std::string(".") + e;
      // The length test must come first: for a name shorter than the ending the subtraction would
      // wrap around and `compare` would throw.
      if (lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0) return true;
    }
    return false;
  };
  if (endsWithOne({"pdf"})) return FileIcon::pdf;
  if (endsWithOne({"zip", "rar", "7z", "tar", "gz"})) return FileIcon::archive;
  if (endsWithOne({"doc", "docx", "txt", "md", "pages"})) return FileIcon::text;
  if (endsWithOne({"xls", "xlsx", "csv", "numbers"})) return FileIcon::table;
  if (endsWithOne({"ppt", "pptx", "key"})) return FileIcon::slides;
  if (endsWithOne({"mp3", "m4a", "wav", "flac", "aac", "ogg"})) return FileIcon::audio;
  if (endsWithOne({"apk"})) return FileIcon::android;
  return FileIcon::generic;
}

// Without a `default` branch the compiler can point out an icon added to the enum but not here.
// The generic icon leaves the switch and uses the final return.
const char* fileIconName(FileIcon icon) {
  switch (icon) {
    case FileIcon::pdf: return "picture_as_pdf";
    case FileIcon::archive: return "folder_zip";
    case FileIcon::text: return "description";
    case FileIcon::table: return "table_chart";
    case FileIcon::slides: return "slideshow";
    case FileIcon::audio: return "audio_file";
    case FileIcon::android: return "android";
    case FileIcon::generic: break;
  }
  return "insert_drive_file";
}

// While uploading, shows the part sent and the total: a size of 1000 at progress 0.25 formats 250
// and 1000. The fraction is clamped, so the first number never passes the second or goes below
// zero.
std::string fileSizeLine(int64_t size, std::optional<double> progress) {
  if (!progress) return format::fileSize(size);
  const double sent = std::round(double(size) * std::clamp(*progress, 0.0, 1.0));
  return format::fileSize(static_cast<int64_t>(sent)) + " / " + format::fileSize(size);
}

// Splits an album into rows of at most three tiles, without leaving a lone tile at the end. 5
// gives {3, 2}, 7 gives {3, 2, 2} and 10 gives {3, 3, 2, 2}. The counts add up to `count`, which
// `AlbumGrid` needs to walk its messages; 0 gives no rows.
std::vector<int> albumRows(size_t count) {
  if (count == 3) return {1, 2};
  std::vector<int> rows;
  size_t left = count;
  while (left > 0) {
    // Taking three here would leave one tile alone in the last row, so the last four are split
    // evenly.
    if (left == 4) {
      rows.insert(rows.end(), {2, 2});
      break;
    }
    const int take = static_cast<int>(std::min<size_t>(left, 3));
    rows.push_back(take);
    left -= size_t(take);
  }
  return rows;
}

namespace {
using chat::lenient::_dbl;
using chat::lenient::_int;
using chat::lenient::_str;
using chat::lenient::at;
// Makes a text of nothing but spaces count as empty, so the checks for a missing title or address
// catch it too.
std::string trimmed(const chat::Json& v) { return text::trim(_str(v)); }
}  // namespace

// Reads the card's fields through the lenient readers.
Location locationOf(const chat::Json& m) {
  return {.lat = _dbl(at(m, "lat")), .lng = _dbl(at(m, "lng")), .title = trimmed(at(m, "title")),
          .address = trimmed(at(m, "address"))};
}

// The fallback is applied only for display; `Location::title` stays empty, which lets `navigate`
// choose its own word for the target.
std::string locationTitle(const Location& l) { return l.title.empty() ? "位置" : l.title; }

// The second line is never empty: it is "@" and the user name, or the word for a contact card when
// there is no user name.
Contact contactOf(const chat::Json& m) {
  const std::string username = _str(at(m, "username"));
  return {.userId = _int(at(m, "user_id")), .name = _str(at(m, "name")),
          .below = username.empty() ? "名片" : "@" + username};
}

// Maps the shared item's type to its label: "track" gives "歌曲". An unknown or missing type keeps
// the general label "分享".
ShareCard shareCardOf(const chat::Json& m) {
  static const std::vector<std::pair<std::string, std::string>> labels{
      {"track", "歌曲"}, {"release", "专辑"}, {"playlist", "歌单"}, {"artist", "音乐人"}, {"post", "动态"}, {"video", "视频"}};
  ShareCard c{.label = "分享", .title = _str(at(m, "title")), .subtitle = _str(at(m, "subtitle")),
              .cover = _str(at(m, "cover")), .url = _str(at(m, "url"))};
  const std::string type = _str(at(m, "type"));
  for (const auto& [k, v] : labels)
    if (k == type) c.label = v;
  // A card without a title counts as gone too.
  c.unavailable = chat::lenient::flag(at(m, "unavailable")) || c.title.empty();
  return c;
}

// The image is kept only when its address starts with "http", which includes "https". Otherwise
// the field stays empty and the card is laid out without a picture.
LinkPreview linkPreviewOf(const chat::Json& m) {
  LinkPreview p{.site = _str(at(m, "site")), .title = _str(at(m, "title")), .description = _str(at(m, "description")),
                .url = _str(at(m, "url"))};
  // A server path is not loaded from here.
  if (std::string image = _str(at(m, "image")); image.starts_with("http")) p.image = std::move(image);
  return p;
}

// Rises from 0, passes 1 and swings back to it in ever smaller waves. At t = 0.1 the sine is 0 and
// the value is 1; at 0.2 it is 0.25 · 1 + 1 = 1.25. The early return for t ≥ 1 matters because the
// formula itself would end slightly above 1.
double elasticOut(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  constexpr double period = 0.4;
  return std::pow(2.0, -10 * t) * std::sin((t - period / 4) * 2 * M_PI / period) + 1;
}

// Starts at scale 0.6 and about one full turn, and ends at scale 1 and no turn. The overshoot
// carries through: at t = 0.2 the eased value 1.25 gives scale 1.1 and a turn of −1.57, a quarter
// turn past the rest position.
DiceFrame diceFrame(double t) {
  const double c = elasticOut(std::clamp(t, 0.0, 1.0));
  return {.scale = 0.6 + 0.4 * c, .rotation = (1 - c) * 6.28};
}

// Draws one-pixel lines every `kStep` pixels, starting at the left and top edges. They are
// gathered into one path and filled once, so a translucent colour does not get darker where lines
// cross.
void GridPainter::paint(cairo_t* cr, double width, double height) const {
  brand_paint::setColor(cr, color_);
  for (int x = 0; x < width; x += kStep) cairo_rectangle(cr, x, 0, 1, height);
  for (int y = 0; y < height; y += kStep) cairo_rectangle(cr, 0, y, width, 1);
  cairo_fill(cr);
}

}  // namespace media_views

namespace chat {
namespace {

using lenient::_int;
using lenient::_str;
using lenient::at;

// The label is managed: the container it is packed into takes over its lifetime.
KvLabel* text(const std::string& s, double size, KvRole role, int weight = 400) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {role, weight}));
  return l;
}

// A tap on an event box, as a click (press and release on it).
void onClick(Gtk::EventBox& box, std::function<void()> action) {
  // Returning early leaves the box without a gesture, so a card without a handler does not react
  // to clicks.
  if (!action) return;
  // Keeps the box from painting a background of its own; it still receives events through an
  // input-only window.
  box.set_visible_window(false);
  box.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  auto gesture = Gtk::GestureMultiPress::create(box);
  gesture->signal_released().connect([action](int, double, double) { action(); });
  // The gesture must outlive this function, so a reference is stored on the box and released with
  // it. The action and what it captured live as long. A second call for the same box replaces the
  // first gesture, because the data key is the same.
  box.set_data("kv-click", new Glib::RefPtr<Gtk::GestureMultiPress>(gesture),
               [](void* p) { delete static_cast<Glib::RefPtr<Gtk::GestureMultiPress>*>(p); });
}

// An icon of the icon font by its ligature name, centred on (cx, cy).
void glyph(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& name, int px, KvColor color, double cx, double cy) {
  auto layout = Pango::Layout::create(cr);
  layout->set_text(name);
  Pango::FontDescription font("Material Icons");
  // An absolute size is in Pango units, not points, so the icon keeps its pixel size whatever the
  // screen's font resolution.
  font.set_absolute_size(px * PANGO_SCALE);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  brand_paint::setColor(cr->cobj(), color);
  cr->move_to(cx - w / 2.0, cy - h / 2.0);
  layout->show_in_cairo_context(cr);
}

// The picture drawn over w × h: cropped to fill (`cover`) or fitted inside, centred.
void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, GdkPixbuf& picture, double w, double h, bool cover) {
  // A 400 × 200 picture in a 100 × 100 box is scaled by 0.5 with `cover` and overhangs 50 pixels
  // on the left and right; fitted, it is scaled by 0.25 and leaves 25 pixels above and below. The
  // overhang is not cut off here, so the caller sets its clip first.
  const double pw = gdk_pixbuf_get_width(&picture), ph = gdk_pixbuf_get_height(&picture);
  const double s = cover ? std::max(w / pw, h / ph) : std::min(w / pw, h / ph);
  cr->save();
  cr->translate((w - pw * s) / 2, (h - ph * s) / 2);
  cr->scale(s, s);
  gdk_cairo_set_source_pixbuf(cr->cobj(), &picture, 0, 0);
  // Scaled up, the edges would blend with the transparent outside.
  cairo_pattern_set_extend(cairo_get_source(cr->cobj()), CAIRO_EXTEND_PAD);
  // The rectangle limits the drawing to the picture. With the edge pixels extended, painting
  // without it would smear them over the rest of the box.
  cr->rectangle(0, 0, pw, ph);
  cr->fill();
  cr->restore();
}

// The tiles' small label: white 11-point text on black at 50 %, corner radius 8.
void pill(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, const std::string& label) {
  auto layout = Pango::Layout::create(cr);
  layout->set_text(label);
  Pango::FontDescription font("sans");
  font.set_absolute_size(11 * PANGO_SCALE);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  brand_paint::setColor(cr->cobj(), KvColor::hex(0x000000), 0.5);
  // The box is the text plus 6 pixels on each side and 2 above and below; the text is moved in by
  // the same amounts.
  brand_paint::roundedRect(cr->cobj(), x, y, w + 12, h + 4, 8);
  cr->fill();
  cr->set_source_rgb(1, 1, 1);
  cr->move_to(x + 6, y + 2);
  layout->show_in_cairo_context(cr);
}

}  // namespace

// Settles the size, the overlays and the picture source once. A later state of the message, such
// as new upload progress, needs a new tile; only the missing address is followed from here.
MediaTile::MediaTile(MessagePtr message, MediaInfo media, double maxWidth, std::optional<std::pair<int, int>> fixedSize,
                     std::function<void()> onTap, double radius)
    : message_(std::move(message)), media_(std::move(media)), radius_(radius), onTap_(std::move(onTap)) {
  get_style_context()->add_class("kv-media-tile");
  // A fixed size wins over the picture's own shape; albums and stickers use that to get even
  // boxes.
  const auto size = fixedSize ? std::pair<double, double>(*fixedSize) : media_views::tileSize(media_, maxWidth);
  set_size_request(int(std::round(size.first)), int(std::round(size.second)));
  set_halign(Gtk::ALIGN_START);
  onClick(*this, [this] {
    if (onTap_) onTap_();
  });
  set_visible_window(false);
  // A tile may be built without a message. It then has no ring, mark or pill and looks for no
  // preview.
  overlays_ = message_ ? media_views::tileOverlays(*message_, media_) : media_views::TileOverlays{};
  std::optional<std::vector<uint8_t>> preview;
  // A local preview is looked up by `randomId` only while the message is not sent; after that the
  // picture comes from the network.
  if (message_ && message_->localStatus != LocalStatus::sent) preview = ChatStore::instance().outbox().previewFor(message_->randomId);
  const auto choice = media_views::tilePicture(media_, preview.has_value());
  if (choice.source == media_views::TilePicture::Source::preview) {
    picture_ = net_image::decode(preview->data(), preview->size());
  } else if (choice.source == media_views::TilePicture::Source::network) {
    detach(load(choice.url));
  } else if (media_.id != 0) {
    // The address is signed in the store's next batch, which the tile's owner may not
    // rebuild it for: the tile takes it up itself.
    signing_ = ChatStore::instance().changed.connect([this] {
      // The signal also fires for changes that do not sign this media, so the tile goes on
      // listening until its own pair is there.
      if (!media_views::resolvedMedia(media_)) return;
      // Disconnected before loading, so later store changes do not start the same load again.
      signing_.disconnect();
      const auto later = media_views::tilePicture(media_, false);
      if (later.source == media_views::TilePicture::Source::network) detach(load(later.url));
    });
  }
  // A ring at 0 or less spins on the frame clock, also while motion is off: it says "working".
  if (overlays_.ring && *overlays_.ring <= 0)
    add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      // The ring's angle is read from the clock in `on_draw`, so the callback needs only to ask
      // for a redraw on each frame.
      queue_draw();
      return true;
    });
}

// The store outlives the tile; without this, its next change would call into a destroyed object.
MediaTile::~MediaTile() { signing_.disconnect(); }

// Detached by its callers, so nothing waits for it. The address is taken by value because the
// caller's string may be gone by the time the picture arrives.
Task<void> MediaTile::load(std::string url) {
  // Taken before the first wait, while the tile surely exists.
  const WeakGuard guard = life_.guard();
  // A sticker loads its full picture, so it gets a key of its own instead of the thumbnail's.
  const auto variant = media_.kind == "sticker" ? media_views::ImageVariant::sticker : media_views::ImageVariant::thumb;
  auto src = net_image::kvNetImageKeyed(url, media_views::imageKey(media_.id, variant));
  KvPixbuf pic = co_await net_image::load(src);
  // The tile may have been destroyed while the picture loaded; none of its members may be read
  // before this check.
  if (!guard) co_return;
  if (pic) picture_ = pic;
  else failed_ = true;
  queue_draw();
}

// Paints from back to front: the picture or ground, the centre mark, the pill, then the upload
// ring over a dark veil. The rounded clip covers them all.
bool MediaTile::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const KvColors& p = kv_style::paletteOf(*this);
  cr->save();
  // The radius is limited to half the shorter side, so small tiles do not get corners that
  // overlap.
  brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, std::min(radius_, std::min(w, h) / 2));
  cr->clip();
  if (picture_) {
    // Stickers are fitted so nothing is cut off; other pictures fill the tile. A sticker also gets
    // no grey ground, neither while loading nor after a failure, because its surroundings should
    // show through.
    paintPicture(cr, *picture_, w, h, media_.kind != "sticker");
  } else if (media_.kind != "sticker") {
    brand_paint::setColor(cr->cobj(), p.raised);
    cr->paint();
    if (failed_) glyph(cr, "broken_image", 32, p.tertiary, w / 2, h / 2);
  }
  if (!overlays_.mark.empty()) {
    brand_paint::setColor(cr->cobj(), KvColor::hex(0x000000), 0.45);
    cr->arc(w / 2, h / 2, 22, 0, 2 * M_PI);
    cr->fill();
    glyph(cr, overlays_.mark, 28, KvColor::hex(0xFFFFFF), w / 2, h / 2);
  }
  if (!overlays_.pill.empty()) pill(cr, 6, 6, overlays_.pill);
  if (overlays_.ring) {
    brand_paint::setColor(cr->cobj(), KvColor::hex(0x000000), 0.25);
    // Dims the whole tile, picture and pill included, so the white ring stands out.
    cr->paint();
    cr->set_line_width(3);
    cr->set_source_rgb(1, 1, 1);
    // The stroke is 3 wide and centred on its path, so a radius of 18.5 puts the ring's outer edge
    // at 20.
    const double r = 20 - 1.5;
    if (*overlays_.ring <= 0) {
      // The clock counts microseconds, so the remainder of one million gives one turn per second:
      // 250000 is a quarter turn. Three quarters of the circle are drawn, and the gap makes the
      // motion visible.
      const double turn = double(g_get_monotonic_time() % 1000000) / 1000000 * 2 * M_PI;
      cr->arc(w / 2, h / 2, r, turn, turn + M_PI * 1.5);
    } else {
      // Starts at the top and runs clockwise; 0.25 ends at the right. Limited to 1 so the arc
      // never goes past a full circle.
      cr->arc(w / 2, h / 2, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * std::min(*overlays_.ring, 1.0));
    }
    cr->stroke();
  }
  cr->restore();
  return true;
}

// Lays an album out row by row in message order. Each tap hands over the message of its own tile,
// which the handler keeps alive through the shared pointer.
AlbumGrid::AlbumGrid(const std::vector<MessagePtr>& album, double width, std::function<void(MessagePtr)> onTap)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2) {
  // A single picture keeps its own proportions and larger corners instead of being forced into a
  // row's box.
  if (album.size() == 1) {
    MessagePtr m = album.front();
    MediaInfo media = m->media.empty() ? MediaInfo{} : m->media.front();
    pack_start(*Gtk::make_managed<MediaTile>(m, media, width, std::nullopt, [onTap, m] { onTap(m); }, 12),
               Gtk::PACK_SHRINK);
    show_all();
    return;
  }
  size_t next = 0;
  for (int count : media_views::albumRows(album.size())) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    const auto [tw, th] = media_views::albumTileSize(count, width);
    // The width is rounded down so a row cannot become wider than the album: three tiles at width
    // 300 take 98 each, 298 with the gaps, while 99 each would need 301.
    const int w = int(std::floor(tw)), h = int(std::round(th));
    // `next` runs on across the rows, so each row continues with the message after the last one
    // placed.
    for (int i = 0; i < count; ++i, ++next) {
      MessagePtr m = album[next];
      // A message without media still takes its place with a blank tile, so the rows stay aligned.
      MediaInfo media = m->media.empty() ? MediaInfo{} : m->media.front();
      row->pack_start(*Gtk::make_managed<MediaTile>(m, media, w, std::pair{w, h}, [onTap, m] { onTap(m); }, 6),
                      Gtk::PACK_SHRINK);
    }
    pack_start(*row, Gtk::PACK_SHRINK);
  }
  show_all();
}

// Icon, size line and ring are fixed when the view is built; the drawing lambda holds copies. New
// progress shows only when the owner builds a new view.
FileView::FileView(MessagePtr message, const MediaInfo& media, KvRole textRole, KvRole accent,
                   std::function<void(MessagePtr, const MediaInfo&)> onOpen) {
  const std::optional<double> progress = message ? media_views::uploadProgress(*message) : std::nullopt;
  const std::string icon = media_views::fileIconName(media_views::fileIcon(media.name));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_margin_start(10);
  row->set_margin_end(10);
  row->set_margin_top(8);
  row->set_margin_bottom(4);
  // The 44-pixel accent circle: the type icon, or the upload ring while sending.
  auto* badge = Gtk::make_managed<KvCanvas>(44, 44, [accent, icon, progress](const auto& cr, int w, int h, const KvColors& p) {
    brand_paint::setColor(cr->cobj(), brand::roleColor(accent, p));
    cr->arc(w / 2.0, h / 2.0, 22, 0, 2 * M_PI);
    cr->fill();
    if (!progress) {
      glyph(cr, icon, 24, KvColor::hex(0xFFFFFF), w / 2.0, h / 2.0);
      return;
    }
    cr->set_line_width(3);
    cr->set_source_rgb(1, 1, 1);
    if (*progress <= 0) {
      const double turn = double(g_get_monotonic_time() % 1000000) / 1000000 * 2 * M_PI;
      cr->arc(w / 2.0, h / 2.0, 12, turn, turn + M_PI * 1.5);
    } else {
      cr->arc(w / 2.0, h / 2.0, 12, -M_PI / 2, -M_PI / 2 + 2 * M_PI * std::min(*progress, 1.0));
    }
    cr->stroke();
  });
  // Only the spinning ring needs a redraw on each frame. The callback belongs to the badge itself,
  // so it cannot outlive the pointer it captured.
  if (progress && *progress <= 0)
    badge->add_tick_callback([badge](const Glib::RefPtr<Gdk::FrameClock>&) {
      badge->queue_draw();
      return true;
    });
  badge->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*badge, Gtk::PACK_SHRINK);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  col->set_valign(Gtk::ALIGN_CENTER);
  auto* name = text(media.name.empty() ? "文件" : media.name, 14, textRole, 600);
  name->lines(2);
  col->pack_start(*name, Gtk::PACK_SHRINK);
  auto* size = text(media_views::fileSizeLine(media.size, progress), 12, textRole);
  size->set_opacity(0.65);
  col->pack_start(*size, Gtk::PACK_SHRINK);
  // The text column takes the remaining width, while the badge keeps its 44 pixels.
  row->pack_start(*col, Gtk::PACK_EXPAND_WIDGET);
  add(*row);
  // Only an uploaded file has an address to fetch.
  if (onOpen && message && media.id != 0 && message->localStatus == LocalStatus::sent)
    onClick(*this, [message, media, onOpen] { onOpen(message, media); });
  show_all();
}

namespace {

// A label that takes the width its card gives it, not the width of its text.
KvLabel* fitted(KvLabel* l) {
  l->set_xalign(0);
  // Brings the natural width down to about one character, so a long title cannot widen the card.
  // The label then fills whatever width it is allotted.
  l->set_max_width_chars(1);
  return l;
}

// The location card's map placeholder: the accent-tinted box, the grid in the text
// colour, the pin. The grid is painted again only when its colour changes.
class MapPlaceholder : public Gtk::DrawingArea {
 public:
  MapPlaceholder(KvRole text, KvRole accent) : text_(text), accent_(accent) {
    set_size_request(LocationView::kWidth, LocationView::kMapHeight);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int w = get_allocated_width(), h = get_allocated_height();
    const KvColors& p = kv_style::paletteOf(*this);
    const media_views::GridPainter grid(brand::roleColor(text_, p).withAlpha(0.08));
    // The cached image is also renewed when the size changes, since it fits one size only. `grid_`
    // and `gridImage_` are set together, so testing `grid_` first keeps the null image from being
    // read on the first draw.
    if (!grid_ || grid.shouldRepaint(*grid_) || gridImage_->get_width() != w || gridImage_->get_height() != h) {
      gridImage_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
      grid.paint(Cairo::Context::create(gridImage_)->cobj(), w, h);
      grid_ = grid;
    }
    const KvColor accent = brand::roleColor(accent_, p);
    brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, 10);
    cr->clip();
    brand_paint::setColor(cr->cobj(), accent, 0.12);
    cr->paint();
    // The cached grid lies over the tint and under the pin, inside the same rounded clip.
    cr->set_source(gridImage_, 0, 0);
    cr->paint();
    glyph(cr, "place", 40, accent, w / 2.0, h / 2.0);
    return true;
  }

 private:
  KvRole text_, accent_;
  std::optional<media_views::GridPainter> grid_;
  Cairo::RefPtr<Cairo::ImageSurface> gridImage_;
};

// A card's picture, cropped to fill its box with rounded corners: empty while it loads;
// when it fails, empty or (`dropOnFailure`) gone.
class CardPicture : public Gtk::DrawingArea {
 public:
  CardPicture(const std::string& url, int w, int h, double radius, bool dropOnFailure)
      : radius_(radius), drop_(dropOnFailure) {
    set_size_request(w, h);
    set_halign(Gtk::ALIGN_START);
    set_valign(Gtk::ALIGN_START);
    get_style_context()->add_class("kv-card-picture");
    // The load starts at once and keeps its own copy of the address.
    detach(load(url));
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (!picture_) return true;
    const double w = get_allocated_width(), h = get_allocated_height();
    brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, radius_);
    cr->clip();
    paintPicture(cr, *picture_, w, h, true);
    return true;
  }

 private:
  Task<void> load(std::string url) {
    const WeakGuard guard = life_.guard();
    KvPixbuf pic = co_await net_image::load(net_image::kvNetImage(url));
    // The card may have been removed during the load; the guard is checked before the picture is
    // stored.
    if (!guard) co_return;
    if (pic) {
      picture_ = pic;
      queue_draw();
    } else if (drop_) {
      // Hiding alone would not last: the card's `show_all` could bring the picture back if the
      // load fails first. This flag makes `show_all` pass over it.
      set_no_show_all(true);
      hide();
    }
  }
  double radius_;
  bool drop_;
  KvPixbuf picture_;
  // Its guards turn false once the widget is gone, which is how `load` learns that it must stop.
  LifeToken life_;
};

// The 3-pixel accent line on the left edge of the shared cards.
Gtk::Widget* accentEdge(KvRole accent) {
  // Asks for a height of one pixel only; the row stretches it to the height of the content beside
  // it.
  auto* edge = Gtk::make_managed<KvCanvas>(3, 1, [accent](const auto& cr, int, int, const KvColors& p) {
    brand_paint::setColor(cr->cobj(), brand::roleColor(accent, p));
    cr->paint();
  });
  edge->set_vexpand(true);
  return edge;
}

}  // namespace

// Builds the card from the parsed location but gives the click handler the original JSON, copied
// into it, so fields not shown on the card reach `onOpen` too.
LocationView::LocationView(const Json& location, KvRole textRole, KvRole accent,
                           std::function<void(const Json&)> onOpen) {
  get_style_context()->add_class("kv-location-card");
  const media_views::Location l = media_views::locationOf(location);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  col->set_size_request(kWidth, -1);
  col->set_margin_start(3);
  col->set_margin_end(3);
  col->set_margin_top(3);
  col->set_margin_bottom(2);
  auto* map = Gtk::make_managed<MapPlaceholder>(textRole, accent);
  map->set_margin_bottom(4);
  col->pack_start(*map, Gtk::PACK_SHRINK);
  auto* title = fitted(text(media_views::locationTitle(l), 14, textRole, 600));
  title->oneLine();
  title->set_margin_start(5);
  title->set_margin_end(5);
  col->pack_start(*title, Gtk::PACK_SHRINK);
  if (!l.address.empty()) {
    auto* address = fitted(text(l.address, 12, textRole));
    address->lines(2);
    address->set_opacity(0.7);
    address->set_margin_start(5);
    address->set_margin_end(5);
    col->pack_start(*address, Gtk::PACK_SHRINK);
  }
  add(*col);
  if (onOpen) onClick(*this, [location, onOpen] { onOpen(location); });
  show_all();
}

// The base class is built before `location_`, so the bar's title is worked out from the parameter.
// That is also why `title` is trimmed twice and must not be moved away in the first use.
LocationPage::LocationPage(double lat, double lng, std::string title, std::string address)
    : KvPageScaffold(*page_kit::column(), [&title] {
        KvPageOpts o;
        o.appBar = page_kit::backBar(media_views::locationTitle({.title = text::trim(title)}));
        o.maxWidth = 720;
        return o;
      }()),
      location_{.lat = lat, .lng = lng, .title = text::trim(title), .address = text::trim(address)} {
  get_style_context()->add_class("kv-location-page");
  // The cast holds because the column handed to the scaffold is a box; changing that widget's type
  // means changing this line too.
  auto& col = static_cast<Gtk::Box&>(body());
  const std::string name = media_views::locationTitle(location_);
  // The pin takes the accent colour once, when the page is built.
  const KvColors& p = kv_style::paletteOf(*this);
  // Material Icons "place".
  auto* map = Gtk::make_managed<DeliveryMapView>(std::vector<MapPoint>{{lat, lng, name, IconGlyph{0xE55F}, p.accent}});
  col.pack_start(*map, Gtk::PACK_EXPAND_WIDGET);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  bar->set_margin_start(16);
  bar->set_margin_end(16);
  bar->set_margin_top(12);
  bar->set_margin_bottom(16);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* heading = fitted(text(name, 16, KvRole::ink, 700));
  heading->lines(2);
  texts->pack_start(*heading, Gtk::PACK_SHRINK);
  if (!location_.address.empty()) {
    auto* address = fitted(text(location_.address, 12, KvRole::secondary));
    address->lines(3);
    texts->pack_start(*address, Gtk::PACK_SHRINK);
  }
  bar->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* go = kvButton("导航", "filled", [this] { navigate(); });
  go->set_image(*Gtk::make_managed<KvIcon>("navigation", 18, KvRole::onPrimary));
  go->set_always_show_image(true);
  go->set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(*go, Gtk::PACK_SHRINK);
  col.pack_start(*bar, Gtk::PACK_SHRINK);
  col.show_all();
}

// An unnamed place is called "目的地" for the navigation, not "位置" as on the page, so the empty title
// is tested here again.
void LocationPage::navigate() {
  detach(nav_launcher::navigateTo(*this, location_.title.empty() ? "目的地" : location_.title, location_.lat,
                                  location_.lng));
}

ContactCard::ContactCard(const Json& contact, KvRole textRole, std::function<void(int64_t)> onUser) {
  get_style_context()->add_class("kv-contact-card");
  const media_views::Contact c = media_views::contactOf(contact);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_size_request(kWidth, -1);
  row->set_margin_start(8);
  row->set_margin_end(6);
  row->set_margin_top(8);
  row->set_margin_bottom(4);
  auto* avatar = Gtk::make_managed<ChatAvatar>(c.name, "", 44);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  col->set_valign(Gtk::ALIGN_CENTER);
  auto* name = fitted(text(c.name, 14, textRole, 600));
  name->oneLine();
  col->pack_start(*name, Gtk::PACK_SHRINK);
  auto* below = fitted(text(c.below, 12, textRole));
  below->oneLine();
  below->set_opacity(0.65);
  col->pack_start(*below, Gtk::PACK_SHRINK);
  row->pack_start(*col, Gtk::PACK_EXPAND_WIDGET);
  auto* chevron = Gtk::make_managed<KvIcon>("chevron_right", 20, textRole);
  chevron->set_opacity(0.5);
  chevron->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*chevron, Gtk::PACK_SHRINK);
  add(*row);
  // Without a user id there is nobody to open, so the card stays without a click. Only the id is
  // copied into the handler; the parsed contact ends with the constructor.
  if (c.userId != 0 && onUser) onClick(*this, [onUser, id = c.userId] { onUser(id); });
  show_all();
}

ShareCardView::ShareCardView(const Json& card, KvRole textRole, KvRole accent, std::function<void(const std::string&)> onLink) {
  get_style_context()->add_class("kv-share-card");
  const media_views::ShareCard c = media_views::shareCardOf(card);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_size_request(LocationView::kWidth, -1);
  row->set_margin_start(8);
  row->set_margin_end(8);
  row->set_margin_top(8);
  row->set_margin_bottom(4);
  row->pack_start(*accentEdge(accent), Gtk::PACK_SHRINK);
  // An unavailable item shows no cover, even if the JSON still carries one. A cover that fails to
  // load keeps its empty 44-pixel box, so the text beside it does not jump.
  if (!c.cover.empty() && !c.unavailable) {
    auto* cover = Gtk::make_managed<CardPicture>(c.cover, 44, 44, 6, false);
    row->pack_start(*cover, Gtk::PACK_SHRINK);
  }
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  col->pack_start(*fitted(text(c.label, 12, accent, 700)), Gtk::PACK_SHRINK);
  if (c.unavailable) {
    auto* gone = fitted(text("内容已不可见", 14, textRole));
    gone->set_opacity(0.6);
    col->pack_start(*gone, Gtk::PACK_SHRINK);
  } else {
    auto* title = fitted(text(c.title, 14, textRole, 600));
    title->lines(2);
    col->pack_start(*title, Gtk::PACK_SHRINK);
    if (!c.subtitle.empty()) {
      auto* sub = fitted(text(c.subtitle, 12, textRole));
      sub->oneLine();
      sub->set_opacity(0.8);
      col->pack_start(*sub, Gtk::PACK_SHRINK);
    }
  }
  row->pack_start(*col, Gtk::PACK_EXPAND_WIDGET);
  add(*row);
  // The address is copied into the handler because `c` is local to the constructor.
  if (c.tappable() && onLink) onClick(*this, [onLink, url = c.url] { onLink(url); });
  show_all();
}

LinkPreviewCard::LinkPreviewCard(const Json& preview, KvRole textRole, KvRole accent,
                                 std::function<void(const std::string&)> onLink) {
  const media_views::LinkPreview pv = media_views::linkPreviewOf(preview);
  // Nothing to show without a title or a description.
  if (!pv.shown()) return;
  get_style_context()->add_class("kv-link-preview");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*accentEdge(accent), Gtk::PACK_SHRINK);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  col->set_size_request(LocationView::kWidth, -1);
  if (!pv.site.empty()) col->pack_start(*fitted(text(pv.site, 12, accent, 700)), Gtk::PACK_SHRINK);
  if (!pv.title.empty()) {
    auto* title = fitted(text(pv.title, 14, textRole, 600));
    title->lines(2);
    col->pack_start(*title, Gtk::PACK_SHRINK);
  }
  if (!pv.description.empty()) {
    auto* description = fitted(text(pv.description, 12, textRole));
    description->lines(3);
    description->set_opacity(0.8);
    col->pack_start(*description, Gtk::PACK_SHRINK);
  }
  if (!pv.image.empty()) {
    // Unlike a share card's cover, a failed picture disappears, or the card would keep a 120-pixel
    // gap below its text.
    auto* image = Gtk::make_managed<CardPicture>(pv.image, 240, 120, 8, true);
    image->set_margin_top(4);
    col->pack_start(*image, Gtk::PACK_SHRINK);
  }
  row->pack_start(*col, Gtk::PACK_EXPAND_WIDGET);
  add(*row);
  if (!pv.url.empty() && onLink) onClick(*this, [onLink, url = pv.url] { onLink(url); });
  show_all();
}
namespace {

// A result line: the percentage in its 40-pixel column and the option's text on one
// baseline, the mark at the end centred on the first line. gtkmm's size wrappers drop
// GTK's baselines, so the line places them itself.
class ResultLine : public KvBaselineRow {
 public:
  // Together they are the part of the line that does not stretch: 40 pixels, or 60 with a mark.
  static constexpr int kPercentWidth = 40, kMark = 16, kMarkGap = 4;
  ResultLine(KvLabel& percent, KvLabel& text, KvIcon* mark) : percent_(percent), text_(text), mark_(mark) {
    pack_start(percent, false, false);
    pack_start(text, false, false);
    if (mark) pack_start(*mark, false, false);
  }

 protected:
  // Only the text's share varies; the fixed columns are added to both its minimum and its natural
  // width.
  void get_preferred_width_vfunc(int& min, int& nat) const override {
    int m = 0, n = 0;
    text_.get_preferred_width(m, n);
    const int fixed = kPercentWidth + (mark_ ? kMark + kMarkGap : 0);
    min = fixed + m;
    nat = fixed + n;
  }
  // At width 240 with a mark, the text starts at 40 and is 180 wide, ending at 220; the mark takes
  // 224 to 240. The width is never negative, even if the line gets less than its fixed part. The
  // order matters, since `placeRest` finds the text at index 1.
  std::vector<Slot> slotsFor(int width) const override {
    const int textWidth = std::max(0, width - kPercentWidth - (mark_ ? kMark + kMarkGap : 0));
    return {{&percent_, 0, kPercentWidth, 0, 0, 0}, {&text_, kPercentWidth, textWidth, 0, 0, 0}};
  }
  int rowHeight(int labels) const override { return std::max(labels, mark_ ? kMark : 0); }
  void placeRest(const Gtk::Allocation& a, const std::vector<Slot>& slots) override {
    if (mark_ == nullptr) return;
    const Slot& t = slots[1];
    // Uses the height of the first text line only, so the mark stays beside it when the option
    // wraps onto a second line.
    PangoRectangle line{};
    pango_layout_line_get_pixel_extents(pango_layout_get_line_readonly(text_.get_layout()->gobj(), 0), nullptr, &line);
    Gtk::Allocation m(a.get_x() + a.get_width() - kMark, a.get_y() + t.y + std::max(0, (line.height - kMark) / 2), kMark, kMark);
    mark_->size_allocate(m);
  }

 private:
  KvLabel& percent_;
  KvLabel& text_;
  KvIcon* mark_;
};

}  // namespace

// Takes over the callbacks and draws the first state. Any of them may be empty: a vote is then
// ignored and the voters button is left out.
PollView::PollView(MessagePtr message, KvRole textRole, KvRole accent, Vote vote, std::function<void()> close,
                   std::function<void()> voters)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
      message_(std::move(message)),
      text_(textRole),
      accent_(accent),
      vote_(std::move(vote)),
      close_(std::move(close)),
      voters_(std::move(voters)) {
  set_size_request(260, -1);
  set_margin_start(10);
  set_margin_end(10);
  set_margin_top(8);
  build();
}

// Rebuilds everything from the poll, `selection_` and `busy_`, so code that changes one of them
// calls this afterwards. The message must carry a poll.
void PollView::build() {
  for (Gtk::Widget* w : get_children()) remove(*w);  // managed: each is destroyed
  const PollInfo& poll = *message_->poll;
  const bool results = media_views::pollShowsResults(poll);
  pack_start(*text(poll.question, 14, text_, 600), Gtk::PACK_SHRINK);
  auto* tags = text(media_views::pollTags(poll), 12, text_);
  tags->set_opacity(0.6);
  pack_start(*tags, Gtk::PACK_SHRINK);
  if (results) {
    for (const media_views::PollRow& r : media_views::pollRows(poll)) {
      auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
      auto* percent = text(std::to_string(r.percent) + "%", 12, text_, 700);
      auto* label = fitted(text(r.text, 13, text_));
      label->lines(2);
      const KvRole tone = r.tone == media_views::PollRow::Tone::good  ? KvRole::green
                          : r.tone == media_views::PollRow::Tone::bad ? KvRole::red
                                                                      : accent_;
      // Only the user's own choices get a mark. The comparison is true only when `correct` is set
      // and false, so a choice in an ordinary poll, where it is unset, gets a check.
      KvIcon* mark = r.mine ? Gtk::make_managed<KvIcon>(r.correct == false ? "close" : "check", 16, tone) : nullptr;
      col->pack_start(*Gtk::make_managed<ResultLine>(*percent, *label, mark), Gtk::PACK_SHRINK);
      // Copied because the bar is drawn long after the row's loop variable is gone.
      const double fill = r.fill;
      const KvRole ink = text_;
      auto* bar = Gtk::make_managed<KvCanvas>(240, 5, [fill, tone, ink](const auto& cr, int w, int h, const KvColors& p) {
        brand_paint::setColor(cr->cobj(), brand::roleColor(ink, p), 0.1);
        brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, 3);
        cr->fill();
        // With no votes only the pale track remains.
        if (fill <= 0) return;
        brand_paint::setColor(cr->cobj(), brand::roleColor(tone, p));
        // A very short bar gets a smaller radius: 1 % of 240 pixels is 2.4 wide and uses 1.2
        // instead of 3.
        brand_paint::roundedRect(cr->cobj(), 0, 0, w * fill, h, std::min(3.0, w * fill / 2));
        cr->fill();
      });
      bar->set_hexpand(true);
      col->pack_start(*bar, Gtk::PACK_SHRINK);
      pack_start(*col, Gtk::PACK_SHRINK);
    }
    // Sits in the results branch, so the explanation cannot give the answer away before the user
    // has voted or the poll has closed.
    if (poll.quiz && !poll.explanation.empty()) {
      const KvRole accent = accent_;
      auto* box = Gtk::make_managed<Plate>(Gtk::ORIENTATION_VERTICAL,
                                           [accent](const KvColors& p) { return brand::roleColor(accent, p).withAlpha(0.1); }, 8);
      box->get_style_context()->add_class("kv-poll-explanation");
      auto* why = fitted(text("解析:" + poll.explanation, 12, text_));
      why->lines(6);
      why->set_margin_start(8);
      why->set_margin_end(8);
      why->set_margin_top(6);
      why->set_margin_bottom(6);
      box->pack_start(*why, Gtk::PACK_SHRINK);
      pack_start(*box, Gtk::PACK_SHRINK);
    }
  } else {
    for (size_t i = 0; i < poll.options.size(); ++i) {
      const int64_t index = int64_t(i);
      auto* option = Gtk::make_managed<KvTap>([this, index] { tapOption(index); });
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      // With a single choice a tap votes at once, so there is no chosen state to draw; the boxes
      // for several choices follow `selection_`.
      const char* icon = !poll.multiple                ? "radio_button_unchecked"
                         : selection_.contains(index) ? "check_box"
                                                      : "check_box_outline_blank";
      line->pack_start(*Gtk::make_managed<KvIcon>(icon, 20, accent_), Gtk::PACK_SHRINK);
      auto* label = text(poll.options[i].text, 13, text_);
      label->lines(2);
      line->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
      option->add(*line);
      option->set_sensitive(!busy_);
      pack_start(*option, Gtk::PACK_SHRINK);
    }
    if (poll.multiple) {
      auto* send = kvButton("投票", "text", [this] { vote({selection_.begin(), selection_.end()}); });
      send->set_halign(Gtk::ALIGN_END);
      // Greyed out with nothing chosen or while a vote is on its way, the same cases `vote`
      // refuses.
      send->set_sensitive(!selection_.empty() && !busy_);
      pack_start(*send, Gtk::PACK_SHRINK);
    }
  }
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* count = text(std::to_string(poll.totalVoters) + " 人参与", 12, text_);
  count->set_opacity(0.6);
  count->set_valign(Gtk::ALIGN_CENTER);
  footer->pack_start(*count, Gtk::PACK_SHRINK);
  // Voters can be listed only for a public poll whose results are visible, and only if the owner
  // gave a callback.
  votersShown_ = results && !poll.anonymous && voters_;
  if (votersShown_) footer->pack_start(*kvButton("查看投票人", "text", [this] { this->voters(); }), Gtk::PACK_SHRINK);
  if (canClose()) footer->pack_start(*kvButton("截止", "text", [this] { this->close(); }), Gtk::PACK_SHRINK);
  pack_start(*footer, Gtk::PACK_SHRINK);
  show_all();
}

// With a single choice the tap is the vote. Otherwise it toggles the option: `erase` returns 0 if
// the option was not chosen, and it is then added.
void PollView::tapOption(int64_t i) {
  if (busy_ || media_views::pollShowsResults(*message_->poll)) return;
  if (!message_->poll->multiple) {
    vote({i});
    return;
  }
  if (!selection_.erase(i)) selection_.insert(i);
  build();
}

// Both ways of voting come through here, so a second vote during a running one is dropped at this
// point. Sorting gives the callback ascending indexes: {2, 0} is sent as {0, 2}.
void PollView::vote(std::vector<int64_t> options) {
  if (busy_ || !vote_ || options.empty()) return;
  std::sort(options.begin(), options.end());
  detach(_vote(std::move(options)));
}

Task<void> PollView::_vote(std::vector<int64_t> options) {
  const WeakGuard guard = life_.guard();
  busy_ = true;
  // Shows the options disabled before the wait begins.
  build();
  std::exception_ptr failed;
  try {
    Task<void> sending = vote_(std::move(options));
    co_await sending;
  } catch (...) {
    // Kept rather than thrown on at once, so the view can be made usable again first.
    failed = std::current_exception();
  }
  // If the view went away during the vote, its members must not be touched, and a failure ends
  // here with it.
  if (!guard) co_return;
  // Cleared after success and failure alike, so after a failed vote with several choices the user
  // picks again.
  selection_.clear();
  busy_ = false;
  build();
  if (failed) std::rethrow_exception(failed);
}

// Asks `canClose` again at the moment of the call, since the footer's button only reflects the
// last build.
void PollView::close() const {
  if (canClose()) close_();
}
void PollView::voters() const {
  if (voters_) voters_();
}

// Reuses `MediaTile` for the signing and loading. The fixed square box, the radius 0 and the
// missing tap handler leave just the fitted picture.
StickerView::StickerView(const MediaInfo& media, int size) {
  set_size_request(size, size);
  get_style_context()->add_class("kv-sticker");
  // Empty until the address is signed: the tile takes it up then.
  ChatMessage holder;
  holder.kind = "sticker";
  // The tile holds its message through a shared pointer, so the local `holder` is copied into one.
  auto* tile = Gtk::make_managed<MediaTile>(std::make_shared<const ChatMessage>(holder), media, size,
                                            std::pair{size, size}, nullptr, 0);
  pack_start(*tile);
  show_all();
}

DiceView::DiceView(const Json& dice, KvRole textRole) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2) {
  get_style_context()->add_class("kv-dice");
  std::string emoji = _str(at(dice, "emoji"));
  if (emoji.empty()) emoji = "🎲";
  // Room for the emoji turned at any angle.
  emoji_ = Gtk::make_managed<KvCanvas>(64, 64, [this, emoji](const auto& cr, int w, int h, const KvColors&) {
    // `spun_` is read at each drawing, so the same canvas shows whichever point of the spin has
    // been reached, and the resting state at 1.
    const media_views::DiceFrame f = media_views::diceFrame(spun_);
    auto layout = Pango::Layout::create(cr);
    layout->set_text(emoji);
    Pango::FontDescription font("sans");
    font.set_absolute_size(38 * PANGO_SCALE);
    layout->set_font_description(font);
    int lw = 0, lh = 0;
    layout->get_pixel_size(lw, lh);
    // The origin moves to the middle of the canvas before turning and scaling, and the text starts
    // half its size up and left of it. That makes the emoji turn about its own centre; another
    // order would swing it around a corner.
    cr->translate(w / 2.0, h / 2.0);
    cr->rotate(f.rotation);
    cr->scale(f.scale, f.scale);
    cr->move_to(-lw / 2.0, -lh / 2.0);
    layout->show_in_cairo_context(cr);
  });
  emoji_->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*emoji_, Gtk::PACK_SHRINK);
  auto* value = text(std::to_string(_int(at(dice, "value"))) + " 点", 13, textRole, 700);
  value->align(0.5f);
  pack_start(*value, Gtk::PACK_SHRINK);
  show_all();
}

DiceView::~DiceView() {
  // A spin still running captured this object, so it is stopped here. `tick_` is 0 when the spin
  // never began or has finished.
  if (tick_ != 0 && GTK_IS_WIDGET(gobj())) remove_tick_callback(tick_);
}

void DiceView::on_map() {
  Gtk::Box::on_map();
  // Once, when first shown; on the frame clock also while motion is off: the spin is
  // the roll itself.
  if (tick_ != 0 || spun_ >= 1) return;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    // The first frame sets the start, so time spent before it does not shorten the spin.
    if (start_ == 0) start_ = now;
    // Frame time is in microseconds and the duration in milliseconds, hence the factor 1000. Half
    // the duration gives 0.5, and a late last frame is held at 1.
    spun_ = std::min(double(now - start_) / (media_views::kDiceSpinMs * 1000.0), 1.0);
    emoji_->queue_draw();
    if (spun_ < 1) return true;
    // Returning false removes the callback, so its id is cleared first; otherwise the destructor
    // would try to remove it a second time.
    tick_ = 0;
    return false;
  });
}
}  // namespace chat
