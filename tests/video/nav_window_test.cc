// The video area's entry points in a real window: a video opens under "/v/<vid>" from
// the destination table and from a chat link, the space page opens unnamed, and media
// paths resolve against the API origin.
#include <gtest/gtest.h>

#include "app/chat/chat_actions/links.h"
#include "app/session.h"
#include "app/video/api.h"
#include "app/video/nav.h"
#include "app/video/pages/space_page.h"
#include "app/video/pages/video_detail_page.h"
#include "area_video.h"
#include "shared/client/api_config.h"
#include "shared/kit/kv_style.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

constexpr const char* kWeb = "https://corvane.com";
[[maybe_unused]] const bool webOriginSet = api_config::setWebOriginForTests(kWeb);

class VideoNavTest : public SignedInTest {
 protected:
  VideoNavTest() {
    kv_style::installTheme();
    session::setRootApi(&api);  // the detail page plays through the run's client
    detach(win.nav.push(test_window::page("首页")));
  }
  ~VideoNavTest() override {
    while (win.nav.pop()) test_window::settle();
    session::setRootApi(nullptr);
  }
  video::VideoDetailPage* detailPage() { return dynamic_cast<video::VideoDetailPage*>(win.nav.currentPage()); }
  // Opens through the table and returns a flag set when the page's route ends.
  std::shared_ptr<bool> open(std::string vid, std::optional<int> part = std::nullopt,
                             std::optional<int64_t> comment = std::nullopt, std::optional<int64_t> root = std::nullopt) {
    auto done = std::make_shared<bool>(false);
    detach([](PageContext ctx, std::string vid, std::optional<int> part, std::optional<int64_t> comment,
              std::optional<int64_t> root, std::shared_ptr<bool> flag) -> Task<void> {
      auto opening = ctx.dest().video.openVideo(ctx, std::move(vid), part, comment, root);
      co_await opening;
      *flag = true;
    }(pages, std::move(vid), part, comment, root, done));
    test_window::settle();
    return done;
  }

  test_window::Window win{1280, 720};
  test_pages::Context pages{api, win};
};

TEST_F(VideoNavTest, AVideoOpensUnderItsRouteWithWhatItWasGiven) {
  const auto done = open(area_video::kDemoVid, 1, 55, 50);
  EXPECT_EQ(win.nav.currentRouteName(), std::string("/v/") + area_video::kDemoVid);
  auto* page = detailPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->vid, area_video::kDemoVid);
  EXPECT_EQ(page->partIdx, 1);
  EXPECT_EQ(page->commentId, 55);
  EXPECT_EQ(page->rootCommentId, 50);
  // This fake has no such video: the failure view with its retry under a title-less bar.
  EXPECT_TRUE(test_loop::runUntil([&] { return widget_texts::shows(*page, "重试"); }));
  EXPECT_EQ(page->tab(), 1);  // opened for a comment
  test_window::screenshot(win.win, "video_detail_least");
  EXPECT_FALSE(*done);
  EXPECT_TRUE(win.nav.pop());
  EXPECT_TRUE(test_loop::runUntil([&] { return *done; }));

  // Every vid names its route, also one no server would give.
  open("../x y");
  EXPECT_EQ(win.nav.currentRouteName(), "/v/../x y");
  EXPECT_EQ(detailPage()->vid, "../x y");
}

// A chat message's link reaches the video area through the destination table.
TEST_F(VideoNavTest, AChatLinkPushesTheVideoRoute) {
  bool handled = false;
  detach([](PageContext ctx, bool* out) -> Task<void> {
    *out = co_await links::openAppLink(ctx, std::string(kWeb) + "/v/" + area_video::kDemoVid + "?p=3");
  }(pages, &handled));
  ASSERT_TRUE(test_loop::runUntil([&] { return detailPage() != nullptr; }));
  EXPECT_EQ(win.nav.currentRouteName(), std::string("/v/") + area_video::kDemoVid);
  EXPECT_EQ(detailPage()->partIdx, 2);  // "p" counts from 1
  EXPECT_FALSE(detailPage()->commentId);
  EXPECT_TRUE(win.nav.pop());
  EXPECT_TRUE(test_loop::runUntil([&] { return handled; }));
}

TEST_F(VideoNavTest, SpacePageAndMediaAddresses) {
  pages.dest.video.openUpSpace(pages, 42);
  test_window::settle();
  auto* space = dynamic_cast<video::SpacePage*>(win.nav.currentPage());
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->uid, 42);
  EXPECT_EQ(win.nav.currentRouteName(), "");
  EXPECT_TRUE(test_loop::runUntil([&] { return widget_texts::shows(*space, "用户不存在"); }));  // no such user here

  // Both go through the run's root client.
  EXPECT_EQ(nav::videoResolve("/media/v1/covers/a.jpg"), fp.origin() + "/media/v1/covers/a.jpg");
  EXPECT_EQ(nav::videoResolve("https://cdn.example/a.jpg"), "https://cdn.example/a.jpg");
  EXPECT_EQ(&nav::videoApi().client(), &api);
  EXPECT_EQ(&nav::videoApi(), &nav::videoApi());
}

}  // namespace
