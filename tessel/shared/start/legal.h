// The legal documents on screen: the full-text page with tappable web links, the
// agreement tick under the sign-in form, and the ICP filing line at its foot.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "runtime/task.h"
#include "shared/kit/responsive.h"
#include "shared/start/legal_text.h"

class KvLabel;

class LegalPage : public KvPageScaffold {
 public:
  explicit LegalPage(const legal::Document& doc);
  ~LegalPage() override;

  // Push the user agreement or the privacy policy over the page (or dialog) of
  // `context`; complete when it is closed.
  static Task<void> showTerms(Gtk::Widget& context);
  static Task<void> showPrivacy(Gtk::Widget& context);

  KvLabel& text() { return *text_; }

 private:
  void mark();
  const legal::Document& doc_;
  KvLabel* text_;
  sigc::connection theme_;
};

// "已阅读并同意《用户协议》和《隐私政策》" behind a tick box; a tap anywhere but on a
// document's name flips it.
class AgreementRow : public Gtk::EventBox {
 public:
  AgreementRow(bool agreed, std::function<void(bool)> onChanged);
  void setAgreed(bool agreed);
  bool agreed() const { return agreed_; }
  // Flips the tick as a tap on the row does.
  void tap();
  // The document link under (x, y) of the row ("terms", "privacy"), or "" for the rest.
  std::string linkAt(double x, double y) const;

 protected:
  bool on_button_release_event(GdkEventButton* e) override;

 private:
  bool agreed_;
  std::function<void(bool)> onChanged_;
  Gtk::Widget* box_;
  Gtk::Label* text_ = nullptr;
};

// The ICP filing line.
class IcpFooter : public Gtk::Box {
 public:
  IcpFooter();
};
