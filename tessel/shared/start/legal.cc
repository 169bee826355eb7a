/*
 * Puts the legal texts on screen and takes the user's agreement to them. A page turns its
 * document's spans into Pango markup and does so again on each theme change, because the colours
 * are written into the markup. The agreement row opens the same pages from its two links, and
 * otherwise treats a left click as a flip of the tick. Since a click on a link also reaches the
 * row, the row works out from the pointer position which of the two was meant.
 */
#include "shared/start/legal.h"

#include "runtime/navigator.h"
#include "runtime/url_launcher.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace {

// Makes text fit for both markup content and a quoted attribute: &, <, > and both quotes become
// entities. GLib allocates the result, so it is copied out and freed here.
std::string escaped(const std::string& s) {
  gchar* e = g_markup_escape_text(s.c_str(), static_cast<gssize>(s.size()));
  std::string out(e);
  g_free(e);
  return out;
}

// A link in the palette's blue, underlined in the same blue.
std::string linkMarkup(const std::string& href, const std::string& text, const KvColors& p) {
  const std::string blue = p.blue.css();
  // The colour sits on a span inside the link, so it takes the place of the theme's own link
  // colour.
  return "<a href=\"" + escaped(href) + "\"><span foreground=\"" + blue + "\" underline=\"single\" underline_color=\"" +
         blue + "\">" + escaped(text) + "</span></a>";
}

constexpr const char* kTextKey = "kv-legal-text";

// The scroller; its text label is kept on it under kTextKey.
Gtk::Widget* legalBody() {
  auto* text = Gtk::make_managed<KvLabel>("", brand::kvSans(15, {KvRole::ink, {}, 1.7}));
  text->set_selectable(true);
  text->set_line_wrap(true);
  text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text->set_valign(Gtk::ALIGN_START);
  // Comes after set_selectable, because GTK makes a label focusable when it becomes selectable.
  text->set_can_focus(false);
  // Connected ahead of GTK's own handler; returning true stops that handler, so the address is not
  // opened twice.
  text->signal_activate_link().connect(
      [](const Glib::ustring& uri) {
        detach(url_launcher::openLink(uri));
        return true;
      },
      false);
  auto* pad = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  pad->set_margin_start(20);
  pad->set_margin_top(12);
  pad->set_margin_end(20);
  pad->set_margin_bottom(32);
  pad->pack_start(*text, false, false);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling: the text has to wrap to the width of the page.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*pad);
  scroll->show_all();
  // The base class takes the scroller before any member of LegalPage exists, so the label travels
  // with it as object data. It is stored as a KvLabel pointer and must be read back as exactly
  // that type, since a void pointer keeps no type.
  g_object_set_data(G_OBJECT(scroll->gobj()), kTextKey, text);
  return scroll;
}

KvPageOpts legalOpts(const legal::Document& doc) {
  KvPageOpts o;
  o.appBar = page_kit::backBar(doc.title);
  o.maxWidth = 720;
  return o;
}

// Completes at once, with nothing shown, when the context has no navigator. The page keeps a
// reference to doc, so doc must outlive it.
Task<void> pushDocument(Gtk::Widget& context, const legal::Document& doc) {
  navigator::Navigator* nav = navigator::of(context);
  if (nav == nullptr) co_return;
  auto* page = Gtk::make_managed<LegalPage>(doc);
  page->show_all();
  const navigator::RouteOptions route;  // named: GCC 12 and temporaries inside co_await
  co_await nav->push(page, route);
}

}  // namespace

// The base is built first, with the scroller from legalBody; only then can text_ be fetched from
// body(). mark() needs both doc_ and text_, so it waits for the constructor's body.
LegalPage::LegalPage(const legal::Document& doc)
    : KvPageScaffold(*legalBody(), legalOpts(doc)),
      doc_(doc),
      text_(static_cast<KvLabel*>(g_object_get_data(G_OBJECT(body().gobj()), kTextKey))) {
  get_style_context()->add_class("kv-legal-page");
  mark();
  theme_ = kv_style::themeChanged().connect([this] { mark(); });
}

// The theme handler holds a bare this, so it must be cut before the page goes.
LegalPage::~LegalPage() { theme_.disconnect(); }

void LegalPage::mark() {
  const KvColors& palette = kv_style::paletteOf(*this);
  std::string markup;
  for (const legal::Span& s : legal::spans(doc_.body))
    markup += s.link ? linkMarkup(s.text, s.text, palette) : escaped(s.text);
  text_->set_markup(markup);
}

Task<void> LegalPage::showTerms(Gtk::Widget& context) { return pushDocument(context, legal::terms()); }

Task<void> LegalPage::showPrivacy(Gtk::Widget& context) { return pushDocument(context, legal::privacy()); }

// ---------------------------------------------------------------- AgreementRow

namespace {

// The compact tick box: an accent square with a white tick, or a hairline outline.
Gtk::Widget* tickBox(const bool& agreed) {
  auto* box = Gtk::make_managed<KvCanvas>(18, 18, [&agreed](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                             const KvColors& p) {
    cairo_t* c = cr->cobj();
    // The 1 px inset leaves room for the outline, whose 1.5 px stroke reaches 0.75 px outside the
    // path.
    brand_paint::roundedRect(c, 1, 1, w - 2, h - 2, 4);
    if (agreed) {
      brand_paint::setColor(c, p.accent);
      // Filling also clears the path, so the tick that follows starts from an empty one.
      cairo_fill(c);
      cairo_set_line_width(c, 2);
      cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
      cairo_move_to(c, w * 0.26, h * 0.52);
      cairo_line_to(c, w * 0.44, h * 0.70);
      cairo_line_to(c, w * 0.76, h * 0.34);
      cairo_set_source_rgb(c, 1, 1, 1);
      cairo_stroke(c);
    } else {
      cairo_set_line_width(c, 1.5);
      brand_paint::setColor(c, p.secondary);
      cairo_stroke(c);
    }
  });
  box->set_valign(Gtk::ALIGN_START);
  box->set_margin_top(1);
  box->get_style_context()->add_class("kv-agree-tick");
  // Its clicks go on to the row (a window that takes no clicks would let them fall past it).
  box->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  return box;
}

}  // namespace

AgreementRow::AgreementRow(bool agreed, std::function<void(bool)> onChanged)
    : agreed_(agreed), onChanged_(std::move(onChanged)) {
  get_style_context()->add_class("kv-agreement");
  set_visible_window(false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_top(4);
  row->set_margin_bottom(4);
  row->pack_start(*tickBox(agreed_), false, false);
  const KvColors& palette = kv_style::paletteOf(*this);
  auto* text = Gtk::make_managed<KvLabel>("", brand::kvSans(12, {KvRole::secondary}));
  text->set_markup("已阅读并同意" + linkMarkup("terms", "《用户协议》", palette) + "和" +
                   linkMarkup("privacy", "《隐私政策》", palette));
  text->set_line_wrap(true);
  text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // "terms" and "privacy" are names, not addresses; returning true keeps GTK from trying to open
  // them.
  text->signal_activate_link().connect(
      [this](const Glib::ustring& which) {
        if (which == "terms") {
          detach(LegalPage::showTerms(*this));
        } else {
          detach(LegalPage::showPrivacy(*this));
        }
        return true;
      },
      false);
  row->pack_start(*text, true, true);
  text_ = text;
  box_ = row;
  add(*row);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  show_all_children();
}

// Does not call onChanged_, so an owner can write its own state back here without being told of it
// again.
void AgreementRow::setAgreed(bool agreed) {
  agreed_ = agreed;
  queue_draw();
}

void AgreementRow::tap() {
  setAgreed(!agreed_);
  if (onChanged_) onChanged_(agreed_);
}

std::string AgreementRow::linkAt(double x, double y) const {
  int lx = 0, ly = 0;
  // Fails while either widget is unrealized; the point then counts as the rest of the row.
  if (!text_ || !const_cast<AgreementRow*>(this)->translate_coordinates(*text_, int(x), int(y), lx, ly)) return "";
  // The layout's own coordinates: the label draws it at its layout offsets, which count
  // from the same origin as its allocation.
  int ox = 0, oy = 0;
  text_->get_layout_offsets(ox, oy);
  const Gtk::Allocation a = text_->get_allocation();
  int index = 0, trailing = 0;
  auto layout = const_cast<Gtk::Label*>(text_)->get_layout();
  // With lx 30, an allocation at 26 and a layout offset of 26, the layout x is 30, or 30720 in
  // Pango units. A point outside the text gives false, hence no link.
  if (!layout->xy_to_index((lx + a.get_x() - ox) * PANGO_SCALE, (ly + a.get_y() - oy) * PANGO_SCALE, index, trailing))
    return "";
  const std::string plain = layout->get_text();
  for (const auto& [name, shown] : {std::pair<const char*, const char*>{"terms", "《用户协议》"}, {"privacy", "《隐私政策》"}}) {
    // Both index and at count UTF-8 bytes. The six characters before the first name take 18 bytes
    // and the name another 18, so "terms" covers bytes 18 to 35; after the 3 bytes of the joining
    // word, "privacy" starts at 39.
    const size_t at = plain.find(shown);
    if (at != std::string::npos && size_t(index) >= at && size_t(index) < at + std::string(shown).size()) return name;
  }
  return "";
}

bool AgreementRow::on_button_release_event(GdkEventButton* e) {
  if (e->button != 1) return false;
  // GTK 3's label lets the release of a link click through to the row: reading a
  // document must not tick the box. The release may come through a child's window, so
  // it is placed by the screen.
  int rx = 0, ry = 0, ox = 0, oy = 0;
  gdk_window_get_root_coords(e->window, int(e->x), int(e->y), &rx, &ry);
  const Gtk::Allocation a = get_allocation();
  // The row has no visible window, so get_window() is its parent's and the allocation is measured
  // in that. A release at screen x 500 on a row starting at 420 is at x 80 in the row.
  get_window()->get_root_coords(a.get_x(), a.get_y(), ox, oy);
  if (!linkAt(rx - ox, ry - oy).empty()) return true;
  tap();
  return true;
}

// ---------------------------------------------------------------- IcpFooter

IcpFooter::IcpFooter() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("kv-icp");
  auto* line = Gtk::make_managed<KvLabel>(legal::icpFiling(), brand::kvSans(11, {KvRole::secondary}));
  line->set_xalign(0.5);
  line->set_margin_top(24);
  pack_start(*line, false, false);
  show_all_children();
}
