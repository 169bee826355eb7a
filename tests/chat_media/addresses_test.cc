// Chat media addresses: signed at once or after the store's batch, made absolute, and
// the picture cache keys.
#include <gtkmm.h>

#include "app/chat/ui/media_views.h"
#include "chat_fixture.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;
using media_views::ImageVariant;

// Both helpers read fixture state, `me` and the fake platform's request log, so they mean
// something only inside a running test.
class AddressTest : public ChatTest {
 protected:
  // The viewer's id in `u` is the signature. The query is already opened with `?`, so tests can
  // append `&thumb=1` for the preview.
  std::string signedPath(int64_t id) { return "/media/v1/media/" + std::to_string(id) + "/file?u=" + std::to_string(me.id); }
  // Counts requests, not media: a batch that signs several ids still counts as one.
  size_t signs() { return fp.requestsTo("POST", "/media/v1/sign").size(); }
};

TEST_F(AddressTest, SignedAddressesResolveAtOnceAndAbsolute) {
  startChat();
  struct Case {
    chat::MediaInfo media;
    std::optional<std::string> thumb;
    std::string url;
  };
  const std::string origin = api.resolveUrl("/");
  // Ready with a preview, ready without one, and a full address on another host, which must come
  // through unchanged.
  const std::vector<Case> cases = {
      {{.id = 1, .url = signedPath(1), .thumb = signedPath(1) + "&thumb=1"}, api.resolveUrl(signedPath(1) + "&thumb=1"),
       api.resolveUrl(signedPath(1))},
      {{.id = 2, .url = signedPath(2)}, std::nullopt, api.resolveUrl(signedPath(2))},
      {{.id = 3, .url = "https://cdn.example/x.jpg?u=9"}, std::nullopt, "https://cdn.example/x.jpg?u=9"},
  };
  for (const Case& c : cases) {
    auto now = media_views::resolvedMedia(c.media);
    ASSERT_TRUE(now) << c.media.id;
    EXPECT_EQ(now->thumb, c.thumb);
    EXPECT_EQ(now->url, c.url);
    EXPECT_EQ(run(media_views::resolveMediaNow(c.media)), now);
  }
  // `origin` ends in the slash it was resolved from; dropping it avoids a double slash before
  // `media/`.
  EXPECT_TRUE(cases[1].url.starts_with(origin.substr(0, origin.size() - 1) + "/media/"));
  // Leaves time for a batch to go out, so zero requests means nothing was queued rather than not
  // sent yet.
  advance(200ms, 50ms);
  EXPECT_EQ(signs(), 0u) << "nothing to sign";
}

TEST_F(AddressTest, UnsignedMediaWaitsForTheBatchOrAsksNow) {
  startChat();
  const chat::MediaInfo m{.id = 77, .url = "/media/v1/media/77/file"};
  // Asking is also what queues the media: nothing else here names 77, and the repeated asking
  // below still costs one request.
  EXPECT_FALSE(media_views::resolvedMedia(m)) << "never waits";
  advance(100ms, 20ms);
  ASSERT_TRUE(until([&] { return media_views::resolvedMedia(m).has_value(); }));
  EXPECT_EQ(signs(), 1u);
  auto r = media_views::resolvedMedia(m);
  EXPECT_EQ(r->url, api.resolveUrl(signedPath(77)));
  EXPECT_EQ(r->thumb, api.resolveUrl(signedPath(77) + "&thumb=1"));

  auto now = run(media_views::resolveMediaNow(chat::MediaInfo{.id = 78, .url = "/media/v1/media/78/file"}));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->url, api.resolveUrl(signedPath(78)));
  server().unsignable = {79};
  EXPECT_FALSE(run(media_views::resolveMediaNow(chat::MediaInfo{.id = 79, .url = "/media/v1/media/79/file"})));
  // Must come last, as the cases above need the running store.
  store.stop();
  EXPECT_FALSE(run(media_views::resolveMediaNow(chat::MediaInfo{.id = 80, .url = "/media/v1/media/80/file"})))
      << "no chat session: no address";
}

TEST(AddressKeys, PicturesAreCachedByMediaNotAddress) {
  EXPECT_EQ(media_views::imageKey(42, ImageVariant::thumb), "m42t");
  EXPECT_EQ(media_views::imageKey(42, ImageVariant::original), "m42o");
  EXPECT_EQ(media_views::imageKey(42, ImageVariant::sticker), "m42s");
}

}  // namespace
}  // namespace chat_test
