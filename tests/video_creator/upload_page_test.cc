// The upload page in a real window against the fake platform: the first screen with the
// file dialog, the form in each status, the shop picker, the date and time dialogs and
// the leave dialog; each main screen leaves a screenshot.
#include <gtest/gtest.h>
#include <kvembed/channel.h>

#include "app/video/creator/upload_page.h"
#include "area_shops.h"
#include "area_video.h"
#include "area_video_creator.h"
#include "runtime/channel.h"
#include "runtime/lifecycle.h"
#include "runtime/prefs.h"
#include "shared/kit/date_time_dialog.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/service/evidence_photo.h"
#include "shared/start/permission_helper.h"
#include "support/page_context.h"
#include "support/page_test.h"
#include "support/pointer.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "uploads_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using upload_page::VideoUploadPage;

class UploadScreens : public UploadsOf<PageWindowTest> {
 protected:
  UploadScreens() {
    lifecycle::state().set(lifecycle::State::resumed);
    fp.model<area_video_creator::Model>().processing = 50ms;
    prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::photos), true);
    channel::setMessenger(&plugins);
    plugins.setMethodHandler(evidence_photo::kFileSelectorChannel,
                             [this](const std::string& method, const kvembed::json& args, kvembed::MethodResult r) {
                               pickerCalls.push_back(method + " " + args.dump());
                               if (onPick) onPick();
                               if (pickerBusy) r.error("busy", "busy");
                               else r.success(picked);
                             });
  }
  ~UploadScreens() override {
    win.host.closeTop();
    win.nav.popUntilFirst();
    test_window::settle();
    channel::setMessenger(nullptr);
  }

  // The page for `vid` (none: a new upload), after its first load.
  VideoUploadPage& openUpload(std::optional<std::string> vid = std::nullopt) {
    Returns<bool> result;
    auto* page = page_kit::make<VideoUploadPage>(pages.ctx, vid, result);
    detach(pages.ctx.navigator().push(page, result));
    if (vid) {
      EXPECT_TRUE(until([&] { return page->state().video().has_value(); }));
    }
    test_window::settle();
    return *page;
  }
  std::string upload(const std::string& status, std::vector<int64_t> parts = {60000, 45000}, json pending = nullptr) {
    const std::string vid = area_video::addVideo(fp, me.id, "周末去海边", parts);
    auto& v = fp.model<area_video::Model>().videos.at(vid);
    v.status = status;
    v.tags = {"旅行", "海边"};
    v.description = "一个人的周末,去看了日落。";
    fp.model<area_video_creator::Model>().uploads[vid].pending = std::move(pending);
    return vid;
  }
  // Focuses the field by a press on it, then types into it as a keyboard does (after
  // taking what it held when `replace`).
  void typeInto(Gtk::Widget& field, const std::string& text, bool replace = false) {
    // Once nothing covers it (a toast, a dialog fading out).
    ASSERT_TRUE(until([&] { return pointer::reveal(field) && pointer::whyNot(field).empty(); })) << pointer::whyNot(field);
    ASSERT_TRUE(pointer::press(field));
    ASSERT_TRUE(until([&] { return pointer::focus(win.win) == &field; }));
    if (replace) {
      key(GDK_KEY_a, GDK_CONTROL_MASK);
      key(GDK_KEY_Delete);
    }
    type(text);
    test_window::settle();
  }
  std::string toast() const { return win.host.currentSnackbarText().value_or(""); }
  // The picture's inner half, drawn on its own, is one colour: the raised one.
  static bool onlyRaised(KvPicture& pic) {
    const int w = pic.get_allocated_width(), h = pic.get_allocated_height();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w, h);
    gtk_widget_draw(GTK_WIDGET(pic.gobj()), Cairo::Context::create(surface)->cobj());
    surface->flush();
    const KvColor raised = kv_style::paletteOf(pic).raised;
    const uint32_t want = (uint32_t(raised.r) << 16) | (uint32_t(raised.g) << 8) | raised.b;
    for (int y = h / 4; y < h * 3 / 4; ++y)
      for (int x = w / 4; x < w * 3 / 4; ++x) {
        const uint32_t got = reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride())[x] & 0xFFFFFF;
        if (got != want) {
          ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " not " << want;
          return false;
        }
      }
    return true;
  }

  kvembed::Messenger plugins;
  std::vector<std::string> pickerCalls;
  std::function<void()> onPick;
  std::string picked;
  bool pickerBusy = false;
};

TEST_F(UploadScreens, FirstScreenMakesADraftAndShowsItsUpload) {
  auto& page = openUpload();
  EXPECT_TRUE(shows("选一个视频开始投稿"));
  EXPECT_TRUE(shows("·  每人每天最多投 10 个稿件"));
  EXPECT_TRUE(shows("投稿"));
  shot("upload_first_screen");

  pickerBusy = true;
  ASSERT_TRUE(press("选择视频"));
  ASSERT_TRUE(until([&] { return toast() == "没能打开相册:已经开着一个选择窗口"; }));
  pickerBusy = false;

  fp.fault("POST", "/media/v1/upload", fake::Fault::lateHead(1500ms).times(1));
  picked = file("海边日落.mp4", 4096).path;
  ASSERT_TRUE(press("选择视频"));
  ASSERT_TRUE(until([&] { return page.state().video().has_value(); }));
  EXPECT_NE(pickerCalls.back().find("video/*"), std::string::npos);
  test_window::settle();
  EXPECT_EQ(page.titleField().get_text(), "海边日落");
  EXPECT_TRUE(shows("编辑投稿"));
  EXPECT_TRUE(shows("海边日落.mp4"));
  EXPECT_TRUE(shows("等上传完…"));
  EXPECT_TRUE(shows("0 / 10") || shows("1 / 10"));
  shot("upload_draft_uploading");
  // The part attaches and shows; its upload row goes.
  ASSERT_TRUE(until([&] { return page.state().form().parts.size() == 1 && uploads.of(*page.state().vid()).empty(); }));
  test_window::settle();
  EXPECT_TRUE(shows("P1"));
  EXPECT_FALSE(shows("海边日落.mp4"));
  EXPECT_TRUE(shows("提交审核"));
}

// A video is asked of the picker at once: the photos rationale is no step of it.
TEST_F(UploadScreens, ChoosingAVideoAsksThePickerWithoutThePhotosRationale) {
  prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::photos), false);
  openUpload();
  ASSERT_TRUE(press("选择视频"));
  ASSERT_TRUE(until([&] { return !pickerCalls.empty(); }));
  EXPECT_EQ(pickerCalls[0].rfind("openFile ", 0), 0u);
  EXPECT_NE(pickerCalls[0].find("video/*"), std::string::npos);
  EXPECT_FALSE(shows("需要访问相册"));
}

// Field messages are the field's own (red outline, under its box); the description grows
// with its text to 8 lines; the shop's card keeps the form's sides.
TEST_F(UploadScreens, FieldsShowTheirOwnErrorsTheDescriptionGrowsAndTheShopCardFits) {
  auto& page = openUpload(upload("draft"));
  Gtk::Widget* shopGroup = all("upload-shop-group").at(0);
  Gtk::Allocation field = page.titleField().get_allocation(), group = shopGroup->get_allocation();
  int fx = 0, fy = 0, gx = 0, gy = 0;
  page.titleField().translate_coordinates(win.win, 0, 0, fx, fy);
  shopGroup->translate_coordinates(win.win, 0, 0, gx, gy);
  EXPECT_EQ(gx, fx);
  EXPECT_EQ(group.get_width(), field.get_width());

  auto* description = dynamic_cast<KvTextArea*>(all("upload-description").at(0));
  ASSERT_NE(description, nullptr);
  // Typed line by line, each time into an emptied field.
  const auto heightWith = [&](int lines) {
    typeInto(description->view(), "", true);
    for (int i = 1; i <= lines; ++i) {
      if (i > 1) key(GDK_KEY_Return);
      type("第 " + std::to_string(i) + " 行");
    }
    test_window::settle();
    return description->get_allocated_height();
  };
  const int one = heightWith(1), two = heightWith(2), five = heightWith(5), eight = heightWith(8), twelve = heightWith(12);
  EXPECT_EQ(two, one);  // three lines' room from the start
  EXPECT_GT(five, one);
  EXPECT_GT(eight, five);
  EXPECT_EQ(twelve, eight);  // then it scrolls

  ASSERT_TRUE(press("转载"));
  auto* source = dynamic_cast<KvField*>(all("upload-source").at(0));
  ASSERT_NE(source, nullptr);
  typeInto(*source, "ftp://x");
  ASSERT_TRUE(press("存草稿"));
  ASSERT_TRUE(until([&] { return toast() == "转载来源要填 http(s) 开头的链接"; }));
  test_window::settle();
  EXPECT_TRUE(source->get_style_context()->has_class("upload-field-failed"));
  const KvColors& palette = kv_style::paletteOf(*source);
  // Outlined in red (the theme eases the colour in).
  EXPECT_TRUE(until([&] {
    const Gdk::RGBA border = source->get_style_context()->get_border_color(source->get_state_flags());
    return std::abs(border.get_red() - palette.red.red()) < 0.01 && std::abs(border.get_green() - palette.red.green()) < 0.01;
  }));
  Gtk::Widget* message = nullptr;
  for (Gtk::Widget* w : all("upload-field-error"))
    if (widget_texts::shows(*w, "转载来源要填 http(s) 开头的链接")) message = w;
  ASSERT_NE(message, nullptr);
  int sx = 0, sy = 0, mx = 0, my = 0;
  source->translate_coordinates(win.win, 0, 0, sx, sy);
  message->translate_coordinates(win.win, 0, 0, mx, my);
  EXPECT_EQ(mx, sx + 16);  // at the field's text
  EXPECT_GE(my, sy + source->get_allocated_height());
  ASSERT_TRUE(pointer::reveal(*source));
  shot("upload_field_error");
  // Typing clears the message and the outline.
  typeInto(*source, "https://example.com/a", true);
  test_window::settle();
  EXPECT_FALSE(source->get_style_context()->has_class("upload-field-failed"));
}

// A 4000 × 3000 cover photo is read and converted while the loop goes on: idle work runs
// many times between the picker's answer and the upload of the converted picture.
TEST_F(UploadScreens, ACoverPhotoConvertsOffTheLoop) {
  auto& page = openUpload(upload("draft"));
  GdkPixbuf* photo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
  gdk_pixbuf_fill(photo, 0x336699ff);
  picked = dir() + "/camera.jpg";
  ASSERT_TRUE(gdk_pixbuf_save(photo, picked.c_str(), "jpeg", nullptr, "quality", "90", nullptr));
  g_object_unref(photo);
  int ticks = 0, ticksAtPick = -1;
  onPick = [&] { ticksAtPick = ticks; };
  const guint idle = g_idle_add(
      [](gpointer n) -> gboolean {
        ++*static_cast<int*>(n);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  ASSERT_TRUE(press("上传封面"));
  const bool converted = until([&] { return page.state().coverUploading() || page.state().form().coverMediaId.has_value(); });
  const int during = ticks - ticksAtPick;
  g_source_remove(idle);
  ASSERT_TRUE(converted);
  EXPECT_GT(during, 10);
  ASSERT_TRUE(until([&] { return page.state().form().coverMediaId.has_value() && !page.state().coverUploading(); }));
}

TEST_F(UploadScreens, DraftFormEditsInPlace) {
  const std::string vid = upload("draft");
  fp.model<area_video_creator::Model>().parts[fp.model<area_video::Model>().videos.at(vid).parts[0].id] = {
      .status = "ready", .error = "", .mediaId = 0,
      .coverCandidates = json::array({{{"media_id", 501}, {"url", "/media/v1/files/501"}},
                                      {{"media_id", 502}, {"url", "/media/v1/files/502"}}})};
  auto& page = openUpload(vid);
  for (const char* t : {"分 P", "封面", "基本信息", "分区", "标签", "类型", "挂店铺(探店)", "谁能看", "互动", "定时发布",
                        "存草稿", "提交审核", "从视频里选一帧", "没选的话用第一 P 的第一帧", "挂一家店", "2 / 10"})
    EXPECT_TRUE(shows(t)) << t;

  KvField* field = &page.titleField();
  ASSERT_TRUE(tap(field));
  key(GDK_KEY_End);
  type("!");
  test_window::settle();
  EXPECT_EQ(page.state().form().title, "周末去海边!");
  EXPECT_EQ(&page.titleField(), field);  // the same widget: no rebuild under the caret
  EXPECT_TRUE(field->is_focus());

  // Neither frame is stored: the preview and the frames that fail to load are empty boxes
  // in the raised colour, without a mark.
  auto* preview = dynamic_cast<KvPicture*>(one("upload-cover-preview"));
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(until([&] { return preview->failed(); }));
  EXPECT_TRUE(onlyRaised(*preview));
  for (Gtk::Widget* frame : all("upload-frame")) {
    auto* pic = dynamic_cast<KvPicture*>(static_cast<Gtk::Bin*>(frame)->get_child());
    ASSERT_NE(pic, nullptr);
    ASSERT_TRUE(until([&] { return pic->failed(); }));
    EXPECT_TRUE(onlyRaised(*pic));
  }

  ASSERT_TRUE(press("upload-frame"));
  EXPECT_EQ(page.state().form().coverMediaId, 501);
  EXPECT_TRUE(shows("封面过审前只有你自己看得到"));
  ASSERT_TRUE(press("转载"));
  EXPECT_TRUE(shows("转载来源"));
  shot("upload_draft_form");

  // Zone chips and the bottom bar act on the state.
  ASSERT_TRUE(press("美食"));
  EXPECT_EQ(page.state().form().zone, "food");
  ASSERT_TRUE(press("存草稿"));
  ASSERT_TRUE(until([&] { return toast() == "已保存"; }));
  EXPECT_EQ(fp.model<area_video::Model>().videos.at(vid).title, "周末去海边!");
}

TEST_F(UploadScreens, FormByStatus) {
  struct Case {
    std::string name, status;
    json pending;
    std::vector<std::string> shown, hidden;
    size_t locked;  // of the ten sections
  };
  const std::vector<Case> cases = {
      {"upload_reviewing", "reviewing", nullptr, {"保存设置", "稿件正在转码 / 审核,内容暂时不能改;可见性、弹幕和评论开关可以改。"},
       {"提交审核", "放弃改动"}, 7},
      {"upload_published_change", "published",
       {{"state", "editing"}, {"state_label", "改动未提交"}, {"fields", {{"title", "周末去海边(完整版)"}}}},
       {"编辑稿件", "放弃改动", "改了:标题", "保存", "提交改动", "1:00 · 1280×720 · 线上"},
       {"定时发布"}, 0},
      {"upload_removed", "removed", nullptr, {"稿件已下架,不能修改;有异议可以在创作中心申诉。"},
       {"保存设置", "存草稿", "放弃改动"}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& page = openUpload(upload(c.status, {60000, 45000}, c.pending));
    for (const auto& t : c.shown) EXPECT_TRUE(shows(t)) << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(shows(t)) << t;
    // Content is inert while locked; settings only when removed.
    size_t locked = 0, sections = 0;
    for (Gtk::Widget* w : widget_texts::shown(win.win))
      if (auto* l = dynamic_cast<upload_page::Lockable*>(w)) ++sections, locked += l->locked();
    EXPECT_EQ(locked, c.locked);
    EXPECT_EQ(sections, c.status == "published" ? 9u : 10u);  // no schedule once published
    shot(c.name);
    if (c.status == "reviewing") {
      // Who may watch still answers; the zone chips do not.
      ASSERT_TRUE(press("私密"));
      EXPECT_EQ(page.state().form().visibility, "private");
      const std::string zone = page.state().form().zone;
      test_window::clickText(win.win, win.win, "美食");
      test_window::settle();
      EXPECT_EQ(page.state().form().zone, zone);
    }
    win.nav.pop();
    test_window::settle();
  }
}

TEST_F(UploadScreens, ShopPickerSearchesAndChooses) {
  fp.seedFirst("shops");
  const auto& [shopId, shop] = *fp.model<area_shops::Model>().merchants.begin();
  auto& page = openUpload(upload("draft"));
  ASSERT_TRUE(press("挂一家店"));
  ASSERT_TRUE(until([&] { return !all("upload-shop-picker").empty(); }));
  EXPECT_TRUE(shows("只能挂本平台正常营业的店"));
  auto* picker = dynamic_cast<upload_page::ShopPicker*>(all("upload-shop-picker")[0]);
  ASSERT_NE(picker, nullptr);
  // The search field has the focus at once: typing goes there.
  ASSERT_TRUE(until([&] { return pointer::focus(win.win) == &picker->field(); }));
  type(shop["name"].get<std::string>());
  ASSERT_TRUE(until([&] { return !all("upload-shop-row").empty(); }));
  shot("upload_shop_picker");
  ASSERT_TRUE(press("upload-shop-row"));
  ASSERT_TRUE(until([&] { return page.state().form().shopId.has_value(); }));
  test_window::settle();
  EXPECT_TRUE(shows("和这家店有没有合作?(必选)"));
  EXPECT_TRUE(shows("换一家"));
  (void)shopId;
}

TEST_F(UploadScreens, ScheduleThroughTheDateAndTimeDialogs) {
  auto& page = openUpload(upload("draft"));
  // The schedule's switch is the last one of the form.
  KvSwitch* sw = nullptr;
  for (Gtk::Widget* w : widget_texts::shown(win.win))
    if (auto* s = dynamic_cast<KvSwitch*>(w)) sw = s;
  ASSERT_NE(sw, nullptr);
  ASSERT_TRUE(tap(sw));
  ASSERT_TRUE(until([&] { return !all("upload-date-picker").empty(); }));
  EXPECT_TRUE(shows("哪天公开"));
  shot("upload_date_dialog");
  auto* calendar = [&]() -> Gtk::Calendar* {
    for (Gtk::Widget* w : widget_texts::shown(win.win))
      if (auto* c = dynamic_cast<Gtk::Calendar*>(w)) return c;
    return nullptr;
  }();
  ASSERT_NE(calendar, nullptr);
  // Tomorrow, then 09:05 (clock fields keep two digits).
  const date_time_dialog::Day tomorrow = date_time_dialog::dayOf(kv_clock::now() + 24h);
  calendar->select_month(static_cast<guint>(tomorrow.month - 1), static_cast<guint>(tomorrow.year));
  calendar->select_day(static_cast<guint>(tomorrow.day));
  ASSERT_TRUE(press("确定"));
  ASSERT_TRUE(until([&] { return !all("upload-hour").empty(); }));
  EXPECT_TRUE(shows("几点公开"));
  auto* hour = static_cast<Gtk::SpinButton*>(all("upload-hour")[0]);
  auto* minute = static_cast<Gtk::SpinButton*>(all("upload-minute")[0]);
  // Typed into each field: Return takes the hour; 确定 takes the minute still being typed.
  typeInto(*hour, "9", true);
  key(GDK_KEY_Return);
  EXPECT_EQ(hour->get_text(), "09");
  typeInto(*minute, "5", true);
  shot("upload_time_dialog");
  ASSERT_TRUE(press("确定"));
  ASSERT_TRUE(until([&] { return page.state().form().scheduledAt.has_value(); }));
  EXPECT_EQ(*page.state().form().scheduledAt, date_time_dialog::at(tomorrow, 9, 5));
  test_window::settle();
  EXPECT_TRUE(shows("改时间"));
}

TEST_F(UploadScreens, LeavingWithEditsAsks) {
  auto& page = openUpload(upload("draft"));
  typeInto(page.titleField(), "改过的标题", true);
  test_window::settle();
  ASSERT_TRUE(press("kv-back"));
  ASSERT_TRUE(until([&] { return shows("有改动还没保存"); }));
  EXPECT_TRUE(shows("不保存的话,这次填的内容会丢掉;草稿本身留在「创作中心」。"));
  shot("upload_leave_dialog");
  ASSERT_TRUE(press("接着改"));
  ASSERT_TRUE(until([&] { return !shows("有改动还没保存"); }));
  EXPECT_EQ(win.nav.depth(), 2u);
  ASSERT_TRUE(press("kv-back"));
  ASSERT_TRUE(until([&] { return shows("有改动还没保存"); }));
  ASSERT_TRUE(press("不保存"));
  ASSERT_TRUE(until([&] { return win.nav.depth() == 1; }));
}

}  // namespace
