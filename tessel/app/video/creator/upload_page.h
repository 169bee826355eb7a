// The upload page: the first screen that picks a video and makes the draft, then the
// form (status card, parts and their uploads, cover, details, shop, who may watch,
// switches, schedule) over the bottom bar. The form's widgets are made once and updated
// in place, section by section, so typing never rebuilds the field under the caret.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/creator/upload_page_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/navigator.h"
#include "runtime/result_slot.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;
class KvTextArea;
class KvLabel;

namespace upload_page {

// Pushes the page (a new upload without `vid`); true when it closed after a submit.
Task<bool> openUploadPage(PageContext ctx, std::optional<std::string> vid);

// The shop search panel; closes with the merchant tapped.
class ShopPicker : public Gtk::Box {
 public:
  ShopPicker(ApiClient& api, Returns<models::Merchant> result, int height);
  ~ShopPicker() override;
  ShopSearch& search() { return *search_; }
  Gtk::Entry& field() { return *field_; }

 private:
  void redraw();
  std::shared_ptr<ShopSearch> search_;
  Returns<models::Merchant> result_;
  Gtk::Entry* field_;
  Gtk::Spinner* spinner_;
  Gtk::Box* list_;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// A section dimmed to 55 % that eats every pointer event while locked.
class Lockable : public Gtk::Overlay {
 public:
  explicit Lockable(Gtk::Widget& child);
  void setLocked(bool locked);
  bool locked() const { return locked_; }

 private:
  Gtk::EventBox eater_;
  bool locked_ = false;
};

class VideoUploadPage : public KvPageScaffold, public navigator::RouteAware {
 public:
  VideoUploadPage(const PageContext& ctx, std::optional<std::string> vid, Returns<bool> result);
  ~VideoUploadPage() override;
  UploadPageState& state() { return *state_; }
  Task<bool> mayPop() override;
  // The form's text fields (tests type into them).
  KvField& titleField() { return *title_; }
  // Runs the pending redraw now.
  void redrawNow() { redraw(); }

 private:
  VideoUploadPage(const PageContext& ctx, std::optional<std::string> vid, Returns<bool> result, Gtk::Box* body,
                  Gtk::Widget* bar);
  UploadPageUi ui();
  void redraw();
  void buildForm();
  void updateForm();
  // Rebuilds a section's box when what it shows changed.
  void section(Gtk::Box& box, const std::string& signature, const std::function<void(Gtk::Box&)>& fill);
  void fillStatusCard(Gtk::Box& box);
  void fillParts(Gtk::Box& box);
  void fillCover(Gtk::Box& box);
  void fillZones(Gtk::Box& box);
  void fillTags(Gtk::Box& box);
  void fillCopyright(Gtk::Box& box);
  void fillShop(Gtk::Box& box);
  void fillVisibility(Gtk::Box& box);
  void fillSwitches(Gtk::Box& box);
  void fillSchedule(Gtk::Box& box);
  void fillBar(Gtk::Box& box);
  void adoptTexts();
  Task<void> pickShop();
  Task<std::optional<PickedVideo>> pickVideo();
  Task<std::optional<PickedCover>> pickCover();
  Task<LeaveAnswer> askLeave(std::string text, std::string saveLabel);
  Task<std::optional<WallTime>> askDateTime(WallTime first, WallTime initial, WallTime last);

  LifeToken life_;  // first: ui() hands out its guard while the state is made
  PageContext ctx_;
  Returns<bool> result_;
  std::shared_ptr<UploadPageState> state_;
  Gtk::Widget* bar_;
  Gtk::Box& body_;
  enum class Mode { none, first, loading, failed, form } mode_ = Mode::none;
  // The first screen's button.
  Gtk::Button* pickButton_ = nullptr;
  // The form, made once.
  Gtk::Overlay* formOverlay_ = nullptr;
  Gtk::EventBox* busyEater_ = nullptr;
  std::vector<Lockable*> contentLocks_, settingsLocks_;
  Gtk::Box *statusBox_ = nullptr, *partsBox_ = nullptr, *coverBox_ = nullptr, *zonesBox_ = nullptr,
           *tagsBox_ = nullptr, *copyrightBox_ = nullptr, *shopBox_ = nullptr, *visibilityBox_ = nullptr,
           *switchesBox_ = nullptr, *scheduleBox_ = nullptr, *scheduleSection_ = nullptr, *barBox_ = nullptr,
           *tagInputRow_ = nullptr, *sourceRow_ = nullptr;
  KvLabel *partsCounter_ = nullptr, *tagsCounter_ = nullptr;
  std::map<std::string, KvLabel*> errorLines_;  // field key → its line or the field's message
  std::map<std::string, Gtk::Widget*> errorFields_;  // "title", "description", "source" → the field
  KvField* title_ = nullptr;
  KvTextArea* description_ = nullptr;
  KvField* source_ = nullptr;
  KvField* tagInput_ = nullptr;
  std::map<Gtk::Box*, std::string> signatures_;
  bool settingText_ = false;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace upload_page
