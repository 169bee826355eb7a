// The media of chat messages: their signed addresses and picture keys, the tiles and
// albums, the file row, the sticker, the poll card, and the cards of locations (with
// their full-screen page), contacts, dice, shared content and link previews. The views
// never wait for a signature: a tile takes up its picture when the store signs it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/models.h"
#include "app/chat/ui/stickers_view.h"
#include "app/chat/ui/voice_view.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/brand.h"
#include "shared/kit/responsive.h"

class KvCanvas;

namespace media_views {
// A media's loadable addresses, signed and absolute; `thumb` absent when the server gives
// no preview.
struct ResolvedMedia {
  std::optional<std::string> thumb;
  std::string url;
  bool operator==(const ResolvedMedia&) const = default;
};
// At once from what the store knows; none while signing is pending (the store then signs
// it in its next batch and notifies). Never waits.
std::optional<ResolvedMedia> resolvedMedia(const chat::MediaInfo& media);
// Asks the server now when needed; none when the media cannot be signed.
Task<std::optional<ResolvedMedia>> resolveMediaNow(chat::MediaInfo media);
// The picture cache's key of a media: "m" + id + variant, so a re-signed address of the
// same picture hits the same entry.
enum class ImageVariant : char { thumb = 't', original = 'o', sticker = 's' };
std::string imageKey(int64_t mediaId, ImageVariant variant);
// A tile's size: the media's aspect (4:3 without one), at least 120 wide, at most 320 high
// (then cropped), within the maximum width.
std::pair<double, double> tileSize(const chat::MediaInfo& media, double maxWidth);
// The size of each tile in an album row of `k` tiles across the width W.
std::pair<double, double> albumTileSize(int k, double width);

// What a tile shows: the outbox's preview of a photo being sent, a network picture, or
// the placeholder colour.
struct TilePicture {
  enum class Source { preview, network, placeholder } source = Source::placeholder;
  std::string url = {};  // network only
};
TilePicture tilePicture(const chat::MediaInfo& media, bool hasPreview);

// What is drawn over a tile.
struct TileOverlays {
  std::string mark = {};                 // "gif" or "play_arrow" in the centred circle; "" for none
  std::string pill = {};                 // top-left: a duration or "GIF"; "" for none
  std::optional<double> ring = {};       // the upload veil and ring; 0 or less spins
  bool operator==(const TileOverlays&) const = default;
};
TileOverlays tileOverlays(const chat::ChatMessage& message, const chat::MediaInfo& media);

// The upload's fraction of a message not yet sent; none once sent.
std::optional<double> uploadProgress(const chat::ChatMessage& message);

// A poll card shows its results once the user voted or the poll closed.
bool pollShowsResults(const chat::PollInfo& poll);
// "测验"/"投票" · "匿名"/"公开" [· "多选"] [· "已截止"].
std::string pollTags(const chat::PollInfo& poll);
// One result line: the percentage of the voters (divisor at least 1), the bar's fill, the
// user's own choice and, for a quiz, whether the option is the right one.
struct PollRow {
  std::string text;
  int percent = 0;
  double fill = 0;
  bool mine = false;
  std::optional<bool> correct = {};
  enum class Tone { accent, good, bad } tone = Tone::accent;  // of the bar and the mark
  bool operator==(const PollRow&) const = default;
};
std::vector<PollRow> pollRows(const chat::PollInfo& poll);

// The type icon of a file row, by the file's name.
enum class FileIcon { pdf, archive, text, table, slides, audio, android, generic };
FileIcon fileIcon(const std::string& name);
// The icon font's name of it.
const char* fileIconName(FileIcon icon);
// The row's size line: the size, or while uploading the part sent " / " the size.
std::string fileSizeLine(int64_t size, std::optional<double> progress);
// Tiles per album row: one; two side by side; three as one over two; else rows of three,
// two rows of two when four remain.
std::vector<int> albumRows(size_t count);

// The cards' maps, read leniently: missing values are empty, 0 or false.
struct Location {
  double lat = 0, lng = 0;
  std::string title = {}, address = {};  // trimmed
  bool operator==(const Location&) const = default;
};
Location locationOf(const chat::Json& map);
// "位置" for a place without a title.
std::string locationTitle(const Location& l);

struct Contact {
  int64_t userId = 0;  // 0: the card does not react
  std::string name = {};
  std::string below = {};  // "@" + username, or "名片" without one
  bool operator==(const Contact&) const = default;
};
Contact contactOf(const chat::Json& map);

struct ShareCard {
  std::string label = {};  // of the type, "分享" for any other
  std::string title = {}, subtitle = {}, cover = {}, url = {};
  bool unavailable = false;  // gone or hidden, or without a title
  // A tap opens `url` only on an available card with one.
  bool tappable() const { return !unavailable && !url.empty(); }
  bool operator==(const ShareCard&) const = default;
};
ShareCard shareCardOf(const chat::Json& map);

struct LinkPreview {
  std::string site = {}, title = {}, description = {}, url = {};
  std::string image = {};  // only a web address ("http..."); empty otherwise
  bool shown() const { return !title.empty() || !description.empty(); }
  bool operator==(const LinkPreview&) const = default;
};
LinkPreview linkPreviewOf(const chat::Json& map);

// The dice's spin-in: 700 ms on an elastic-out curve, scale 0.6 → 1, rotation 6.28 → 0.
inline constexpr int kDiceSpinMs = 700;
double elasticOut(double t);
struct DiceFrame {
  double scale = 1, rotation = 0;
};
// At `t` = elapsed ÷ 700 ms (clamped to 0..1).
DiceFrame diceFrame(double t);

// The location card's map placeholder: 1-pixel lines every 18 pixels from the edge.
class GridPainter {
 public:
  static constexpr int kStep = 18;
  explicit GridPainter(KvColor color) : color_(color) {}
  void paint(cairo_t* cr, double width, double height) const;
  // Only a new colour draws anything new.
  bool shouldRepaint(const GridPainter& old) const { return old.color_ != color_; }

 private:
  KvColor color_;
};
}  // namespace media_views

namespace chat {

class MediaTile : public Gtk::EventBox {
 public:
  MediaTile(MessagePtr message, MediaInfo media, double maxWidth, std::optional<std::pair<int, int>> fixedSize,
            std::function<void()> onTap, double radius);
  const media_views::TileOverlays& overlays() const { return overlays_; }
  ~MediaTile() override;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Task<void> load(std::string url);
  MessagePtr message_;
  MediaInfo media_;
  double radius_;
  std::shared_ptr<GdkPixbuf> picture_;
  media_views::TileOverlays overlays_;
  bool failed_ = false;
  LifeToken life_;
  std::function<void()> onTap_;
  sigc::connection signing_;
};

class AlbumGrid : public Gtk::Box {
 public:
  AlbumGrid(const std::vector<MessagePtr>& album, double width, std::function<void(MessagePtr)> onTap);
};

class FileView : public Gtk::EventBox {
 public:
  // A tap on a sent file hands it to `onOpen` (may be empty).
  FileView(MessagePtr message, const MediaInfo& media, KvRole text, KvRole accent,
           std::function<void(MessagePtr, const MediaInfo&)> onOpen = nullptr);
};

class LocationView : public Gtk::EventBox {
 public:
  static constexpr int kWidth = 240, kMapHeight = 110;
  // A tap hands the location to `onOpen` (may be empty), which pushes a LocationPage.
  LocationView(const Json& location, KvRole text, KvRole accent, std::function<void(const Json&)> onOpen);
};

// A shared place on the map, full screen, with the way there.
class LocationPage : public KvPageScaffold {
 public:
  LocationPage(double lat, double lng, std::string title, std::string address);
  explicit LocationPage(const media_views::Location& l) : LocationPage(l.lat, l.lng, l.title, l.address) {}
  // The same as the "导航" button: the title (or "目的地") at the position.
  void navigate();
  const media_views::Location& location() const { return location_; }

 private:
  media_views::Location location_;
};

class ContactCard : public Gtk::EventBox {
 public:
  static constexpr int kWidth = 220;
  ContactCard(const Json& contact, KvRole text, std::function<void(int64_t)> onUser);
};

class ShareCardView : public Gtk::EventBox {
 public:
  ShareCardView(const Json& card, KvRole text, KvRole accent, std::function<void(const std::string&)> onLink);
};

class LinkPreviewCard : public Gtk::EventBox {
 public:
  LinkPreviewCard(const Json& preview, KvRole text, KvRole accent, std::function<void(const std::string&)> onLink);
};

class PollView : public Gtk::Box {
 public:
  using Vote = std::function<Task<void>(std::vector<int64_t>)>;
  PollView(MessagePtr message, KvRole text, KvRole accent, Vote vote, std::function<void()> close,
           std::function<void()> voters);
  // The same as the buttons (tests press them here too).
  void vote(std::vector<int64_t> options);
  // A tap on option i: toggles it (multiple choice) or votes with it (single choice).
  void tapOption(int64_t i);
  bool canClose() const { return bool(close_) && !message_->poll->closed; }
  bool votersShown() const { return votersShown_; }
  bool busy() const { return busy_; }
  const std::set<int64_t>& selection() const { return selection_; }
  void close() const;
  void voters() const;

 private:
  void build();
  Task<void> _vote(std::vector<int64_t> options);
  MessagePtr message_;
  KvRole text_, accent_;
  Vote vote_;
  std::function<void()> close_, voters_;
  bool votersShown_ = false;
  bool busy_ = false;
  std::set<int64_t> selection_;
  LifeToken life_;
};

class StickerView : public Gtk::Box {
 public:
  StickerView(const MediaInfo& media, int size);
};

class DiceView : public Gtk::Box {
 public:
  DiceView(const Json& dice, KvRole text);
  ~DiceView() override;
  // Where the spin-in is: 0 before the first frame, 1 once it settled.
  double spun() const { return spun_; }

 protected:
  void on_map() override;

 private:
  KvCanvas* emoji_ = nullptr;
  double spun_ = 0;
  gint64 start_ = 0;
  guint tick_ = 0;
};

}  // namespace chat
