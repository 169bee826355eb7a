// The upload page on a draft of 10 parts with 30 frame thumbnails: from one keystroke in
// the title to the frame that shows it (60 keystrokes at typing pace).
#include <gtkmm.h>

#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/session.h"
#include "app/video/creator/upload_page.h"
#include "area_video.h"
#include "area_video_creator.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/page_kit.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/window.h"

using frame_stats::Clock;
using frame_stats::print;

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  // The demo page belongs to this user, whose token signs the client in further down, so the draft
  // opens as its owner's.
  const int64_t me = fp.addUser({0, "13900000091", "UP 主", "customer"}).id;
  const std::string vid = area_video::addVideo(fp, me, "十段的草稿", std::vector<int64_t>(10, 60000));
  fp.model<area_video::Model>().videos.at(vid).status = "draft";
  auto& creator = fp.model<area_video_creator::Model>();
  for (const area_video::Part& part : fp.model<area_video::Model>().videos.at(vid).parts) {
    // Three candidates for each of the ten parts make the 30 thumbnails.
    nlohmann::json covers = nlohmann::json::array();
    for (int i = 0; i < 3; ++i) {
      const int64_t id = fp.nextId();
      covers.push_back({{"media_id", id}, {"url", "/media/v1/files/" + std::to_string(id)}});
    }
    creator.parts[part.id] = {.status = "ready", .error = "", .mediaId = 0, .coverCandidates = covers};
  }
  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = fp.issueToken(me), .userId = me, .name = "UP 主", .role = "customer"});
  session::setRootApi(&app.api());
  test_window::Window win(720, 900);
  test_pages::Context pages(app.api(), win);
  Returns<bool> result;
  auto* page = page_kit::make<upload_page::VideoUploadPage>(pages.ctx, vid, result);
  detach(win.nav.push(page, result));
  // The form is read right after this, so the draft must have arrived first; settling then lets
  // its first drawing finish outside the timed part.
  test_loop::runUntil([&] { return page->state().video().has_value(); });
  test_window::settle();
  std::printf("parts %zu, frames %zu\n", page->state().form().parts.size(), page->state().cover().candidates.size());

  frame_stats::Paints paints;
  paints.watch(*page);
  KvField& title = page->titleField();
  title.grab_focus();
  std::vector<double> keystroke;
  for (int i = 0; i < 60; ++i) {
    const auto t0 = Clock::now();
    // Taken before the key goes in, so that only a frame painted after it can end the wait.
    const int painted = paints.count;
    // The position is passed by reference and moved by the insert, so it needs a variable;
    // starting at the text's length, it appends.
    int at = title.get_text_length();
    title.insert_text(i % 2 ? "海" : "边", -1, at);
    // A frame alone could be an unrelated redraw, and the form alone changes without anything
    // being drawn, so both must hold.
    test_loop::runUntil([&] { return paints.count > painted && page->state().form().title == title.get_text(); });
    keystroke.push_back(frame_stats::msSince(t0));
    // The sample is already stored, so neither clearing a title of over 70 characters nor the
    // form's catching up is timed.
    if (title.get_text_length() > 70) title.set_text("");
    test_loop::runUntil([&] { return page->state().form().title == title.get_text(); });
    // A typist's pace (about eight keys a second): the next key does not wait out the
    // frame clock's interval after the last frame.
    test_loop::spin(std::chrono::milliseconds(120));
  }
  print("title keystroke to drawn frame", keystroke);
  return 0;
}
