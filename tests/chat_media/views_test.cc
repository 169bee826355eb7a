// The media views' rules: tile sizes, picture choice, overlays, album rows, file icons
// and the file row's size line.
#include <gtkmm.h>

#include <numeric>

#include "app/chat/models.h"
#include "app/chat/ui/media_views.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/window.h"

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
  // The picture is fitted into maxWidth by 320 with its proportions kept: 4000x3000 at 280 gives
  // 280x210. A width under 120 is then raised without changing the height: 600x2000 fits as 96x320
  // and becomes 120x320. maxWidth has the last word, so 100x1000 at 100 stays 100 wide. A picture
  // without dimensions gets 120x90.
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
  // The table starts at two pictures, hence rows[n - 2]. No row holds a single picture: four
  // become 2 and 2, not 3 and 1, and ten become 3, 3, 2, 2.
  const std::vector<std::vector<int>> rows = {{2},          {1, 2},       {2, 2},       {3, 2},      {3, 3},
                                              {3, 2, 2},    {3, 3, 2},    {3, 3, 3},    {3, 3, 2, 2}};
  const double W = 300;
  for (size_t n = 2; n <= 10; ++n) {
    EXPECT_EQ(media_views::albumRows(n), rows[n - 2]) << n;
    for (int k : media_views::albumRows(n)) {
      const auto [w, h] = media_views::albumTileSize(k, W);
      // Tiles and the gaps of 2 between them must fill the row exactly. Three tiles in 300 share
      // 296, about 98.67 each.
      EXPECT_DOUBLE_EQ(k * w + 2 * (k - 1), W) << n << " / " << k;
      // Pairs are 180 high at this width and rows of three are 100 high; the height ignores the
      // gaps.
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
  // A preview wins for a photo even when a thumbnail exists, while a video passes it over and
  // loads its thumbnail. Without a thumbnail a photo falls back to its own file, but a video gets
  // the placeholder, since its file is no picture. A sticker uses the full file although it has a
  // thumbnail, and an id of 0 is not fetched even with an address.
  const std::vector<Case> cases = {
      {{.id = 5, .kind = "photo", .url = signedUrl, .thumb = signedUrl + "&thumb=1"}, true, Source::preview, ""},
      {{.id = 5, .kind = "video", .url = signedUrl, .thumb = signedUrl + "&thumb=1"}, true, Source::network, signedUrl + "&thumb=1"},
      {{.id = 5, .kind = "photo", .url = signedUrl}, false, Source::network, signedUrl},
      {{.id = 5, .kind = "video", .url = signedUrl}, false, Source::placeholder, ""},
      {{.id = 0, .kind = "photo", .url = signedUrl}, false, Source::placeholder, ""},
      {{.id = 5, .kind = "sticker", .url = signedUrl, .thumb = signedUrl + "&thumb=1"}, false, Source::network, signedUrl},
  };
  for (const Case& c : cases) {
    const auto pick = media_views::tilePicture(c.m, c.preview);
    EXPECT_EQ(pick.source, c.source) << c.m.kind << " " << c.preview;
    // The ending is compared because the picked address may carry the server's base in front.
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
  // Zero progress differs from no progress: the upload has begun, so a ring has to be drawn, if an
  // empty one.
  const auto starting = msg(chat::LocalStatus::sending, 0.0);
  struct Case {
    chat::ChatMessage m;
    MediaInfo media;
    TileOverlays want;
  };
  // While an upload runs, the ring takes the place of the middle mark and the pill stays. 65000 ms
  // is 65 seconds and reads "1:05"; without a duration a video has no pill. A gif shows "GIF"
  // whatever its length. A failed upload loses the ring and has its play mark back.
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
  // The part after the last dot decides, in upper or lower case: archive.tar.gz goes by gz, and
  // a.pdf.exe by exe, so it does not pass for a PDF. A bare "pdf" has no dot and therefore no
  // extension.
  const std::vector<std::pair<std::string, FileIcon>> icons = {
      {"Report.PDF", FileIcon::pdf},      {"archive.tar.gz", FileIcon::archive}, {"notes.key", FileIcon::slides},
      {"说明.docx", FileIcon::text},       {"账.CSV", FileIcon::table},           {"歌.flac", FileIcon::audio},
      {"app.apk", FileIcon::android},     {"没有后缀", FileIcon::generic},        {"pdf", FileIcon::generic},
      {"a.pdf.exe", FileIcon::generic}};
  for (const auto& [name, icon] : icons) EXPECT_EQ(media_views::fileIcon(name), icon) << name;
  EXPECT_STREQ(media_views::fileIconName(FileIcon::pdf), "picture_as_pdf");
  EXPECT_STREQ(media_views::fileIconName(FileIcon::generic), "insert_drive_file");
  // 0.4 of 2,097,152 bytes is 838,861, which is 819 KB when divided by 1024.
  EXPECT_EQ(media_views::fileSizeLine(2 * 1024 * 1024, 0.4), "819 KB / 2.0 MB");
  EXPECT_EQ(media_views::fileSizeLine(2 * 1024 * 1024, std::nullopt), "2.0 MB");
  // 1000 is below 1024, so it stays in bytes. Progress of zero still gives the two-part line,
  // unlike no progress.
  EXPECT_EQ(media_views::fileSizeLine(1000, 0.0), "0 B / 1000 B");
}

}  // namespace

namespace {

// Each entry in votes makes one option, numbered from 0. voters is passed apart from the votes,
// because in a poll with several choices one person can account for more than one vote.
chat::PollInfo poll(std::vector<int64_t> votes, int64_t voters, std::vector<int64_t> mine, bool closed = false,
                    bool quiz = false, std::optional<int64_t> correct = std::nullopt) {
  chat::PollInfo p;
  p.question = "吃什么";
  for (size_t i = 0; i < votes.size(); ++i) p.options.push_back({"选项" + std::to_string(i), votes[i]});
  p.totalVoters = voters;
  p.myVotes = std::move(mine);
  p.closed = closed;
  p.quiz = quiz;
  p.correct = correct;
  return p;
}

using Row = media_views::PollRow;
using Tone = Row::Tone;

TEST(PollRules, ModesTagsAndRows) {
  // Results appear once the user has voted or the poll is closed; votes by others are not enough.
  EXPECT_FALSE(media_views::pollShowsResults(poll({1, 2}, 3, {})));
  EXPECT_TRUE(media_views::pollShowsResults(poll({1, 2}, 3, {1})));
  EXPECT_TRUE(media_views::pollShowsResults(poll({0, 0}, 0, {}, true)));
  auto p = poll({0, 0}, 0, {}, true);
  EXPECT_EQ(media_views::pollTags(p), "投票 · 匿名 · 已截止");
  p.quiz = true;
  p.anonymous = false;
  p.multiple = true;
  p.closed = false;
  EXPECT_EQ(media_views::pollTags(p), "测验 · 公开 · 多选");

  struct Case {
    std::string name;
    chat::PollInfo poll;
    std::vector<Row> rows;
  };
  // Percentages are rounded and the bars keep the exact share: one of three voters gives 33 and
  // 1/3. With no voters both are 0, so nothing is divided by zero. In a quiz the user's wrong
  // choice is marked bad and the right option good even though it was not picked. An empty correct
  // means no mark at all, which is different from false.
  const std::vector<Case> cases = {
      {"closed, nobody voted: 0 and empty bars", poll({0, 0}, 0, {}, true),
       {{"选项0", 0, 0, false, {}, Tone::accent}, {"选项1", 0, 0, false, {}, Tone::accent}}},
      {"closed, not voted: no marks", poll({1, 2}, 3, {}, true),
       {{"选项0", 33, 1.0 / 3, false, {}, Tone::accent}, {"选项1", 67, 2.0 / 3, false, {}, Tone::accent}}},
      {"quiz answered wrong", poll({2, 3, 0}, 5, {0}, false, true, 1),
       {{"选项0", 40, 0.4, true, false, Tone::bad}, {"选项1", 60, 0.6, false, true, Tone::good}, {"选项2", 0, 0, false, {}, Tone::accent}}},
      {"quiz answered right", poll({1, 4}, 5, {1}, false, true, 1),
       {{"选项0", 20, 0.2, false, {}, Tone::accent}, {"选项1", 80, 0.8, true, true, Tone::good}}},
      {"ordinary poll, mine marked", poll({1, 1}, 2, {1}),
       {{"选项0", 50, 0.5, false, {}, Tone::accent}, {"选项1", 50, 0.5, true, {}, Tone::accent}}},
  };
  for (const Case& c : cases) {
    const auto rows = media_views::pollRows(c.poll);
    ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].percent, c.rows[i].percent) << c.name << " " << i;
      // The fill comes from a division, so it is compared with a small tolerance.
      EXPECT_NEAR(rows[i].fill, c.rows[i].fill, 1e-9) << c.name << " " << i;
      EXPECT_EQ(rows[i].mine, c.rows[i].mine) << c.name << " " << i;
      EXPECT_EQ(rows[i].correct, c.rows[i].correct) << c.name << " " << i;
      EXPECT_EQ(rows[i].tone, c.rows[i].tone) << c.name << " " << i;
    }
  }
}

chat::MessagePtr pollMessage(chat::PollInfo p) {
  chat::ChatMessage m;
  m.kind = "poll";
  m.poll = std::move(p);
  return std::make_shared<const chat::ChatMessage>(m);
}

TEST(PollView, VotesOnceWhileBusyAndSendsIndexesAscending) {
  test_window::Window window;
  std::vector<std::vector<int64_t>> sent;
  // The vote stays pending until the test completes this, which holds the view in its busy state.
  Completer<void> answer;
  // The lambda refers to sent and answer by reference. They are declared before the views, so they
  // outlive them, and replacing answer later also reaches this lambda.
  auto vote = [&](std::vector<int64_t> o) -> Task<void> {
    sent.push_back(o);
    return answer.task();
  };
  auto single = poll({1, 1, 1}, 3, {});
  chat::PollView single_view(pollMessage(single), KvRole::ink, KvRole::accent, vote, nullptr, [] {});
  auto* view = &single_view;
  // In a poll with one choice the tap itself sends the vote.
  view->tapOption(2);
  EXPECT_TRUE(view->busy());
  view->tapOption(0);  // ignored while the vote is sent
  EXPECT_EQ(sent, (std::vector<std::vector<int64_t>>{{2}}));
  answer.complete();
  // What follows the vote runs from the main loop, so busy() is read after a short settle.
  test_loop::settle(std::chrono::milliseconds(10));
  EXPECT_FALSE(view->busy());
  EXPECT_FALSE(view->votersShown()) << "anonymous";

  auto multi = poll({0, 0, 0}, 0, {});
  multi.multiple = true;
  multi.anonymous = false;
  sent.clear();
  answer = Completer<void>();
  // Completed in advance, so the next vote does not wait.
  answer.complete();
  chat::PollView many_view(pollMessage(multi), KvRole::ink, KvRole::accent, vote, [] {}, [] {});
  auto* many = &many_view;
  EXPECT_TRUE(many->canClose());
  // With several choices a tap just ticks or unticks. Option 2 is tapped before 0, so the
  // ascending order sent below comes from the set and not from the order of the taps.
  many->tapOption(2);
  many->tapOption(0);
  many->tapOption(1);
  many->tapOption(1);  // untick
  EXPECT_EQ(many->selection(), (std::set<int64_t>{0, 2}));
  // The selection is copied into a vector for the call, and a vote that succeeds empties it.
  many->vote({many->selection().begin(), many->selection().end()});
  test_loop::settle(std::chrono::milliseconds(10));
  EXPECT_EQ(sent, (std::vector<std::vector<int64_t>>{{0, 2}}));
  EXPECT_TRUE(many->selection().empty());
  // The view still holds the message from before the vote, whose myVotes is empty.
  EXPECT_FALSE(many->votersShown()) << "public, but results are not shown yet";
  auto voted = multi;
  // Built as a new message, with the votes in it, because a view shows the message it was given.
  voted.myVotes = {0, 2};
  voted.closed = true;
  chat::PollView results_view(pollMessage(voted), KvRole::ink, KvRole::accent, vote, [] {}, [] {});
  auto* results = &results_view;
  EXPECT_TRUE(results->votersShown());
  EXPECT_FALSE(results->canClose()) << "closed";
}

}  // namespace

namespace {

TEST(CardViews, GoneCardsAndEmptyPreviews) {
  test_window::Window window;
  std::vector<std::string> opened;
  auto open = [&](const std::string& url) { opened.push_back(url); };
  // A card without a title counts as gone, but the label for its type is still shown.
  chat::ShareCardView untitled(chat::Json{{"type", "post"}, {"url", "https://corvane.cn/s/1"}}, KvRole::ink, KvRole::accent, open);
  EXPECT_TRUE(widget_texts::shows(untitled, "内容已不可见"));
  EXPECT_TRUE(widget_texts::shows(untitled, "动态"));
  // A type without a label of its own gets the general one.
  chat::ShareCardView other(chat::Json{{"type", "coupon"}, {"title", "满减"}}, KvRole::ink, KvRole::accent, open);
  EXPECT_TRUE(widget_texts::shows(other, "分享"));
  // A site name and an address alone give no text at all; with a title, as in the next card, there
  // is something to show.
  chat::LinkPreviewCard empty(chat::Json{{"site", "Corvane"}, {"url", "https://corvane.cn"}}, KvRole::ink, KvRole::accent, open);
  EXPECT_TRUE(widget_texts::texts(empty).empty());
  chat::LinkPreviewCard titled(chat::Json{{"title", "标题"}, {"url", "https://corvane.cn"}}, KvRole::ink, KvRole::accent, open);
  EXPECT_TRUE(widget_texts::shows(titled, "标题"));
}

}  // namespace
