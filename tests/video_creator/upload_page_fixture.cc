/*
 * Opens upload page states whose pickers, dialogs and toasts are played by the fixture's fields: a
 * test sets an answer, calls the state and reads what was recorded. The callbacks capture the
 * fixture and read the answers when they are called, so an answer can change after the state is
 * opened. Opened states are kept in a list for the destructor to close. Uploads are seeded
 * straight into the fake server's models, before a state loads them.
 */
#include "upload_page_fixture.h"

#include "area_video.h"

using upload_page::UploadPageState;

UploadPageTest::UploadPageTest() { fp.model<area_video_creator::Model>().processing = std::chrono::milliseconds(50); }

// The callbacks hold a pointer to this fixture, so the states are closed and released, and the
// loop settled, while the fields they use still exist.
UploadPageTest::~UploadPageTest() {
  for (auto& s : states) s->close();
  states.clear();
  test_loop::settle();
}

std::shared_ptr<UploadPageState> UploadPageTest::open(std::optional<std::string> vid) {
  upload_page::UploadPageUi ui;
  ui.toast = [this](const std::string& t) { toasts.push_back(t); };
  ui.ensureLoggedIn = [this]() -> Task<bool> {
    ++logins;
    co_return true;
  };
  ui.pickVideo = [this]() -> Task<std::optional<upload_page::PickedVideo>> {
    if (pickerFailure) throw upload_page::PickerError(*pickerFailure);
    if (pickerBroken) throw std::runtime_error("picker gone");
    co_return nextVideo;
  };
  ui.pickCover = []() -> Task<std::optional<upload_page::PickedCover>> {
    co_return upload_page::PickedCover{{0xff, 0xd8, 0xff, 0xd9}, ""};
  };
  ui.confirm = [this](upload_page::ConfirmAsk ask) -> Task<bool> {
    confirmTitles.push_back(ask.title);
    bool yes = true;
    // Answers are used up in order; with none left the user says yes.
    if (!confirmAnswers.empty()) {
      yes = confirmAnswers.front();
      confirmAnswers.pop_front();
    }
    co_return yes;
  };
  ui.renamePart = [this](std::string) -> Task<std::optional<std::string>> { co_return renameAnswer; };
  ui.leave = [this](std::string text, std::string save) -> Task<upload_page::LeaveAnswer> {
    leaveTexts.push_back(text + "|" + save);
    co_return leaveAnswer;
  };
  ui.pickDateTime = [this](kv_clock::WallTime, kv_clock::WallTime, kv_clock::WallTime)
      -> Task<std::optional<kv_clock::WallTime>> { co_return dateTimeAnswer; };
  ui.toastAndPop = [this](const std::string& t) { popped.push_back(t); };
  auto s = std::make_shared<UploadPageState>(api, std::move(vid), std::move(ui));
  s->open();
  states.push_back(s);
  return s;
}

std::shared_ptr<UploadPageState> UploadPageTest::loaded(const std::string& vid) {
  auto s = open(vid);
  // A failed load ends the wait too, so a test can look at loadError().
  EXPECT_TRUE(test_loop::runUntil([&] { return s->video().has_value() || s->loadError().has_value(); }));
  test_loop::settle();
  return s;
}

std::string UploadPageTest::upload(const std::string& status, std::vector<int64_t> parts, nlohmann::json pending) {
  const std::string vid = area_video::addVideo(fp, me.id, "我的视频", parts);
  fp.model<area_video::Model>().videos.at(vid).status = status;
  if (status == "draft") fp.model<area_video::Model>().videos.at(vid).publishedAt = "";
  creatorOf(vid).pending = std::move(pending);
  return vid;
}

area_video_creator::Upload& UploadPageTest::creatorOf(const std::string& vid) {
  return fp.model<area_video_creator::Model>().uploads[vid];
}
