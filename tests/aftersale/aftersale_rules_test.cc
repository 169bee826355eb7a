// What the cancellation, refund and after-sale flows show and send, and the photo
// conversion, without a window.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "app/orders/aftersale_rules.h"
#include "shared/service/evidence_photo.h"
#include "shared/client/api_errors.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace {

using aftersale_rules::Json;
namespace r = aftersale_rules;

// Feeds billOf one line per kind of party, plus one deliberately odd line: a numeric name is shown
// as the text 7, an unknown party keeps its raw word instead of a label, and a null reason becomes
// an empty string.
TEST(CancelBill, LinesPartiesAndColours) {
  const Json quote = Json::parse(R"({"stage":"ready","stage_label":"商家已出餐","food_to":"餐归商家处理",
    "refund_cents":1,"appeal_hint":"可以申诉。","lines":[
      {"name":"餐费","cents":2800,"to":"merchant","why":"已做好"},
      {"name":"配送费","cents":5,"to":"customer","why":"没取餐"},
      {"name":"路费","cents":300,"to":"rider","why":"跑了"},
      {"name":"服务费","cents":12.5,"to":"platform","why":"系统"},
      {"name":7,"cents":100,"to":"charity","why":null}]})");
  const r::Bill b = r::billOf(quote);
  EXPECT_EQ(b.stage, "当前:商家已出餐");
  struct Row {
    const char *name, *amount, *why;
    bool green;
  };
  // The service fee pins the rounding: 12.5 cents is 0.125 yuan, a tie that must go up to ¥0.13.
  // Since 0.125 is exact in binary, plain two-decimal printf formatting would typically give 0.12.
  const Row want[] = {{"餐费", "¥28.00 · 归商家", "已做好", false},
                      {"配送费", "¥0.05 · 退回你", "没取餐", true},
                      {"路费", "¥3.00 · 归骑手", "跑了", false},
                      {"服务费", "¥0.13 · 平台", "系统", false},
                      {"7", "¥1.00 · charity", "", false}};
  // This has to stop the test on a mismatch, because the loop below indexes `want` by the bill's
  // own line count.
  ASSERT_EQ(b.lines.size(), std::size(want));
  for (size_t i = 0; i < b.lines.size(); ++i) {
    EXPECT_EQ(b.lines[i].name, want[i].name) << i;
    EXPECT_EQ(b.lines[i].amount, want[i].amount) << i;
    EXPECT_EQ(b.lines[i].why, want[i].why) << i;
    EXPECT_EQ(b.lines[i].toCustomer, want[i].green) << i;
  }
  EXPECT_EQ(b.foodTo, "餐归商家处理");
  EXPECT_EQ(b.refund, "¥0.01");
  EXPECT_TRUE(b.refundGreen);  // a single cent is already money back
  // The hint is the quote's own appeal_hint with a fixed closing sentence appended directly, with
  // no separator added between them.
  EXPECT_EQ(b.hint, "可以申诉。完整口径公开在Corvane透明中心,任何人都能查。");
}

TEST(CancelBill, BareQuote) {
  // Every missing key must fall back without throwing: the stage keeps its bare prefix, the amount
  // reads as zero, and the hint shrinks to the fixed sentence alone.
  const r::Bill b = r::billOf(Json::parse(R"({"stage":"ready"})"));
  EXPECT_EQ(b.stage, "当前:");
  EXPECT_TRUE(b.lines.empty());
  EXPECT_EQ(b.foodTo, "");
  EXPECT_EQ(b.refund, "¥0.00");
  EXPECT_FALSE(b.refundGreen);
  EXPECT_EQ(b.hint, "完整口径公开在Corvane透明中心,任何人都能查。");
  // Green needs a refund strictly above zero, so an explicit 0 and a negative amount stay
  // uncoloured just like an absent one.
  EXPECT_FALSE(r::billOf(Json::parse(R"({"refund_cents":0})")).refundGreen);
  EXPECT_FALSE(r::billOf(Json::parse(R"({"refund_cents":-20})")).refundGreen);
}

TEST(CancelBill, WhatConfirmingSends) {
  struct Case {
    const char* quote;
    std::optional<std::pair<std::string, int64_t>> sent;
  };
  // A split is sent only when stage is a string and refund_cents is a number; a wrong type counts
  // as missing, and a non-object gives nullopt instead of throwing. A refund of 0 is still valid
  // terms. Fractions are cut, not rounded: 299.9 sends 299, unlike the displayed bill amounts,
  // where 12.5 cents rounds up.
  const Case cases[] = {
      {R"({"stage":"ready","refund_cents":300})", std::pair<std::string, int64_t>{"ready", 300}},
      {R"({"stage":"ready","refund_cents":0})", std::pair<std::string, int64_t>{"ready", 0}},
      {R"({"stage":"ready","refund_cents":299.9})", std::pair<std::string, int64_t>{"ready", 299}},
      {R"({"refund_cents":300})", std::nullopt},
      {R"({"stage":null,"refund_cents":300})", std::nullopt},
      {R"({"stage":3,"refund_cents":300})", std::nullopt},
      {R"({"stage":"ready"})", std::nullopt},
      {R"({"stage":"ready","refund_cents":"300"})", std::nullopt},
      {R"([1,2])", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto split = r::agreedSplit(Json::parse(c.quote));
    // Asserting that both sides agree on presence makes the dereference of `c.sent` below valid
    // whenever `split` holds a value.
    ASSERT_EQ(split.has_value(), c.sent.has_value()) << c.quote;
    if (split) {
      EXPECT_EQ(split->stage, c.sent->first) << c.quote;
      EXPECT_EQ(split->refundCents, c.sent->second) << c.quote;
    }
  }
}

TEST(SelfRefund, OnlyJsonTrueAndTicketTexts) {
  struct Case {
    const char* reply;
    bool eligible;
    const char* ticket;
  };
  // Eligibility is a strict type check: the string "true" and the number 1 are both refused, which
  // keeps a loosely typed reply from starting a refund. Both helpers must also accept an empty
  // object and a bare null, giving false and an empty ticket text.
  const Case cases[] = {
      {R"({"eligible":true,"reason":"商家还没做"})", true, ""},
      {R"({"eligible":"true","ticket_context":"订单 D1 申请退款"})", false, "订单 D1 申请退款"},
      {R"({"eligible":1})", false, ""},
      {R"({"eligible":false})", false, ""},
      {R"({})", false, ""},
      {"null", false, ""},
  };
  for (const auto& c : cases) {
    const Json reply = Json::parse(c.reply);
    EXPECT_EQ(r::selfRefundEligible(reply), c.eligible) << c.reply;
    EXPECT_EQ(r::ticketContext(reply), c.ticket) << c.reply;
  }
  EXPECT_EQ(r::selfRefundQuestion(Json::parse(R"({"reason":"商家还没做"})")), "商家还没做,将全额退回原路。确认退款?");
  EXPECT_EQ(r::appealTicket("D20250007"), "售后申诉,订单号 D20250007:");
}

TEST(AfterSaleForm, Refusals) {
  struct Case {
    const char* text;
    size_t photos;
    const char* refusal;  // "" accepted
  };
  // Length is counted in characters after trimming, not in bytes: 洒了汤 is nine UTF-8 bytes but
  // three characters, so it is refused. Trimming covers the ideographic space U+3000 and newlines
  // too. The text is checked before the photos, so an empty form reports the text first, and four
  // characters with one photo is the smallest form accepted.
  const Case cases[] = {
      {"  洒了汤  ", 3, "请描述遇到的问题(至少 4 个字)"},  // three characters with blanks
      {"\u3000洒了汤\n", 1, "请描述遇到的问题(至少 4 个字)"},
      {"", 0, "请描述遇到的问题(至少 4 个字)"},
      {"汤洒了一半", 0, "请至少上传 1 张照片举证"},
      {" 少送米饭 ", 1, ""},
      {"abcd", 3, ""},
  };
  for (const auto& c : cases) {
    const auto refusal = r::afterSaleRefusal(c.text, c.photos);
    EXPECT_EQ(refusal.value_or(""), c.refusal) << c.text;
  }
}

TEST(AfterSaleCase, CardPerStatus) {
  struct Case {
    const char* status;
    const char* title;
    const char* icon;
    r::Tone tone;
    bool appeal;
  };
  // A status without its own case, here "closed", shows its raw word in the title and borrows the
  // icon and tone of the pending card. The appeal is offered for "rejected" alone.
  const Case cases[] = {
      {"pending", "售后:商家处理中", "hourglass_empty", r::Tone::primary, false},
      {"accepted", "售后:已退款", "check_circle", r::Tone::green, false},
      {"rejected", "售后:商家已回复", "info", r::Tone::primary, true},
      {"closed", "售后:closed", "hourglass_empty", r::Tone::primary, false},
  };
  for (const auto& c : cases) {
    models::AfterSale a;
    a.status = c.status;
    const auto look = r::caseLook(a);
    EXPECT_EQ(look.title, c.title);
    EXPECT_EQ(look.icon, c.icon) << c.status;
    EXPECT_EQ(look.tone, c.tone) << c.status;
    EXPECT_EQ(look.appeal, c.appeal) << c.status;
  }
}

TEST(RefundCard, LinesAndStatuses) {
  struct Case {
    int64_t cents;
    const char *reason, *createdAt, *status;
    const char *line, *statusText;
    r::Tone tone;
  };
  // The time needs the first sixteen characters of createdAt, up to the minutes. The third row is
  // one character short, so the whole bracketed part is left out rather than shown cut off. An
  // unrecognised status reads like "requested": amber, with the bank still processing.
  const Case cases[] = {
      {500, "少送", "2026-03-05T18:07:09Z", "success", "¥5.00 · 少送(03-05 18:07 受理)", "已原路退回你的支付账户", r::Tone::green},
      {300, "超时", "2026-03-05T18:07", "failed", "¥3.00 · 超时(03-05 18:07 受理)", "退款遇到问题,平台已介入处理", r::Tone::red},
      {100, "补偿", "2026-03-05T18:0", "requested", "¥1.00 · 补偿", "银行处理中,一般 1-3 个工作日到账", r::Tone::amber},
      {100, "", "", "whatever", "¥1.00 · ", "银行处理中,一般 1-3 个工作日到账", r::Tone::amber},
  };
  for (const auto& c : cases) {
    models::RefundRecord rec;
    rec.amountCents = c.cents;
    rec.reason = c.reason;
    rec.createdAt = c.createdAt;
    rec.status = c.status;
    EXPECT_EQ(r::refundLine(rec), c.line);
    EXPECT_EQ(r::refundStatusOf(rec).text, c.statusText);
    EXPECT_EQ(r::refundStatusOf(rec).tone, c.tone) << c.status;
  }
  models::Order o;
  o.refundNote = "商家同意退还打包费";
  EXPECT_EQ(r::refundNoteLine(o), "商家同意退还打包费,退款原路返回");
}

// ---------------------------------------------------------------- photos

evidence_photo::Bytes encode(int w, int h, bool alpha, const char* type) {
  GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h);
  // The transparent fill also has zero in its colour channels, so a conversion that merely dropped
  // the alpha would produce black; the transparency checks rely on that.
  gdk_pixbuf_fill(pix, alpha ? 0x00000000 : 0x3366ccff);  // fully transparent, or blue
  gchar* buf = nullptr;
  gsize n = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pix, &buf, &n, type, nullptr, nullptr));
  // The encoder hands over a buffer it allocated, so the bytes are copied out before g_free
  // releases it.
  evidence_photo::Bytes out(reinterpret_cast<uint8_t*>(buf), reinterpret_cast<uint8_t*>(buf) + n);
  g_free(buf);
  g_object_unref(pix);
  return out;
}

// Returns a reference the caller owns and must release with g_object_unref.
GdkPixbuf* decode(const evidence_photo::Bytes& b) {
  GdkPixbufLoader* l = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);  // it must be a JPEG
  EXPECT_TRUE(gdk_pixbuf_loader_write(l, b.data(), b.size(), nullptr));
  // Closing tells the loader that the data is complete, so it has to come before the pixbuf is
  // fetched; a truncated image would be reported here.
  EXPECT_TRUE(gdk_pixbuf_loader_close(l, nullptr));
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(l);
  // The loader owns the pixbuf it returns, so a reference of our own must be taken before the
  // loader is released.
  g_object_ref(p);
  g_object_unref(l);
  return p;
}

TEST(EvidencePhoto, ScalesDownToTheWidthOnly) {
  struct Case {
    int w, h, maxWidth, wantW, wantH;
  };
  // Only width is limited: 3000 × 4000 at 640 stays 853 high, above the limit. Heights round to
  // nearest: 3 × 1280 / 1281 is about 2.998 and gives 3, where truncation would give 2, while 4000
  // × 640 / 3000 is 853.3 and gives 853. An 800-wide image is not enlarged.
  const Case cases[] = {{4000, 3000, 1280, 1280, 960}, {800, 600, 1280, 800, 600}, {1281, 3, 1280, 1280, 3},
                        {3000, 4000, 640, 640, 853}};
  for (const auto& c : cases) {
    const auto jpeg = evidence_photo::toJpeg(encode(c.w, c.h, false, "png"), c.maxWidth, 85);
    GdkPixbuf* p = decode(jpeg.bytes);
    EXPECT_EQ(gdk_pixbuf_get_width(p), c.wantW) << c.w;
    EXPECT_EQ(gdk_pixbuf_get_height(p), c.wantH) << c.w;
    EXPECT_EQ(jpeg.width, c.wantW);
    g_object_unref(p);
  }
}

TEST(EvidencePhoto, QualityAndTransparency) {
  const auto png = encode(400, 300, false, "png");
  // Both calls encode the same pixels at the same size, so the byte count alone shows that the
  // quality argument reaches the encoder.
  EXPECT_LT(evidence_photo::toJpeg(png, 1280, 20).bytes.size(), evidence_photo::toJpeg(png, 1280, 95).bytes.size());
  // What was see-through comes out white, not black.
  GdkPixbuf* p = decode(evidence_photo::toJpeg(encode(40, 30, true, "png"), 1280, 85).bytes);
  const guchar* px = gdk_pixbuf_get_pixels(p);
  // JPEG is lossy, so near-white is accepted instead of an exact 255.
  EXPECT_GT(px[0], 240);
  EXPECT_GT(px[1], 240);
  EXPECT_GT(px[2], 240);
  g_object_unref(p);
}

// Covers no bytes, bytes of no image format, and a PNG-like start with nothing valid behind it.
// Each must raise ApiException with status 0; another exception type would escape the catch and
// fail the test.
TEST(EvidencePhoto, OddInputIsAClearError) {
  for (const evidence_photo::Bytes& bad : {evidence_photo::Bytes{}, evidence_photo::Bytes{'n', 'o', 't'},
                                           evidence_photo::Bytes{0x89, 'P', 'N', 'G', 0, 0, 0}}) {
    try {
      evidence_photo::toJpeg(bad);
      ADD_FAILURE() << "accepted " << bad.size() << " bytes";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.status, 0);
      EXPECT_EQ(e.message, "这张图片读不了,换一张试试");
    }
  }
  struct Name {
    const char *path, *name;
  };
  // The directory is dropped and just the last extension is replaced, so x.tar.gz keeps its .tar.
  // A name that is nothing but an extension has no stem left and becomes "photo".
  for (const Name& n : {Name{"/home/a/IMG_1.PNG", "IMG_1.jpg"}, Name{"/tmp/x.tar.gz", "x.tar.jpg"},
                        Name{"/tmp/noext", "noext.jpg"}, Name{"/tmp/.hidden", "photo.jpg"}})
    EXPECT_EQ(evidence_photo::jpegName(n.path), n.name);
}

std::string writeFile(const TempDir& dir, const std::string& name, const evidence_photo::Bytes& bytes) {
  const std::string path = dir.file(name);
  // The explicit length matters: image bytes contain zeros, which would end the data early if it
  // were treated as a C string.
  EXPECT_TRUE(g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()), gssize(bytes.size()),
                                  nullptr));
  return path;
}

// The file form converts on a worker thread: sizes, white for transparency, and its
// failures come back to the awaiting coroutine as the same ApiException.
TEST(EvidencePhoto, FilesConvertOffTheLoop) {
  TempDir dir;
  const auto big = test_loop::await(evidence_photo::readJpeg(writeFile(dir, "a.png", encode(3000, 4000, false, "png")), 640));
  EXPECT_EQ(big.width, 640);
  EXPECT_EQ(big.height, 853);
  // Width and quality are left to their defaults here, which at 40 pixels wide does not affect the
  // colour being checked.
  const auto clear = test_loop::await(evidence_photo::readJpeg(writeFile(dir, "b.png", encode(40, 30, true, "png"))));
  GdkPixbuf* p = decode(clear.bytes);
  EXPECT_GT(gdk_pixbuf_get_pixels(p)[0], 240);
  g_object_unref(p);

  // A camera's sideways photo (EXIF orientation 6) comes out upright: 40 × 20 becomes 20 × 40.
  evidence_photo::Bytes sideways = encode(40, 20, false, "jpeg");
  const evidence_photo::Bytes exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0,
                                      1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  // The segment goes in right after the two-byte start-of-image marker, which must remain first
  // for the file to still be a JPEG.
  sideways.insert(sideways.begin() + 2, exif.begin(), exif.end());
  const auto upright = test_loop::await(evidence_photo::readJpeg(writeFile(dir, "side.jpg", sideways)));
  EXPECT_EQ(upright.width, 20);
  EXPECT_EQ(upright.height, 40);

  const std::string text = writeFile(dir, "notes.txt", {'h', 'e', 'l', 'l', 'o'});
  // The two failures have different texts: a file that was read but is no image asks for another
  // photo, while a file that cannot be read reports the reading itself.
  for (const auto& [path, message] : {std::pair{text, "这张图片读不了,换一张试试"}, {dir.file("missing.jpg"), "读取图片失败"}}) {
    try {
      test_loop::await(evidence_photo::readJpeg(path));
      ADD_FAILURE() << "accepted " << path;
    } catch (const ApiException& e) {
      EXPECT_EQ(e.status, 0);
      EXPECT_EQ(e.message, message);
    }
  }
}

// A 4000 × 3000 photo converts while the main loop goes on: the task has not finished
// when it hands control back, and idle work runs many times before it does.
TEST(EvidencePhoto, TheLoopKeepsTurningWhileAPhotoConverts) {
  TempDir dir;
  const std::string path = writeFile(dir, "camera.jpg", encode(4000, 3000, false, "jpeg"));
  bool done = false;
  int ticks = 0, ticksBeforeDone = -1;
  // A coroutine lambda reaches its captures through the lambda object, so `convert` and the locals
  // it refers to must outlive `running`.
  auto convert = [&]() -> Task<void> {
    Task<evidence_photo::Jpeg> reading = evidence_photo::readJpeg(path, 1600, 85);
    const auto jpeg = co_await reading;
    EXPECT_EQ(jpeg.width, 1600);
    // Copied as soon as the coroutine resumes, before the loop can turn again, so it counts just
    // the idle runs that happened during the conversion.
    ticksBeforeDone = ticks;
    done = true;
  };
  // The conversion has to start from this call alone, because `running` is not awaited until after
  // `done` has been seen.
  Task<void> running = convert();
  EXPECT_FALSE(done);
  const guint idle = g_idle_add(
      [](gpointer n) -> gboolean {
        ++*static_cast<int*>(n);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  EXPECT_TRUE(test_loop::runUntil([&] { return done; }));
  // The idle source holds a pointer to the local `ticks` and keeps repeating, so it must be
  // removed before the test returns. The check above is an EXPECT, so a timeout still reaches this
  // line.
  g_source_remove(idle);
  test_loop::await(std::move(running));
  // A conversion that blocked the main loop would leave the count at 0, and one that never
  // finished would leave it at -1.
  EXPECT_GT(ticksBeforeDone, 2);
}

}  // namespace
