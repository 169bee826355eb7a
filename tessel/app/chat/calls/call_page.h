// The call screens: the full-screen call page the home presents, its round labelled
// buttons, and the green pill that stands for a call whose page is closed.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "runtime/idle_redraw.h"
#include "runtime/navigator.h"
#include "runtime/weak_guard.h"
#include "shared/kit/brand_palette.h"

namespace video_surface {
class VideoSurface;
}
class KvLabel;
class KvIcon;

namespace chat {

class CallController;

inline constexpr KvColor kCallBackground = KvColor::hex(0x1B1E24);
inline constexpr KvColor kCallRed = KvColor::hex(0xE5484D);
inline constexpr KvColor kCallGreen = KvColor::hex(0x30A46C);

// A filled disc with an icon, and its label 6 px under it; named by the label.
class RoundButton : public Gtk::Box {
 public:
  RoundButton(const std::string& icon, const std::string& label, KvColor background, KvColor iconColor,
              std::function<void()> onTap, int size, bool outlinedIcon = false);
  Gtk::Button& disc() { return disc_; }

 private:
  Gtk::Button disc_;
};

class CallPage : public Gtk::EventBox, public navigator::RouteAware {
 public:
  explicit CallPage(CallController& calls);
  ~CallPage() override;

  // What the screen shows now (tests read them).
  std::string statusText() const;
  bool remoteShown() const;
  bool previewShown() const;

 protected:
  bool on_key_press_event(GdkEventKey* e) override;
  // Off the stack (collapsed, popped, or the call over): the pill may show at once.
  void routeRemoved() override;

 private:
  void redraw();
  void rebuild();
  Gtk::Widget* controls();
  Gtk::Widget* toggle(const std::string& icon, const std::string& label, bool on, std::function<void()> tap,
                      bool outlined = false);
  void collapse();
  std::string shapeKey() const;

  CallController& calls_;
  Gtk::Overlay overlay_;
  Gtk::Box stage_;
  video_surface::VideoSurface* remote_ = nullptr;
  video_surface::VideoSurface* local_ = nullptr;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  KvLabel* status_ = nullptr;
  KvLabel* nameLine_ = nullptr;
  std::string shape_;
  sigc::connection listening_, localFrames_, remoteFrames_;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

// "与 <name> 通话中 <timer>" while active, else "<name> <status>", on the green pill.
class CallPill : public Gtk::Button {
 public:
  CallPill(CallController& calls, std::function<void()> onTap);
  ~CallPill() override;
  std::string text() const;

 private:
  void redraw();
  CallController& calls_;
  KvIcon* icon_ = nullptr;
  KvLabel* label_ = nullptr;
  sigc::connection listening_;
};

}  // namespace chat
