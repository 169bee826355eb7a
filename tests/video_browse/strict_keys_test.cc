// Every page that holds a strict key, fed a wrong-typed value through the fake: the page
// shows its error with its retry and the process lives on; the retry, once the server
// answers well, shows the page.
#include <gtest/gtest.h>

#include "app/video/api.h"
#include "app/video/comments/comment_tile.h"
#include "app/video/comments/comments_view.h"
#include "app/video/nav.h"
#include "app/video/pages/space_page.h"
#include "app/video/pages/video_detail_page.h"
#include "app/video/pages/zones_page.h"
#include "app/video/vertical/vertical_feed.h"
#include "area_video.h"
#include "area_video_vertical.h"
#include "support/page_test.h"
#include "support/pointer.h"

namespace {

// Sets every `key` below `j` to `value`; true when there was one.
bool spoil(nlohmann::json& j, const std::string& key, const nlohmann::json& value) {
  // Stays false when no object at any depth had the key. The caller then adds the key itself, so a
  // reply is never left unspoiled unnoticed.
  bool found = false;
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (k == key) {
        // A match is replaced whole and not searched further, so keys inside the new value are
        // left alone.
        v = value;
        found = true;
      } else {
        // The call stands on the right of |=, which does not short-circuit, so later siblings are
        // spoiled even after an earlier hit.
        found |= spoil(v, key, value);
      }
    }
  } else if (j.is_array()) {
    for (nlohmann::json& e : j) found |= spoil(e, key, value);
  }
  return found;
}

class StrictKeysTest : public PageWindowTest {
 protected:
  StrictKeysTest() {
    up = fp.addUser({0, "13900000400", "严格的 UP", "customer"}).id;
    vid = area_video::addVideo(fp, up, "严格读的视频", {30000});
    vm().videos.at(vid).tags = {"严格"};
    area_video_vertical::addUpright(fp, up, "严格读的竖屏");
    video::VideoApi v{api};
    // The root comment goes first because the reply names its id. The comments case looks for 楼主
    // and the thread case for 一楼, so both must exist.
    root = run(v.comment(vid, "楼主")).id;
    run(v.comment(vid, "一楼", root));
  }
  area_video::Model& vm() { return fp.model<area_video::Model>(); }
  // Pushes `page` as the test's own page.
  void push(Gtk::Widget* page) {
    // The push task ends only with the page, so it is detached rather than awaited. Settling then
    // lets the page build.
    detach(pages.ctx.push(page));
    test_window::settle();
  }

  int64_t up = 0, root = 0;
  std::string vid;
};

TEST_F(StrictKeysTest, AWrongTypedStrictKeyShowsTheErrorWithItsRetry) {
  struct Case {
    const char* name;
    std::string path;  // the reply spoiled
    std::string key;
    nlohmann::json value;
    std::function<void()> open;
    std::string retry;  // the error's retry
    std::string loaded;  // what the page shows once read
  };
  const std::string space = "/video/v1/users/" + std::to_string(up) + "/space";
  const std::string detail = "/video/v1/videos/" + vid;
  const Case cases[] = {
      {"space user", space, "username", 12, [&] { push(page_kit::make<video::SpacePage>(pages.ctx, up)); }, "重试",
       "严格的 UP"},
      {"detail uploader", detail, "username", 12, [&] { detach(nav::openVideo(pages.ctx, vid)); }, "重试", "严格读的视频"},
      {"detail shop_collab", detail, "shop_collab", "yes", [&] { detach(nav::openVideo(pages.ctx, vid)); }, "重试",
       "严格读的视频"},
      {"tag grid uploader", "/video/v1/search", "username", 12,
       [&] { push(page_kit::make<video::_TagPage>(pages.ctx, "严格")); }, "重试", "严格读的视频"},
      {"tag grid cursor", "/video/v1/search", "next_cursor", 5,
       [&] { push(page_kit::make<video::_TagPage>(pages.ctx, "严格")); }, "重试", "严格读的视频"},
      {"ranking", "/video/v1/rank", "username", 12, [&] { push(page_kit::make<video::RankPage>(pages.ctx)); }, "重试",
       "严格读的视频"},
      {"vertical feed", "/video/v1/feed/vertical", "username", 12,
       [&] { push(page_kit::make<video::VerticalFeed>(pages.ctx, true, [] {})); }, "重试", "严格读的竖屏"},
      {"comments", detail + "/comments", "username", 12,
       [&] {
         video::VideoCommentsOpts o;
         o.vid = vid;
         o.uploaderId = up;
         auto* c = page_kit::make<video::VideoComments>(pages.ctx, nav::videoApi(), o);
         // A width of -1 keeps the widget's own request, while 500 gives the list a minimum height
         // when it stands alone as a page.
         c->set_size_request(-1, 500);
         push(c);
       },
       "没加载出来,点这里重试", "楼主"},
      {"a thread", "/video/v1/comments/" + std::to_string(root) + "/replies", "username", 12,
       [&] { push(page_kit::make<video::_RepliesPage>(pages.ctx, root, vid, up, true, std::nullopt)); }, "重试", "一楼"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler shares this flag and holds its own copies of key and value, so it stays valid
    // after the iteration ends. By then the flag is false and the handler passes replies through
    // unchanged.
    auto spoiled = std::make_shared<bool>(true);
    fp.rewrite("GET", c.path, [spoiled, key = c.key, value = c.value](const fake::Request&, fake::Reply& r) {
      if (!*spoiled || r.status != 200) return;
      nlohmann::json j = nlohmann::json::parse(r.body);
      // A reply lacking the key gets it at the top level. A last page without next_cursor, for
      // example, still carries the number 5 there.
      if (!spoil(j, key, value)) j[key] = value;
      r.body = j.dump();
    });
    // Taken before opening, because a case may add pages and the loop must return to exactly this
    // depth.
    const size_t depth = win.nav.depth();
    c.open();
    ASSERT_TRUE(until([&] {
      test_window::settle();
      return shows(c.retry);
    }));
    EXPECT_FALSE(shows(c.loaded));
    *spoiled = false;
    // The flag is lowered before this press, so the retry's request is the first to get the true
    // reply.
    ASSERT_TRUE(pointer::press(win.win, c.retry));
    EXPECT_TRUE(until([&] {
      test_window::settle();
      return shows(c.loaded);
    }));
    // Pages are popped before the next case, since several cases share the same retry and loaded
    // texts and a leftover page could satisfy their checks.
    while (win.nav.depth() > depth) {
      win.nav.pop();
      test_window::settle();
    }
  }
}

}  // namespace
