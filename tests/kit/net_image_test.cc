// The shared network image cache against a loopback server: one download per
// image, broken or missing pictures give the placeholder, the disk copy is reused.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "kit_support.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/net_image.h"
#include "support/main_loop.h"

namespace {

std::string pngBytes(int w, int h) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pb, 0x3366CCFF);
  gchar* buf = nullptr;
  gsize len = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buf, &len, "png", nullptr, nullptr));
  std::string out(buf, len);
  g_free(buf);
  g_object_unref(pb);
  return out;
}

struct ImageServer {
  ImageServer() {
    p.route("GET", "/img/{name}", [this](fake::Request& req) {
      ++hits[req.param("name")];
      if (req.param("name") == "broken") return fake::Reply::text(200, "\x89PNG\r\n\x1a\nnot really", "image/png");
      if (req.param("name") == "missing") return fake::Reply::text(404, pngBytes(4, 4), "image/png");
      return fake::Reply::text(200, pngBytes(8, 6), "image/png");
    });
  }
  // The run token keeps apart the disk copies of test programs that got the same port.
  std::string url(const std::string& name) const { return p.origin() + "/img/" + name + "?run=" + run; }
  fake::FakePlatform p;
  std::string run = [] {
    gchar* u = g_uuid_string_random();
    std::string s = u;
    g_free(u);
    return s;
  }();
  std::map<std::string, int> hits;
};

TEST(KitNetImage, ConcurrentRequestsShareOneDownloadAndTheDiskCopyIsReused) {
  ImageServer s;
  s.p.fault("GET", "/img/{name}", fake::Fault::lateHead(std::chrono::milliseconds(150)));
  const int before = net_image::downloadsStarted();
  const auto src = net_image::kvNetImage(s.url("shop"));
  std::vector<Task<KvPixbuf>> loads;
  for (int i = 0; i < 3; ++i) loads.push_back(net_image::load(src));
  std::vector<KvPixbuf> got;
  for (auto& t : loads) got.push_back(test_loop::await(std::move(t)));
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(gdk_pixbuf_get_width(got[0].get()), 8);
  for (const auto& pb : got) EXPECT_EQ(pb.get(), got[0].get());
  EXPECT_EQ(s.hits["shop"], 1);
  EXPECT_EQ(net_image::downloadsStarted() - before, 1);
  EXPECT_EQ(net_image::peek(src.cacheKey).get(), got[0].get());

  // Out of memory, the disk copy answers without the network.
  net_image::clearMemory();
  EXPECT_FALSE(net_image::peek(src.cacheKey));
  KvPixbuf again = test_loop::await(net_image::load(src));
  ASSERT_TRUE(again);
  EXPECT_EQ(gdk_pixbuf_get_height(again.get()), 6);
  EXPECT_EQ(s.hits["shop"], 1);
  EXPECT_EQ(net_image::downloadsStarted() - before, 1);

  // A caller's key names the picture, whatever the URL.
  const auto keyed = net_image::kvNetImageKeyed(s.url("shop") + "&sig=2", src.cacheKey);
  EXPECT_TRUE(test_loop::await(net_image::load(keyed)));
  EXPECT_EQ(s.hits["shop"], 1);
}

TEST(KitNetImage, BrokenMissingAndUnfetchablePicturesGiveNothing) {
  ImageServer s;
  for (const std::string url : {s.url("broken"), s.url("missing"), std::string("file:///etc/passwd"),
                                std::string("not a url"), std::string("http://[::1")}) {
    EXPECT_FALSE(test_loop::await(net_image::load(net_image::kvNetImage(url)))) << url;
    EXPECT_FALSE(net_image::peek(url)) << url;
  }
  // Nothing bad was kept: a second request asks the server again.
  EXPECT_FALSE(test_loop::await(net_image::load(net_image::kvNetImage(s.url("broken")))));
  EXPECT_EQ(s.hits["broken"], 2);
  EXPECT_EQ(s.hits["missing"], 1);
  EXPECT_FALSE(net_image::decode("", 0));
  EXPECT_FALSE(net_image::decode("GIF89a", 6));
}

TEST(KitNetImage, AnImageWithBrokenDataDrawsItsPlaceholder) {
  kit_support::theme(false);
  ImageServer s;
  auto* good = Gtk::make_managed<KvImage>(s.url("shop-b"), "张记", 40);
  auto* bad = Gtk::make_managed<KvImage>(s.url("broken"), "张记", 40);
  auto* row = Gtk::make_managed<Gtk::Box>();
  row->pack_start(*good, false, false);
  row->pack_start(*bad, false, false);
  test_loop::runUntil([&] { return !good->loading() && !bad->loading(); });
  EXPECT_TRUE(good->loaded());
  EXPECT_FALSE(bad->loaded());
  auto pb = kit_support::render(*row, 80, "kit-net-image", 40);
  ASSERT_TRUE(pb);
  // Centre pixels: the picture's blue on the left, the name's tone on the right.
  EXPECT_EQ(kit_support::pixel(pb, 20, 20), 0x3366CCu);
  const KvColor tone = brand::kvToneOf("张记", false).background;
  EXPECT_EQ(kit_support::pixel(pb, 44, 30), (uint32_t(tone.r) << 16) | (uint32_t(tone.g) << 8) | tone.b);
}

}  // namespace
