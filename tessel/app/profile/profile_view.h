// The 我的 tab: one scrolling column of cards over ProfileState, and the section card
// with its full list page.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/home_args.h"
#include "app/profile/profile_sections.h"
#include "app/profile/profile_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/brand_palette.h"
#include "shared/kit/keyed_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvPullRefresh;

struct ProfileSectionEntry {
  std::string icon;
  std::string title;
  std::string subtitle;
  int64_t badge = 0;
  std::optional<KvColor> badgeColor;
  std::function<void()> onTap;
};

struct ProfileSection {
  std::string title;
  std::string glyph;
  std::string key;  // the channel id: the glyph's colour
  std::vector<ProfileSectionEntry> entries;
  std::function<void()> onBrowse;  // none: no browse button on the page
  std::string browseLabel;
};

// Header with glyph and title, the first min(4, n) entries in as many columns, and
// "查看更多" (opening ProfileSectionPage) only above 4.
class ProfileSectionCard : public Gtk::Box {
 public:
  ProfileSectionCard(const PageContext& ctx, ProfileSection section);
};

class ProfileSectionPage : public KvPageScaffold {
 public:
  ProfileSectionPage(const PageContext& ctx, ProfileSection section);
};

class ProfileView : public Gtk::Box {
 public:
  explicit ProfileView(ProfileArgs args);
  ~ProfileView() override;
  ProfileState& state() { return *state_; }
  KvPullRefresh& pull() { return *pull_; }

 private:
  void redraw();
  Gtk::Widget* loginCard();
  Gtk::Widget* identityRow();
  Gtk::Widget* riskBanner();
  Gtk::Widget* ledgerCard();
  Gtk::Widget* ordersCard();
  Gtk::Widget* servicesCard();
  Gtk::Widget* entryList();
  std::vector<Gtk::Widget*> sectionCards();
  ProfileSectionEntry entryFor(const profile_sections::EntryDef& def, const std::string& channel);

  // Sign-in first, then `open` while the tab still shows.
  void pushGuarded(std::function<void(const PageContext&)> open);
  Task<void> editName();
  Task<void> pickAvatar();
  Task<void> appealRiskFlag();
  Task<void> editBirthdayAndPush();
  Task<void> openCredit();
  void showInvoiceInfo();
  void hideLedger();

  PageContext ctx_;
  ApiClient& client_;
  std::function<void(const KvChannel&)> onOpenChannel_;
  std::function<void(OrderFilter, std::optional<std::string>)> onOpenOrders_;
  std::shared_ptr<ProfileState> state_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  Gtk::Box* column_ = nullptr;
  // The cards as keyed parts: an applied step rebuilds only the cards it changed. A theme
  // or text size change rebuilds them all.
  keyed::Parts cards_;
  bool fresh_ = false;
  void redrawAll();
  std::vector<sigc::connection> listens_;
  std::optional<std::string> nameDraft_;  // a name whose save failed: the editor opens with it
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};
