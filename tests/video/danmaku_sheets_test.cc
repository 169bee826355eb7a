// The sheets' rules against the fake platform: the sender's length in code points, pasted
// line breaks, the last second of a part, the choice kept only after a success, sliders
// live and saved, "恢复默认", the action rows and the report's note for "其他".
#include <gtest/gtest.h>

#include "app/video/danmaku/sheets_state.h"
#include "runtime/prefs.h"
#include "video/player_fixture.h"

namespace {

using namespace video::sheets;
using video::Danmaku;
using video::DanmakuController;
using video::Json;

class DanmakuSheetsTest : public PlayerFixture {
 protected:
  // The last choice outlives a single test, so it is cleared on the way in and on the way out;
  // otherwise a successful send in one test would change what the next test's forms start with.
  DanmakuSheetsTest() { lastChoice() = {}; }
  ~DanmakuSheetsTest() override { lastChoice() = {}; }
  // Sets the choice explicitly, even when the caller gives none, which replaces whatever the new
  // form took from lastChoice(). A test of the remembered choice therefore has to build a bare
  // SenderForm instead.
  std::shared_ptr<SenderForm> form(std::string text, Choice choice = {}) {
    auto f = std::make_shared<SenderForm>();
    f->text = std::move(text);
    f->choice = choice;
    return f;
  }
  // Reads the stored preference itself, not the live settings, so it tells a change that was only
  // applied from one that was also saved. It is empty until something has been written under the
  // key.
  std::optional<Json> saved() {
    auto s = prefs::instance().getString(DanmakuController::kSettingsKey);
    return s ? std::optional<Json>(Json::parse(*s)) : std::nullopt;
  }
  const std::vector<nlohmann::json>& stored() { return model().videos.at(vid).parts[0].danmaku; }
};

TEST_F(DanmakuSheetsTest, LineBreaksBecomeSpaces) {
  // Each breaking code point becomes its own space, so "\r\n" leaves two spaces between 一 and 二.
  EXPECT_EQ(flattenLineBreaks("一\r\n二\t三\v四\f五\u0085六\u2028七\u2029八"), "一  二 三 四 五 六 七 八");
  EXPECT_EQ(flattenLineBreaks("no breaks"), "no breaks");
}

TEST_F(DanmakuSheetsTest, SendingCountsCodePointsAndKeepsOutOfTheLastSecond) {
  auto c = playing({60000});
  std::string flags;
  for (int i = 0; i < 100; ++i) flags += "🇨🇳";  // 100 characters, 200 code points
  auto tooLong = form(flags);
  // Counted as a reader sees them, the flags would be exactly 100 and pass; the refusal shows that
  // the 200 code points are what counts.
  EXPECT_FALSE(run(send(tooLong, c)));
  EXPECT_EQ(tooLong->error, "弹幕最多 100 字");
  EXPECT_TRUE(stored().empty());

  // The time is capped at one second before the end and then at no less than 0: 60000 gives 59000,
  // and a part of 800 ms gives -200, hence 0. A duration of 0 sets no cap, so 90000 stays.
  EXPECT_EQ(sendTimeMs(60000, 60000), 59000);
  EXPECT_EQ(sendTimeMs(-20, 60000), 0);
  EXPECT_EQ(sendTimeMs(500, 800), 0);
  EXPECT_EQ(sendTimeMs(90000, 0), 90000);
  // The player must stand at the very end before the send, because the stored time below comes
  // from its position: 60000 becomes 59000.
  ch->position(ch->lastOpened(), 60000);
  land();
  auto pasted = form("  第一行\n第二行  ");
  EXPECT_TRUE(pasted->canSend());
  EXPECT_TRUE(run(send(pasted, c)));
  ASSERT_EQ(stored().size(), 1u);
  // The outer spaces are trimmed and the inner line break turns into a single space.
  EXPECT_EQ(stored()[0]["text"], "第一行 第二行");
  EXPECT_EQ(stored()[0]["time_ms"], 59000);
  EXPECT_FALSE(form(" \n\t ")->canSend());
}

TEST_F(DanmakuSheetsTest, TheLastChoiceIsKeptOnlyAfterASuccess) {
  auto c = playing({60000});
  const Choice redTopSmall{0xFE0302, 5, 18};
  EXPECT_TRUE(run(send(form("红色顶部", redTopSmall), c)));
  EXPECT_EQ(lastChoice(), redTopSmall);
  EXPECT_EQ(SenderForm{}.choice, redTopSmall) << "a new sender starts with it";

  auto closed = playing({60000}, false);
  // This choice differs from the kept one in all three values, so keeping it by mistake would show
  // in the last check.
  auto refused = form("关了", Choice{0x00CD00, 4, 25});
  EXPECT_FALSE(run(send(refused, closed)));
  EXPECT_EQ(refused->error, "UP 主关闭了弹幕");
  // The flag has to drop after a failure too, or the form would stay busy.
  EXPECT_FALSE(refused->sending);
  EXPECT_EQ(lastChoice(), redTopSmall);
}

TEST_F(DanmakuSheetsTest, SlidersFollowLiveAndSaveOnRelease) {
  run(DanmakuController::loadSettings());
  // The last argument says whether the slider was let go: false changes only the live settings,
  // true also writes them to the preferences.
  run(slide(Slider::opacity, 0.5, false));
  EXPECT_EQ(DanmakuController::shared().value().opacity(), 0.5);
  EXPECT_FALSE(saved()) << "nothing saved while dragging";
  run(slide(Slider::opacity, 0.6, true));
  ASSERT_TRUE(saved());
  EXPECT_EQ((*saved())["opacity"], 0.6);
  struct Text {
    Slider s;
    double v;
    const char* text;
  } texts[] = {{Slider::speed, 1.0, "1.0x"},   {Slider::speed, 1.25, "1.25x"}, {Slider::speed, 0.5, "0.5x"},
               {Slider::opacity, 0.8, "80%"}, {Slider::fontScale, 1.5, "150%"}};
  // Speeds show at least one decimal and a second only when needed (1.0x, 1.25x); the other
  // sliders show their fraction as a percentage.
  for (const auto& t : texts) EXPECT_EQ(sliderText(t.s, t.v), t.text);
}

TEST_F(DanmakuSheetsTest, RestoringDefaultsKeepsBothBlockLists) {
  auto c = playing();
  auto d = c->danmaku();
  // Two settings are moved off their defaults first, so that the restore has something to undo.
  run(d->setEnabled(false));
  run(slide(Slider::fontScale, 1.5, true));
  // The word is trimmed before it is compared and stored, which is why the bare "剧透" below counts
  // as a duplicate.
  EXPECT_TRUE(run(addWord(d, " 剧透 ")).added);
  const WordResult again = run(addWord(d, "剧透"));
  EXPECT_FALSE(again.added);
  EXPECT_EQ(again.toast, "已经有这个屏蔽词了");
  // A blank word is passed over without a toast, unlike a duplicate.
  EXPECT_FALSE(run(addWord(d, "   ")).toast);
  run(d->blockUser("u-1"));
  run(restoreDefaults());
  const auto& s = DanmakuController::shared().value();
  EXPECT_TRUE(s.enabled());
  EXPECT_EQ(s.fontScale(), 1.0);
  EXPECT_EQ(s.blockWords(), (std::vector<std::string>{"剧透"}));
  EXPECT_EQ(s.blockUsers(), (std::vector<std::string>{"u-1"}));
  // The live values alone would not prove that the restore was saved, so the stored copy is read
  // as well.
  EXPECT_EQ((*saved())["font_scale"], 1.0);
  EXPECT_EQ((*saved())["block_words"], Json::array({"剧透"}));
}

TEST_F(DanmakuSheetsTest, ActionRowsByOwnership) {
  // Reduces the rows to their choice names; comparing vectors checks their order along with their
  // presence.
  auto rowsOf = [](bool mine, std::string hash, bool owner) {
    Danmaku d;
    d.mine = mine;
    d.userHash = std::move(hash);
    std::vector<std::string> out;
    for (const auto& r : actionRows(d, owner)) out.push_back(r.choice);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(rowsOf(true, "me", false), (V{"copy", "delete"}));
  // Without a sender hash there is nobody to block, so that row is missing; the video's owner
  // gains "delete" on other people's danmaku.
  EXPECT_EQ(rowsOf(false, "", false), (V{"copy", "report"}));
  EXPECT_EQ(rowsOf(false, "", true), (V{"copy", "report", "delete"}));
  EXPECT_EQ(rowsOf(false, "h", false), (V{"copy", "block", "report"}));
}

TEST_F(DanmakuSheetsTest, OtherNeedsANoteOfFiveCodePoints) {
  auto c = playing();
  const int64_t id = area_video::addDanmaku(fp, model().videos.at(vid).parts[0].id, up.id, {{"time_ms", 100}, {"text", "坏"}});
  Danmaku target;
  target.id = id;
  target.text = "坏";
  auto r = std::make_shared<ReportForm>();
  EXPECT_FALSE(r->canSend());
  r->reason = "X999";
  EXPECT_EQ(r->noteHint(), "选了「其他」,请写明是什么情况");
  // Four code points take twelve bytes in UTF-8, so a limit counted in bytes would let this note
  // through.
  r->note = "四个字啊";
  EXPECT_FALSE(run(send(r, c->danmaku(), target)));
  EXPECT_EQ(r->error, "选了「其他」要写明是什么情况(至少 5 个字)");
  EXPECT_TRUE(model().reports.empty());
  r->note = "五个字啊啊";
  EXPECT_TRUE(run(send(r, c->danmaku(), target)));
  // A successful send also clears the error left by the refusal before it.
  EXPECT_FALSE(r->error);
  ASSERT_EQ(model().reports.size(), 1u);
  r->reason = "C101";
  EXPECT_EQ(r->noteHint(), "补充说明(可选)");
}

}  // namespace
