// One message (or album) inside its row: the bare forms (sticker, dice, video note, big
// emoji), the media-only pictures with the time on them, and bubbles with the sender,
// posting chat, forward and reply headers, the kind's content, the rich text with the
// meta line at its end, the link preview, the signature and the reactions.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/chat/models.h"
#include "app/chat/ui/actions.h"
#include "app/chat/ui/plate.h"

namespace chat {

// Time, views, edited, silent and the delivery mark, in one line.
class Meta : public Gtk::Box {
 public:
  Meta(MessagePtr m, const ChatInfo& chat, bool mine, bool onMedia, std::function<void()> retry);
  row_rules::Delivery delivery() const { return delivery_; }

 private:
  row_rules::Delivery delivery_;
};

class Bubble : public Plate {
 public:
  Bubble(MessagePtr message, ChatPtr chat, bool mine, Album album, double maxWidth, BubbleActions actions,
         bool showName, bool tail);
  void setMaxWidth(double w);
  bool bare() const { return bare_; }
  bool mediaOnly() const { return mediaOnly_; }
  double maxWidth() const { return maxWidth_; }
  // The run's end moved: only the corner on the sender's side changes.
  void setTail(bool tail) {
    tail_ = tail;
    setCorners(row_rules::corners(mine_, tail));
  }
  bool tail() const { return tail_; }

 protected:
  void get_preferred_width_vfunc(int& min, int& nat) const override;
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override;

 private:
  void build();
  void buildBare();
  void buildBubble();
  Gtk::Widget* content();
  Gtk::Widget* meta(bool onMedia);
  Gtk::Widget* reactions();
  Gtk::Widget* replyHeader();
  void pad(Gtk::Widget& w, int top = 0, int bottom = 0, int side = 10);

  MessagePtr m_;
  ChatPtr chat_;
  bool mine_;
  Album album_;
  double maxWidth_;
  BubbleActions actions_;
  bool showName_, tail_;
  bool bare_ = false, mediaOnly_ = false;
};

}  // namespace chat
