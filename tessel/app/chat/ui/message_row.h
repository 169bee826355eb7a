// One entry of the conversation's message list: the bubble on the sender's side, the
// group avatar at the end of a run, the selection circle, the jump highlight, the long
// press, swipe to reply and the bot's inline keyboard. Service messages are a centred
// chip with none of these.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/chat/ui/actions.h"
#include "app/chat/ui/row_rules.h"
#include "runtime/tween.h"
#include "runtime/weak_guard.h"

namespace chat {

class Bubble;
class InlineKeyboard;

using row_rules::RunPos;

// Shifts its bubble by the swipe offset while drawing and draws the reply arrow.
class SwipeToReply : public Gtk::EventBox {
 public:
  SwipeToReply(std::function<void()> onReply, Bubble& bubble);
  // Drives the machine as a drag does (tests, touchpads).
  void dragBy(double dx);
  void dragEnd();
  const row_rules::Swipe& swipe() const { return swipe_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  bool onScroll(GdkEventScroll* e);
  std::function<void()> onReply_;
  Bubble& bubble_;
  row_rules::Swipe swipe_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  double lastX_ = 0;
  bool horizontal_ = false;
};

class MessageRow : public Gtk::EventBox {
 public:
  MessageRow(MessagePtr message, ChatPtr chat, int64_t myId, BubbleActions actions, Album album, RunPos pos,
             bool selecting, bool selected, bool highlighted);
  ~MessageRow() override;

  bool mine() const { return mine_; }
  Bubble* bubble() const { return bubble_; }
  SwipeToReply* swipe() const { return swipe_; }
  InlineKeyboard* keyboard() const { return keyboard_; }
  // The highlight drawn now (0..1 of its colour).
  double highlight() const { return highlight_; }
  void setHighlighted(bool on);
  // The bubbles' width limit follows the width the row is given.
  void setWindowWidth(double width);
  RunPos runPos() const { return pos_; }
  // Moves the row to another place in its run without building it again (margins, the
  // group avatar, the tail); false where that would change the bubble's content.
  bool setRunPos(RunPos pos);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  void buildService();
  void build();
  Gtk::Widget* avatar();
  MessagePtr m_;
  ChatPtr chat_;
  int64_t myId_;
  BubbleActions actions_;
  Album album_;
  RunPos pos_;
  bool selecting_, selected_, highlighted_;
  bool mine_ = false;
  Bubble* bubble_ = nullptr;
  SwipeToReply* swipe_ = nullptr;
  InlineKeyboard* keyboard_ = nullptr;
  Gtk::Box* column_ = nullptr;
  Gtk::Box* line_ = nullptr;
  Gtk::Box* slot_ = nullptr;
  double highlight_ = 0;
  Tween fade_;
  Glib::RefPtr<Gtk::GestureMultiPress> tap_;
  sigc::connection motionConn_;
  LifeToken life_;
};

}  // namespace chat
