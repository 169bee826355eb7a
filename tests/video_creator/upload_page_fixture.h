// The upload page's state against the fake platform, with the user's side (pickers,
// dialogs, toasts, closing) answered by the test; uploads of the signed-in user made in
// any status.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/creator/upload_page_state.h"
#include "area_video_creator.h"
#include "uploads_fixture.h"

class UploadPageTest : public UploadsTest {
 protected:
  UploadPageTest();
  ~UploadPageTest() override;

  // A state over the test's answers, opened.
  std::shared_ptr<upload_page::UploadPageState> open(std::optional<std::string> vid = std::nullopt);
  // Opens and waits for the first load.
  std::shared_ptr<upload_page::UploadPageState> loaded(const std::string& vid);
  // An upload of the signed-in user in `status`, with ready parts of these lengths.
  std::string upload(const std::string& status, std::vector<int64_t> parts = {60000},
                     nlohmann::json pending = nullptr);
  area_video_creator::Upload& creatorOf(const std::string& vid);
  std::string lastToast() const { return toasts.empty() ? "" : toasts.back(); }
  // Runs the task to its end.
  template <class T>
  T finish(Task<T> t) {
    return test_loop::await(std::move(t), std::chrono::seconds(30));
  }

  // The user's side.
  std::vector<std::string> toasts, popped, leaveTexts, confirmTitles;
  std::optional<upload_page::PickedVideo> nextVideo;
  std::optional<std::string> pickerFailure;
  bool pickerBroken = false;  // the picker fails with an error of no kind of its own
  std::deque<bool> confirmAnswers;
  upload_page::LeaveAnswer leaveAnswer = upload_page::LeaveAnswer::keepEditing;
  std::optional<std::string> renameAnswer;
  std::optional<kv_clock::WallTime> dateTimeAnswer;
  int logins = 0;
  std::vector<std::shared_ptr<upload_page::UploadPageState>> states;
};
