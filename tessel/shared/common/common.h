// The small dialogs and labels the personal video pages, the creator pages, music and
// forum share: a toast, a confirmation, a one-field prompt, the view of a failed load,
// the sign-in prompt of signed-out pages, a section heading and an outlined tag; and a
// text field that admits a number of user-perceived characters with a counter.
#pragma once

#include <gtkmm.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/common/common_text.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"

namespace common {

// A brief snackbar at the overlay host around `context`; nothing without one.
void vToast(Gtk::Widget& context, const std::string& message);
// The failure's text (videoErrorText).
void vToast(Gtk::Widget& context, std::exception_ptr error);

struct ConfirmOpts {
  std::optional<std::string> body{};
  bool danger = false;  // the ok button in red
  std::string ok = "确定";
};
// "取消" and the ok button; true only when ok was pressed (dismissing gives false).
Task<bool> vConfirm(Gtk::Widget& context, std::string title, ConfirmOpts o = {});

struct PromptOpts {
  std::string hint{};
  std::string initial{};
  int maxLines = 1;
  std::string ok = "确定";
  // A message keeps the dialog open and shows under the field; none accepts.
  std::function<std::optional<std::string>(const std::string&)> validate{};
};
// One field of at most `maxLength` user-perceived characters; the text exactly as typed,
// or none when cancelled or dismissed.
Task<std::optional<std::string>> vPrompt(Gtk::Widget& context, int maxLength, std::string title, PromptOpts o = {});

// A 503 gives the bowl and the service's message without a retry; anything else a
// failure view whose "重试" runs `retry`.
Gtk::Widget* videoErrorView(std::exception_ptr error, std::function<void()> retry);

}  // namespace common

// A prompt's field of at most `maxLength` user-perceived characters (a flag emoji is one)
// with its "n/max" counter: the kit's field, or its text area for `lines` > 1, with a line
// for a refusal under it. Takes the focus when shown.
class KvLimitedField : public Gtk::Box {
 public:
  KvLimitedField(int maxLength, const std::string& hint, const std::string& initial, int lines = 1);
  std::string text() const;
  void setMessage(const std::optional<std::string>& message);
  Gtk::Widget& input() { return *input_; }
  std::string counterText() const;

 private:
  size_t max_;
  KvField* entry_ = nullptr;
  KvTextArea* area_ = nullptr;
  Gtk::Widget* input_ = nullptr;
  KvLabel* message_;
  LifeToken life_;
};

// The sign-in prompt of a signed-out page: the bowl, the message and "登录 / 注册",
// which runs `signIn` and, when it answers true, `onLoggedIn`.
class VideoLoginGate : public Gtk::Box {
 public:
  VideoLoginGate(const std::string& message, std::function<Task<bool>()> signIn, std::function<void()> onLoggedIn);

 private:
  LifeToken life_;
};

// A heading row: the title in 14 semibold accent, filling the row, then `trailing`.
class VSection : public Gtk::Box {
 public:
  explicit VSection(const std::string& title, Gtk::Widget* trailing = nullptr);
};

// A small outlined label: 11 pt text in `color` (secondary by default), a 1 px border in
// the same colour at 60 %, radius 4.
class VTag : public Gtk::Box {
 public:
  explicit VTag(const std::string& text, KvInk color = KvRole::secondary);
};
