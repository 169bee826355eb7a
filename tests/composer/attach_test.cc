// The composer's attachments and hold-to-talk on the fake platform and the virtual clock:
// picked files read from disk (kinds, sizes, previews), the sheet's choices through a
// scripted open dialog and rationale, and the recording as gesture scripts against the
// recorder plugin's fake.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "app/chat/ui/composer.h"
#include "chat_fixture.h"
#include "composer_fixture.h"
#include "runtime/prefs.h"
#include "runtime/temp_folder.h"
#include "runtime/text.h"
#include "support/fake_devices.h"
#include "support/temp_dir.h"

namespace {

using composer_test::Recorder;
using namespace std::chrono_literals;
using chat::ComposerState;
using chat_test::json;
using chat_test::Json;

// Wraps a ready value as a task, because the asker has to return something that can be awaited.
Task<bool> answer(bool v) { co_return v; }

// A JPEG of noise, so it does not compress below a few hundred KB.
std::string writeJpeg(const std::string& path, int w, int h) {
  GdkPixbuf* pic = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  // The fixed seed gives the same pixels on every run, so the file's size does not vary between
  // runs.
  std::mt19937 rng(7);
  guchar* px = gdk_pixbuf_get_pixels(pic);
  const int stride = gdk_pixbuf_get_rowstride(pic);
  // Each pixel is three bytes, hence w * 3. Rows are addressed through the stride because
  // GdkPixbuf may pad them beyond that width.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) px[y * stride + x] = guchar(rng());
  EXPECT_TRUE(gdk_pixbuf_save(pic, path.c_str(), "jpeg", nullptr, "quality", "100", nullptr));
  g_object_unref(pic);
  return path;
}

// A size above 0 stretches the file with zero bytes, so a huge file needs only its first bytes
// written. The stream is a temporary that closes at the end of its statement, so the content is on
// disk before the resize.
std::string writeBytes(const std::string& path, const std::string& bytes, int64_t size = 0) {
  std::ofstream(path, std::ios::binary) << bytes;
  if (size > 0) std::filesystem::resize_file(path, size_t(size));
  return path;
}

// Each test builds its state with make(), which wires it to three doubles: rec takes what would be
// sent, plugin stands for the recorder and dialog answers the file chooser with picked. The
// doubles are declared before state, so they outlive the fixture's own reference to it.
class AttachTest : public chat_test::ChatTest {
 protected:
  AttachTest() {
    temp_folder::setRootForTests(files.path() + "/tmp");
    // Agreed in advance, so that a recording starts without the rationale; a script that wants the
    // rationale removes the key again.
    micAgreed(true);
  }
  // The root is reset here, while the TempDir behind it still exists, since members are destroyed
  // after this body.
  ~AttachTest() override { temp_folder::setRootForTests(""); }
  void SetUp() override { startChat(); }
  // Disposes the state while the recorder and the dialog it talks to are still alive, then lets
  // the work this leaves behind finish.
  void TearDown() override {
    if (state) state->dispose();
    settle();
  }

  // Replaces the fixture's state without disposing the earlier one, so a test that calls it
  // repeatedly must dispose each state first.
  std::shared_ptr<ComposerState> make(chat::ChatPtr chat) {
    state = ComposerState::create(std::move(chat), {}, rec.actions(), &plugin.m);
    state->init();
    // The answer is read from agree at the moment of asking, so a test can change its mind between
    // two attachments. The titles are kept to count how often the user was asked.
    state->setAsker({[] { return true; }, [this](PermissionCopy copy) {
                       asked.push_back(copy.title);
                       return answer(agree);
                     }});
    state->toast.connect([this](std::string t, int seconds) {
      toasts.push_back(std::move(t));
      EXPECT_EQ(seconds, 2);
    });
    return state;
  }
  chat::ChatPtr chatWith(Json perms, std::string type = "group") {
    auto c = std::make_shared<chat::ChatInfo>();
    // The chat is created before the type is moved from on the next line.
    c->id = newChat(type);
    c->type = std::move(type);
    c->perms = std::move(perms);
    return c;
  }
  // Refusal is stored as the absence of the key, not as false, which brings back the state of a
  // user who was never asked.
  void micAgreed(bool yes) {
    const std::string key = permission_helper::prefKey(AppPermissionKind::microphone);
    if (yes) prefs::instance().setBool(key, true);
    else prefs::instance().remove(key);
  }
  void type(const std::string& s) {
    // Positions in the field count UTF-16 units, so the caret is placed after conversion: "留着" is
    // 2 units but 6 bytes in UTF-8.
    const std::u16string t = text::toUtf16(s);
    state->controller().setValue(chat::EditValue::collapsed(t, int64_t(t.size())));
  }

  TempDir files;
  fake_devices::FakeRecorder plugin;
  std::vector<std::string> picked;  // what the open dialog answers
  // The handler reads picked when the dialog opens, so setting it just before attach() is enough.
  fake_devices::FakeChannel dialog{plugin.m, "corvane/file_selector",
                                   [this](const std::string&, const json&) { return json(picked); }};
  Recorder rec;
  std::shared_ptr<ComposerState> state;
  bool agree = true;
  std::vector<std::string> asked, toasts;
};

TEST_F(AttachTest, PickedFilesAreReadForTheirKindSizeAndPreview) {
  const std::string jpeg2 = writeJpeg(files.file("two.jpg"), 900, 900);
  const int64_t small = int64_t(std::filesystem::file_size(jpeg2));
  // Guards the fixture itself: 900 × 900 × 3 is 2,430,000 raw bytes, and the noise has to keep the
  // JPEG above 1 MiB. With the 25 MiB file below, the two cases lie on either side of the size at
  // which previews stop.
  ASSERT_GT(small, 1 << 20);
  // Four leading bytes mark it as a JPEG and the rest is zeros up to 26,214,400 bytes.
  const std::string jpeg25 = writeBytes(files.file("big.jpg"), "\xFF\xD8\xFF\xE0", 25 << 20);
  // The length is given because the literal contains zero bytes; built from the pointer alone, the
  // string would end at the first of them.
  const std::string gif = writeBytes(files.file("picture.dat"), std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
  struct Case {
    const char* what;
    std::string path;
    std::string kind;
    int64_t size;
    bool preview;
    int64_t w, h;
  };
  // The preview column says only that the bytes were kept, not that they decode: broken.png keeps
  // its 9 bytes and still measures 0 × 0. The kind comes from the content for picture.dat and from
  // the name, whatever its case, for clip.MOV and anim.GIF.
  const Case cases[] = {
      {"a 2 MB JPEG: decoded size and a preview", jpeg2, "photo", small, true, 900, 900},
      {"a 25 MiB JPEG: its size, no preview, 0 × 0", jpeg25, "photo", 25 << 20, false, 0, 0},
      {"a file that is no picture: a photo of 0 × 0", writeBytes(files.file("broken.png"), "not a png"), "photo", 9,
       true, 0, 0},
      {"clip.MOV without a known type is a video", writeBytes(files.file("clip.MOV"), "...."), "video", 4, false, 0, 0},
      {"anim.GIF is a gif", writeBytes(files.file("anim.GIF"), "...."), "gif", 4, false, 0, 0},
      {"GIF content under any name is a gif", gif, "gif", 14, false, 0, 0},
  };
  for (const auto& c : cases) {
    const composer::PickedFile f = composer::describe(c.path);
    const chat::LocalAttachment a = composer::mediaAttachment(f);
    EXPECT_EQ(a.kind, c.kind) << c.what << " (" << f.mime << ")";
    EXPECT_EQ(a.size, c.size) << c.what;
    EXPECT_EQ(a.bytes.has_value(), c.preview) << c.what;
    EXPECT_EQ(a.width, c.w) << c.what;
    EXPECT_EQ(a.height, c.h) << c.what;
    EXPECT_EQ(a.path, c.path) << c.what;
    EXPECT_EQ(a.name, std::filesystem::path(c.path).filename().string()) << c.what;
  }
  // With the second argument true even a JPEG is labelled a video.
  EXPECT_EQ(composer::mediaAttachment(composer::describe(jpeg2), true).kind, "video") << "forced";
  const chat::LocalAttachment file = composer::fileAttachment(composer::describe(jpeg2));
  EXPECT_EQ(file.kind, "file");
  EXPECT_FALSE(file.bytes) << "files go by path";
  EXPECT_EQ(file.width, 0);
}

TEST_F(AttachTest, TheSheetsChoicesSendWhatWasPicked) {
  const std::string a = writeJpeg(files.file("a.jpg"), 40, 30);
  const std::string b = writeBytes(files.file("b.mp4"), "....");
  make(chatWith({{"send_messages", true}, {"send_media", true}}));

  // Pictures take the field's text, its markdown turned into entities, as their caption.
  type("**看** 这些");
  // The dialog returns both files at once and they must go out as one call, in the order picked,
  // with a single caption.
  picked = {a, b};
  run(state->attach("gallery"));
  ASSERT_EQ(rec.kinds(), std::vector<std::string>{"attachments"});
  EXPECT_EQ(asked.size(), 1u) << "the photos rationale first";
  EXPECT_EQ(dialog.of("openFiles").at(0).args["filters"][0]["mimeTypes"], json({"image/*", "video/*"}));
  const auto& sent = rec.calls[0];
  EXPECT_EQ(sent.text, "看 这些");
  ASSERT_EQ(sent.entities.size(), 1u);
  EXPECT_EQ(sent.entities[0].type, "bold");
  ASSERT_EQ(sent.files.size(), 2u);
  EXPECT_EQ(sent.files[0].kind, "photo");
  EXPECT_EQ(sent.files[0].width, 40);
  EXPECT_EQ(sent.files[1].kind, "video");
  EXPECT_TRUE(state->controller().text().empty()) << "the caption left the field";

  // Files keep the field's text and go without a caption or filter.
  type("留着");
  picked = {a};
  run(state->attach("file"));
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[1].text, "");
  EXPECT_EQ(rec.calls[1].files.at(0).kind, "file");
  EXPECT_FALSE(dialog.of("openFiles").at(1).args.contains("filters"));
  EXPECT_EQ(state->controller().text(), u"留着");

  // Nothing picked, or the rationale refused: nothing sent, no dialog after a refusal.
  picked = {};
  // The empty pick still opens the dialog, which makes it the third opening after the gallery and
  // the file choice.
  run(state->attach("gallery"));
  // The earlier agreement was remembered, so the key has to go before the rationale is asked again
  // and can be refused.
  prefs::instance().remove(permission_helper::prefKey(AppPermissionKind::photos));
  agree = false;
  // A file is on offer here, so if the refusal were ignored both the dialog count and the sent
  // count would rise.
  picked = {a};
  run(state->attach("gallery"));
  EXPECT_EQ(dialog.of("openFiles").size(), 3u);
  EXPECT_EQ(rec.calls.size(), 2u);

  for (const char* choice : {"location", "contact", "poll"}) run(state->attach(choice));
  run(state->sendDice("🎯"));
  // The list runs from the start of the test: the two attachments, then the four choices just
  // made.
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"attachments", "attachments", "location", "contact", "poll", "dice"}));
  EXPECT_EQ(rec.calls.back().text, "🎯");
  EXPECT_EQ(composer::tileResult("骰子"), "dice");
  EXPECT_EQ(composer::diceFaces().size(), 6u);
}

// One script of the microphone's gestures and what it ends with.
enum class Step { tap, press, release, up, left, upLeft, wait, lift, sendLocked, cancelLocked, back };

TEST_F(AttachTest, HoldToTalkScripts) {
  // The trailing fields have defaults and are filled by position, so a case that changes a late
  // one must spell out those before it. For "no recorder" the tail 0, true, true, true, false
  // means no cancels, media, mic and permission granted, and no device.
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> toasts;
    size_t voices;
    bool recordingAfter;
    size_t cancels = 0;
    bool media = true, mic = true, permission = true, device = true, holdStart = false;
  };
  const std::string tapHint = "按住说话,松开发送;上滑锁定,左滑取消";
  using S = Step;
  // In the late-start script the release arrives while the recorder has not answered yet; once it
  // does, the recording must be cancelled, hence one cancel and no voice. A locked recording
  // ignores the release and ends only through finishRecording, a cancel or the back action.
  const Case cases[] = {
      {"a tap explains", {S::tap}, {tapHint}, 0, false},
      {"held 1.5 s and released: sent", {S::press, S::wait, S::release}, {}, 1, false},
      {"released within a second: too short", {S::press, S::release}, {"录音太短了"}, 0, false},
      {"lifted before the recorder started", {S::press, S::release, S::lift}, {"按住不放才能录音"}, 0, false, 1, true,
       true, true, true, true},
      {"slid up: locked, release keeps recording, 发送语音 sends",
       {S::press, S::up, S::release, S::wait}, {}, 0, true},
      {"locked then 发送语音", {S::press, S::up, S::release, S::wait, S::sendLocked}, {}, 1, false},
      {"locked then 取消", {S::press, S::up, S::release, S::wait, S::cancelLocked}, {}, 0, false, 1},
      {"slid left: cancelled", {S::press, S::wait, S::left, S::release}, {}, 0, false, 1},
      {"left and up in one move: locks, then cancels", {S::press, S::wait, S::upLeft}, {}, 0, false, 1},
      {"back while recording cancels", {S::press, S::wait, S::back}, {}, 0, false, 1},
      {"no media rights", {S::press}, {"这里不能发语音"}, 0, false, 0, false},
      {"the rationale first, then press again", {S::press}, {"按住说话,松开发送"}, 0, false, 0, true, false},
      {"no microphone permission", {S::press}, {"没有麦克风权限,到系统设置里打开"}, 0, false, 0, true, true, false},
      {"no recorder", {S::press}, {"录不了音:系统里要装 pulseaudio-utils 和 ffmpeg"}, 0, false, 0, true, true, true, false},
  };
  for (const auto& c : cases) {
    // The recorders, the plugin's switches and the microphone agreement are shared by the whole
    // loop, so each is set anew and no script inherits the one before it.
    rec.calls.clear();
    toasts.clear();
    plugin.calls.clear();
    plugin.permission = c.permission;
    plugin.noDevice = !c.device;
    plugin.holdStart = c.holdStart;
    micAgreed(c.mic);
    Json perms = {{"send_messages", true}};
    if (c.media) perms["send_media"] = true;
    make(chatWith(perms));
    bool backTaken = false;
    for (Step s : c.steps) {
      switch (s) {
        case S::tap: state->micTapped(); break;
        // Detached because with holdStart the start stays unanswered until the lift step; waiting
        // for it here would keep the script from reaching its release.
        case S::press: detach(state->startRecording()); settle(); break;
        case S::release: state->recordReleased(); settle(); break;
        // Offsets are relative to the press, negative meaning left and up. 75 up is enough to lock
        // and 125 left to cancel, while the −60, −20 of the next test does neither.
        case S::up: state->recordMoved(-10, -75); break;
        case S::left: state->recordMoved(-125, -5); break;
        case S::upLeft: state->recordMoved(-125, -75); break;
        // 1.5 s is long enough for a voice to be sent; the script that releases without this step
        // gets 录音太短了.
        case S::wait: advance(1500ms, 100ms); break;
        case S::lift: plugin.answerStart(); settle(); break;
        case S::sendLocked: run(state->finishRecording()); break;
        case S::cancelLocked: run(state->finishRecording(true)); break;
        case S::back: backTaken = state->backGuard(); break;
      }
      // Checked at once, because a later step may end the recording.
      if (s == S::up) {
        EXPECT_TRUE(state->locked()) << c.what;
      }
    }
    settle();
    EXPECT_EQ(toasts, c.toasts) << c.what;
    const auto kinds = rec.kinds();
    EXPECT_EQ(size_t(std::count(kinds.begin(), kinds.end(), "voice")), c.voices) << c.what;
    EXPECT_EQ(state->recording(), c.recordingAfter) << c.what;
    // Counted before dispose(), so whatever that does to a recording still running, as in the
    // locked script, is not mistaken for a cancel by gesture.
    EXPECT_EQ(plugin.count("cancel"), c.cancels) << c.what;
    if (std::find(c.steps.begin(), c.steps.end(), S::back) != c.steps.end()) {
      EXPECT_TRUE(backTaken) << c.what;
    }
    if (c.voices) {
      EXPECT_EQ(rec.calls.back().files.at(0).kind, "voice") << c.what;
    }
    // make() in the next round overwrites the pointer, so this is the last chance to shut this
    // state down.
    state->dispose();
    settle();
  }
  EXPECT_FALSE(make(chatWith({{"send_messages", true}}))->backGuard()) << "idle: the back action passes";
}

TEST_F(AttachTest, ARecordingTellsThePeerAndTheBarFollowsTheFinger) {
  make(chatWith({{"send_messages", true}, {"send_media", true}}));
  const int64_t id = state->chat().id;
  detach(state->startRecording());
  settle();
  ASSERT_TRUE(state->recording());
  // Short of both limits: the finger has moved but the recording is neither locked nor cancelled,
  // so the release below still sends it.
  state->recordMoved(-60, -20);
  EXPECT_EQ(state->dragX(), -60);
  // Half faded at 60 to the left; even at 200 it keeps 0.2, and a move to the right leaves it at
  // full strength.
  EXPECT_DOUBLE_EQ(composer::hintOpacity(state->dragX()), 0.5);
  EXPECT_DOUBLE_EQ(composer::hintOpacity(-200), 0.2);
  EXPECT_DOUBLE_EQ(composer::hintOpacity(10), 1.0);
  EXPECT_DOUBLE_EQ(composer::dotDiameter(0.5), 17);
  advance(1200ms, 100ms);
  state->recordReleased();
  // The typing frames reach the platform over its socket.
  auto actions = [&] {
    std::vector<std::string> out;
    // The defaults let frames of other kinds, which may lack these keys, be passed over instead of
    // throwing.
    for (const auto& f : clientFrames())
      if (f.value("t", "") == "typing" && f.value("chat_id", int64_t(0)) == id) out.push_back(f.value("action", ""));
    return out;
  };
  // The frames and the voice arrive independently, so both are awaited before the exact
  // comparisons. Those then show that record_voice was sent once for the whole 1.2 s and that
  // cancel followed when the recording ended, although the voice was sent.
  EXPECT_TRUE(until([&] { return actions().size() >= 2 && !rec.kinds().empty(); }));
  EXPECT_EQ(actions(), (std::vector<std::string>{"record_voice", "cancel"}));
  EXPECT_EQ(rec.kinds(), std::vector<std::string>{"voice"});
}

}  // namespace
