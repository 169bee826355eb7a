// The player that pages embed: the frame (picture, danmaku, gestures, indicators, bars,
// panels, lock, hints and toasts) in a 16:9 box, and the switch to the full-screen page.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/video/player/player_frame_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/key_handlers.h"
#include "runtime/weak_guard.h"
#include "shared/kit/net_image.h"
#include "shared/kit/page_context.h"

namespace video_surface {
class VideoSurface;
}

namespace video {

class DanmakuLayer;
class KvVideoController;
class PlayerProgressBar;
class PlayerFade;
class PlayerIconButton;
class PlayerTextButton;
class SpriteThumb;

struct PlayerFrameInputs {
  std::shared_ptr<KvVideoController> controller;
  bool fullscreen = false;
  std::string videoKey;               // "inline-<n>" or "fullscreen"
  std::function<void()> onFullscreen;  // inline: enter; full screen: leave
  std::function<void()> onBack;        // none: the back button is disabled
  std::string title;
};

// An event box around the layers, so pointer moves over any of them reach it.
class PlayerFrame : public Gtk::EventBox {
 public:
  PlayerFrame(PageContext ctx, PlayerFrameInputs in);
  ~PlayerFrame() override;

  PlayerFrameState& state() { return *state_; }
  const PlayerFrameInputs& inputs() const { return in_; }
  // Another video surface key: a fresh surface is attached.
  void setVideoKey(std::string key);
  DanmakuLayer* danmakuLayer() const { return layer_; }
  PlayerProgressBar& progressBar() { return *bar_; }
  video_surface::VideoSurface* surface() const { return surface_; }
  // The error shown over the picture; empty while none is.
  std::string errorMessage() const { return error_.get_visible() ? std::string(errorText_.get_text()) : std::string(); }
  // Whether keys reach this frame: mapped, on its navigator's top page, no text field focused.
  bool keysReach() const;
  // Opens the danmaku sender over this frame; the auto-hide waits for it.
  Task<void> openSender();

 protected:
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  void buildGestures();
  void buildBars();
  void redraw();
  void redrawSurface();
  void redrawIndicators();
  void redrawPanel();
  void placePreview();
  bool onKey(const key_handlers::Key& k);

  PageContext ctx_;
  PlayerFrameInputs in_;
  std::unique_ptr<PlayerFrameState> state_;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }, IdleRedraw::Turn::beforePaint};
  sigc::connection controllerConn_, stateConn_;

  Gtk::Overlay overlay_;
  Gtk::DrawingArea picture_;            // black, the cover
  KvPixbuf cover_;
  bool held_ = false;                    // a long press ran: its release is no tap
  Gtk::Box surfaceHolder_, dim_, layerHolder_, indicators_, toastBox_, resumeBox_, previewBox_;
  Gtk::DrawingArea gestures_;  // draws nothing; its own window takes the pointer
  Gtk::EventBox error_, panelLayer_;
  Gtk::Label errorText_;
  video_surface::VideoSurface* surface_ = nullptr;
  std::string surfaceKey_;
  DanmakuLayer* layer_ = nullptr;
  PlayerProgressBar* bar_ = nullptr;
  SpriteThumb* previewThumb_ = nullptr;
  Gtk::Label* previewLabel_ = nullptr;
  PlayerFade* top_ = nullptr;
  PlayerFade* bottom_ = nullptr;
  PlayerFade* lock_ = nullptr;
  PlayerIconButton* lockButton_ = nullptr;
  PlayerIconButton* playButton_ = nullptr;
  PlayerIconButton* danmakuToggle_ = nullptr;
  PlayerTextButton* speedButton_ = nullptr;
  PlayerTextButton* qualityButton_ = nullptr;
  Gtk::Label* timeLabel_ = nullptr;
  Gtk::Label* positionLabel_ = nullptr;
  Gtk::Label* durationLabel_ = nullptr;
  std::string barsShape_, indicatorShape_;
  SpriteThumb* seekThumb_ = nullptr;
  Gtk::Label* indicatorText_ = nullptr;
  Gtk::Label* resumeLabel_ = nullptr;
  Gtk::Label* toastLabel_ = nullptr;
  FramePanel shownPanel_ = FramePanel::none;
  double shownPanelWidth_ = 0;
  Glib::RefPtr<Gtk::GestureMultiPress> taps_;
  Glib::RefPtr<Gtk::GestureLongPress> hold_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  double dragX_ = 0, dragY_ = 0, lastDx_ = 0, lastDy_ = 0;
  bool dragging_ = false;
  bool moved_ = false;  // the press went past the drag threshold: its release is no tap
  std::unique_ptr<key_handlers::Registration> keys_;
  std::function<void()> exitHookCancel_;
};

// How the view puts its window into full screen and asks whether it is; the real window
// calls unless a test put in its own (a window manager answers them, and a test display
// may have none).
struct WindowFullscreen {
  std::function<bool(GtkWindow*)> isFullscreen;
  std::function<void(GtkWindow*, bool)> set;
};
WindowFullscreen& windowFullscreen();

// The player in a 16:9 box; owns the switch to the full-screen page and back.
class KvVideoView : public Gtk::Box {
 public:
  KvVideoView(PageContext ctx, std::shared_ptr<KvVideoController> controller, std::function<void()> onBack,
              std::string title);
  ~KvVideoView() override;

  PlayerFrame& frame() { return *frame_; }
  const std::shared_ptr<KvVideoController>& controller() const { return controller_; }
  bool inFullscreen() const { return inFullscreen_; }
  int generation() const { return generation_; }
  // Opens the full-screen page; ignored while one is up or opening.
  void enterFullscreen();

 private:
  Task<void> fullscreenRun();
  PageContext ctx_;
  std::shared_ptr<KvVideoController> controller_;
  std::string title_;
  PlayerFrame* frame_;
  int generation_ = 0;
  bool inFullscreen_ = false;
  LifeToken life_;
};

}  // namespace video
