// The shared network image cache against a loopback server: one download per
// image, broken or missing pictures give the placeholder, the disk copy is reused
// and read off the main loop, both caches keep to their bounds.
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_platform.h"
#include "kit_support.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/net_image.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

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
      const int side = std::stoi(req.queryValue("side").value_or("0"));
      return fake::Reply::text(200, side > 0 ? pngBytes(side, side) : pngBytes(8, 6), "image/png");
    });
  }
  // The run token keeps apart the disk copies of test programs that got the same port.
  std::string url(const std::string& name) const { return p.origin() + "/img/" + name + "?run=" + run; }
  std::string url(const std::string& name, int side) const { return url(name) + "&side=" + std::to_string(side); }
  fake::FakePlatform p;
  std::string run = [] {
    gchar* u = g_uuid_string_random();
    std::string s = u;
    g_free(u);
    return s;
  }();
  std::map<std::string, int> hits;
};

// The disk cache in a folder of its own and an empty memory, the bounds restored after.
struct PrivateCache {
  PrivateCache() {
    net_image::useCacheDir(dir.path());
    net_image::clearMemory();
  }
  ~PrivateCache() {
    net_image::useCacheDir("");
    net_image::setBounds(saved);
  }
  // Finished files (GLib writes a file under a temporary name with a dot first).
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().find('.') == std::string::npos) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Waits for a file not in `before`: a disk copy is written after its load completes.
  fs::path waitForNewFile(const std::vector<fs::path>& before) const {
    fs::path found;
    test_loop::runUntil([&] {
      for (const auto& f : files())
        if (std::find(before.begin(), before.end(), f) == before.end()) found = f;
      return !found.empty();
    });
    return found;
  }
  TempDir dir;
  net_image::Bounds saved = net_image::bounds();
};

TEST(KitNetImage, ConcurrentRequestsShareOneDownloadAndTheDiskCopyIsReadOffTheLoop) {
  PrivateCache cache;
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
  const fs::path copy = cache.waitForNewFile({});
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Out of memory, the disk copy answers without the network, read and decoded while
  // the loop runs: the loads are pending when the calls return, and share one read.
  net_image::clearMemory();
  EXPECT_FALSE(net_image::peek(src.cacheKey));
  Task<KvPixbuf> first = net_image::load(src);
  Task<KvPixbuf> second = net_image::load(src);
  EXPECT_FALSE(first.done());
  EXPECT_FALSE(second.done());
  EXPECT_FALSE(net_image::peek(src.cacheKey));
  KvPixbuf again = test_loop::await(std::move(first));
  ASSERT_TRUE(again);
  EXPECT_EQ(gdk_pixbuf_get_height(again.get()), 6);
  EXPECT_EQ(test_loop::await(std::move(second)).get(), again.get());
  EXPECT_EQ(net_image::peek(src.cacheKey).get(), again.get());
  EXPECT_EQ(s.hits["shop"], 1);
  EXPECT_EQ(net_image::downloadsStarted() - before, 1);

  // A caller's key names the picture, whatever the URL.
  const auto keyed = net_image::kvNetImageKeyed(s.url("shop") + "&sig=2", src.cacheKey);
  EXPECT_TRUE(test_loop::await(net_image::load(keyed)));
  EXPECT_EQ(s.hits["shop"], 1);

  // A damaged disk copy is no picture: it is fetched again.
  net_image::clearMemory();
  g_file_set_contents(copy.c_str(), "\x89PNG\r\n\x1a\ntruncated", -1, nullptr);
  KvPixbuf fetched = test_loop::await(net_image::load(src));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(gdk_pixbuf_get_width(fetched.get()), 8);
  EXPECT_EQ(s.hits["shop"], 2);
}

TEST(KitNetImage, MemoryIsBoundByDecodedBytesLeastRecentlyUsedOut) {
  PrivateCache cache;
  ImageServer s;
  auto loadNamed = [&](const std::string& name, int side = 0) {
    return test_loop::await(net_image::load(net_image::kvNetImage(side ? s.url(name, side) : s.url(name))));
  };
  auto held = [&](const std::string& name) { return bool(net_image::peek(s.url(name))); };
  KvPixbuf p0 = loadNamed("p0");
  ASSERT_TRUE(p0);
  const size_t one = net_image::memoryBytes();
  EXPECT_EQ(one, size_t(gdk_pixbuf_get_rowstride(p0.get()) * gdk_pixbuf_get_height(p0.get())));
  net_image::setBounds({one * 5 + one / 2, cache.saved.diskBytes});

  for (int i = 1; i < 12; ++i) {
    ASSERT_TRUE(loadNamed("p" + std::to_string(i)));
    EXPECT_LE(net_image::memoryBytes(), one * 5 + one / 2);
  }
  EXPECT_EQ(net_image::memoryBytes(), one * 5);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(held("p" + std::to_string(i)), i >= 7) << i;

  // Looking at a picture keeps it: the next one pushes out the least recently used.
  ASSERT_TRUE(net_image::peek(s.url("p7")));
  ASSERT_TRUE(loadNamed("p12"));
  EXPECT_TRUE(held("p7"));
  EXPECT_FALSE(held("p8"));

  // A picture over the whole bound is handed out but not kept, and pushes nothing out.
  KvPixbuf big = loadNamed("big", 40);
  ASSERT_TRUE(big);
  EXPECT_EQ(gdk_pixbuf_get_width(big.get()), 40);
  EXPECT_FALSE(held("big"));
  EXPECT_EQ(net_image::memoryBytes(), one * 5);

  // A smaller bound applies at once, to the least recently used.
  net_image::setBounds({one * 2, cache.saved.diskBytes});
  EXPECT_EQ(net_image::memoryBytes(), one * 2);
  EXPECT_TRUE(held("p12"));
  EXPECT_TRUE(held("p7"));
  EXPECT_FALSE(held("p11"));
}

TEST(KitNetImage, DiskIsTrimmedAfterWritesLeastRecentlyUsedFirst) {
  PrivateCache cache;
  ImageServer s;
  auto loadNamed = [&](const std::string& name) {
    return test_loop::await(net_image::load(net_image::kvNetImage(s.url(name))));
  };
  // Older files of 100 bytes, an hour apart, there before the cache counts the folder;
  // "now" is the file system's, which stamps the cache's own writes and touches.
  std::vector<fs::path> old;
  ASSERT_TRUE(g_file_set_contents((cache.dir.path() + "/old0").c_str(), "", 0, nullptr));
  const auto now = fs::last_write_time(cache.dir.path() + "/old0");
  for (int i = 0; i < 8; ++i) {
    old.push_back(cache.dir.path() + "/old" + std::to_string(i));
    ASSERT_TRUE(g_file_set_contents(old.back().c_str(), std::string(100, 'x').c_str(), 100, nullptr));
    fs::last_write_time(old.back(), now - std::chrono::hours(10 - i));
  }
  ASSERT_TRUE(loadNamed("kept"));
  const fs::path kept = cache.waitForNewFile(old);
  ASSERT_FALSE(kept.empty());
  const uint64_t picture = fs::file_size(kept);
  // The first write counted the folder, under the default bound.
  EXPECT_EQ(test_loop::await(net_image::trimDisk()), 800 + picture);

  // The picture, made the oldest file, is read from disk again: that counts as a use.
  fs::last_write_time(kept, now - std::chrono::hours(20));
  net_image::clearMemory();
  ASSERT_TRUE(loadNamed("kept"));
  EXPECT_EQ(s.hits["kept"], 1);
  ASSERT_TRUE(test_loop::runUntil([&] { return fs::last_write_time(kept) > now - std::chrono::hours(1); }));

  // Room for the folder and three more pictures: the fourth write trims it.
  const uint64_t cap = 800 + picture * 4;
  net_image::setBounds({cache.saved.memoryBytes, cap});
  std::vector<fs::path> fresh;
  for (int i = 0; i < 4; ++i) {
    const auto before = cache.files();
    ASSERT_TRUE(loadNamed("fresh" + std::to_string(i)));
    fresh.push_back(cache.waitForNewFile(before));
  }
  ASSERT_TRUE(test_loop::runUntil([&] { return !fs::exists(old[0]); }));
  // Another trim waits for the one running and finds the folder under its bound.
  const uint64_t left = test_loop::await(net_image::trimDisk());

  uint64_t total = 0;
  for (const auto& f : cache.files()) total += fs::file_size(f);
  EXPECT_EQ(left, total);
  EXPECT_LE(total, cap);
  EXPECT_TRUE(fs::exists(kept));
  for (const auto& f : fresh) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(old[7]));
  // Oldest first: what is left of the old files is their newest end.
  for (size_t i = 1; i < old.size(); ++i) EXPECT_TRUE(!fs::exists(old[i - 1]) || fs::exists(old[i])) << i;
}

TEST(KitNetImage, BrokenMissingAndUnfetchablePicturesGiveNothing) {
  ImageServer s;
  for (const std::string& url : {s.url("broken"), s.url("missing"), std::string("file:///etc/passwd"),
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

// Whether the two `side`-wide squares drawn side by side in `row` are alike, pixel for pixel.
bool halvesAlike(Gtk::Widget& row, int side, const std::string& shot) {
  auto pb = kit_support::render(row, 2 * side, shot, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (kit_support::pixel(pb, x, y) != kit_support::pixel(pb, x + side, y)) return false;
  return true;
}

Gtk::Box& sideBySide(Gtk::Widget& a, Gtk::Widget& b) {
  auto* row = Gtk::make_managed<Gtk::Box>();
  row->pack_start(a, false, false);
  row->pack_start(b, false, false);
  return *row;
}

// A picture turned in place to another source and name draws what a new one would: the
// placeholder of the new name (an initial of the same tone too), a cached picture at once,
// and never the picture of a load that was still under way for the old source.
TEST(KitNetImage, APictureTurnedInPlaceDrawsTheNewSourceAndName) {
  kit_support::theme(false);
  ImageServer s;
  PrivateCache cache;
  const std::string was = "张记";
  std::string same;  // another initial on the same tone
  for (const char* n : {"李", "王", "赵", "钱", "孙", "周", "吴", "郑", "冯", "陈"})
    if (brand::kvToneIndex(n) == brand::kvToneIndex(was)) same = n;
  ASSERT_FALSE(same.empty());
  auto* turned = Gtk::make_managed<KvImage>("", was, 40);
  Gtk::Box& row = sideBySide(*turned, *Gtk::make_managed<KvImage>("", same, 40));
  ASSERT_FALSE(halvesAlike(row, 40, "kit-picture-turned-before"));
  turned->setSource("", same);
  EXPECT_TRUE(halvesAlike(row, 40, "kit-picture-turned"));

  // A load under way is dropped when the picture turns to another source.
  const std::string slow = s.url("slow");
  turned->setSource(slow, was);
  EXPECT_TRUE(turned->loading());
  turned->setSource("", same);
  EXPECT_FALSE(turned->loading());
  test_loop::runUntil([&] { return net_image::peek(slow) != nullptr; });
  while (g_main_context_iteration(nullptr, false)) {
  }
  EXPECT_FALSE(turned->loaded());
  EXPECT_TRUE(halvesAlike(row, 40, "kit-picture-turned-after-load"));

  // A picture in memory shows at once; one that is not loads, and shows when it comes.
  turned->setSource(slow, was);
  EXPECT_TRUE(turned->loaded() && !turned->loading());
  turned->setSource(s.url("other"), was);
  EXPECT_FALSE(turned->loaded());
  test_loop::runUntil([&] { return turned->loaded(); });
  EXPECT_EQ(kit_support::pixel(kit_support::render(row, 80, "kit-picture-turned-loaded", 40), 20, 20), 0x3366CCu);
}

// Placeholders are kept by what they show: a square picture and a round avatar of one name
// and size draw their own shapes, in either order.
TEST(KitNetImage, APlaceholderIsSharedOnlyByPicturesThatLookAlike) {
  kit_support::theme(false);
  auto* square = Gtk::make_managed<KvImage>("", "张记", 40);
  auto* round = Gtk::make_managed<chat::ChatAvatar>("张记", "", 40, false);
  EXPECT_FALSE(halvesAlike(sideBySide(*square, *round), 40, "kit-placeholder-shapes"));
  auto* round2 = Gtk::make_managed<chat::ChatAvatar>("张记", "", 40, false);
  auto* square2 = Gtk::make_managed<KvImage>("", "张记", 40);
  EXPECT_FALSE(halvesAlike(sideBySide(*round2, *square2), 40, "kit-placeholder-shapes-swapped"));
  EXPECT_TRUE(halvesAlike(sideBySide(*Gtk::make_managed<KvImage>("", "张记", 40), *Gtk::make_managed<KvImage>("", "张记", 40)), 40,
                          "kit-placeholder-same"));
}

// A chat avatar turned to another chat keeps its picture widget; between the Saved chat's
// bookmark and a picture its face is built anew, under the online dot it keeps.
TEST(KitNetImage, AChatAvatarTurnsToAnotherChatInPlace) {
  kit_support::theme(false);
  auto* turned = Gtk::make_managed<chat::ChatAvatar>("张记", "/img/a.png", 40, true);
  Gtk::Box& row = sideBySide(*turned, *Gtk::make_managed<chat::ChatAvatar>("王", "", 40, true));
  auto pictures = [&] { return kit_support::widgetsIn<KvPicture>(*turned); };
  ASSERT_EQ(pictures().size(), 1u);
  KvPicture* picture = pictures().front();
  turned->show("李", "/img/b.png");
  EXPECT_EQ(turned->url(), avatar::photoUrl("/img/b.png"));
  EXPECT_EQ(pictures(), std::vector<KvPicture*>{picture});
  EXPECT_EQ(picture->url(), turned->url());
  turned->show("收藏夹", "/img/b.png", true);
  EXPECT_EQ(turned->url(), "");
  EXPECT_TRUE(pictures().empty());
  turned->show("王", "");
  EXPECT_EQ(pictures().size(), 1u);
  EXPECT_TRUE(halvesAlike(row, 40, "kit-avatar-turned"));
}

}  // namespace
