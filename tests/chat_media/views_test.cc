// The media views' rules: tile sizes, picture choice, overlays, album rows, file icons
// and the file row's size line.
#include <gtkmm.h>

#include <numeric>

#include "app/chat/models.h"
#include "app/chat/ui/media_views.h"

namespace {

using chat::MediaInfo;
using media_views::FileIcon;
using media_views::TileOverlays;
using Source = media_views::TilePicture::Source;

TEST(MediaViewRules, TileSizes) {
  struct Case {
    int64_t w, h;
    double maxWidth, width, height;
  };
  for (const Case& c : {Case{4000, 3000, 280, 280, 210}, Case{100, 1000, 280, 120, 320}, Case{0, 0, 280, 120, 90},
                        Case{800, 600, 200, 200, 150}, Case{3000, 800, 280, 280, 74.66666666666667},
                        Case{600, 2000, 280, 120, 320},   // tall: 320 high, never under 120 wide
                        Case{100, 1000, 100, 100, 320}}) {  // cut to the width after: the height stays
    const auto [w, h] = media_views::tileSize(MediaInfo{.id = 1, .w = c.w, .h = c.h}, c.maxWidth);
    EXPECT_DOUBLE_EQ(w, c.width) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(h, c.height) << c.w << "x" << c.h;
  }
}

TEST(MediaViewRules, AlbumRowsSpanTheWidth) {
  const std::vector<std::vector<int>> rows = {{2},          {1, 2},       {2, 2},       {3, 2},      {3, 3},
                                              {3, 2, 2},    {3, 3, 2},    {3, 3, 3},    {3, 3, 2, 2}};
  const double W = 300;
  for (size_t n = 2; n <= 10; ++n) {
    EXPECT_EQ(media_views::albumRows(n), rows[n - 2]) << n;
    for (int k : media_views::albumRows(n)) {
      const auto [w, h] = media_views::albumTileSize(k, W);
      EXPECT_DOUBLE_EQ(k * w + 2 * (k - 1), W) << n << " / " << k;
      EXPECT_DOUBLE_EQ(h, k == 2 ? 0.6 * W : W / k);
    }
  }
}

TEST(MediaViewRules, PictureChoice) {
  const std::string signedUrl = "/media/v1/media/5/file?u=1";
  struct Case {
    MediaInfo m;
    bool preview;
    Source source;
    std::string url;
  };
  const std::vector<Case> cases = {
      {{.id = 5, .kind = "photo", .url = signedUrl, .thumb = signedUrl + "&thumb=1"}, true, Source::preview, ""},
      {{.id = 5, .kind = "video", .url = signedUrl, .thumb = signedUrl + "&thumb=1"}, true, Source::network, signedUrl + "&thumb=1"},
      {{.id = 5, .kind = "photo", .url = signedUrl}, false, Source::network, signedUrl},
      {{.id = 5, .kind = "video", .url = signedUrl}, false, Source::placeholder, ""},
      {{.id = 0, .kind = "photo", .url = signedUrl}, false, Source::placeholder, ""},
  };
  for (const Case& c : cases) {
    const auto pick = media_views::tilePicture(c.m, c.preview);
    EXPECT_EQ(pick.source, c.source) << c.m.kind << " " << c.preview;
    EXPECT_TRUE(pick.url.ends_with(c.url)) << pick.url;
  }
}

TEST(MediaViewRules, OverlaysByKindAndUpload) {
  auto msg = [](chat::LocalStatus status, std::optional<double> progress) {
    chat::ChatMessage m;
    m.localStatus = status;
    m.progress = progress;
    return m;
  };
  const auto sent = msg(chat::LocalStatus::sent, std::nullopt);
  const auto sending = msg(chat::LocalStatus::sending, 0.4);
  const auto starting = msg(chat::LocalStatus::sending, 0.0);
  struct Case {
    chat::ChatMessage m;
    MediaInfo media;
    TileOverlays want;
  };
  const std::vector<Case> cases = {
      {sent, {.kind = "photo"}, {}},
      {sent, {.kind = "video", .durationMs = 65000}, {.mark = "play_arrow", .pill = "1:05"}},
      {sent, {.kind = "video"}, {.mark = "play_arrow"}},
      {sent, {.kind = "video_note", .durationMs = 9000}, {.mark = "play_arrow", .pill = "0:09"}},
      {sent, {.kind = "gif", .durationMs = 4000}, {.mark = "gif", .pill = "GIF"}},
      {sending, {.kind = "photo"}, {.ring = 0.4}},
      {sending, {.kind = "video", .durationMs = 15000}, {.pill = "0:15", .ring = 0.4}},
      {starting, {.kind = "gif"}, {.pill = "GIF", .ring = 0.0}},
      {msg(chat::LocalStatus::failed, std::nullopt), {.kind = "video"}, {.mark = "play_arrow"}},
  };
  for (const Case& c : cases) EXPECT_EQ(media_views::tileOverlays(c.m, c.media), c.want) << c.media.kind;
}

TEST(MediaViewRules, FileIconsAndSizeLine) {
  const std::vector<std::pair<std::string, FileIcon>> icons = {
      {"Report.PDF", FileIcon::pdf},      {"archive.tar.gz", FileIcon::archive}, {"notes.key", FileIcon::slides},
      {"说明.docx", FileIcon::text},       {"账.CSV", FileIcon::table},           {"歌.flac", FileIcon::audio},
      {"app.apk", FileIcon::android},     {"没有后缀", FileIcon::generic},        {"pdf", FileIcon::generic},
      {"a.pdf.exe", FileIcon::generic}};
  for (const auto& [name, icon] : icons) EXPECT_EQ(media_views::fileIcon(name), icon) << name;
  EXPECT_STREQ(media_views::fileIconName(FileIcon::pdf), "picture_as_pdf");
  EXPECT_STREQ(media_views::fileIconName(FileIcon::generic), "insert_drive_file");
  EXPECT_EQ(media_views::fileSizeLine(2 * 1024 * 1024, 0.4), "819 KB / 2.0 MB");
  EXPECT_EQ(media_views::fileSizeLine(2 * 1024 * 1024, std::nullopt), "2.0 MB");
  EXPECT_EQ(media_views::fileSizeLine(1000, 0.0), "0 B / 1000 B");
}

}  // namespace
