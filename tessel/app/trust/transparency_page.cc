/*
 * Shows public datasets as collapsible sections, each with a verdict in its header. One
 * TransparencyState loads them and emits changed; an idle redraw then picks one of three stack
 * children: skeleton, error or content. For the content, redraw() judges every dataset and hands
 * the verdict and the raw slot to the Section with the same index, which rebuilds its widgets.
 * Opening a section goes through the same redraw, so a section stores no loaded data, just whether
 * it is open.
 */
#include "app/trust/transparency_page.h"

#include "app/trust/transparency_sections.h"
#include "app/trust/trust_widgets.h"
#include "runtime/kv_clock.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/ui_bits.h"
#include "shared/start/analytics.h"

using namespace transparency;
using namespace trust_widgets;

// One collapsible dataset. i_ indexes datasets(), the state's slots and the page's sections_
// alike. The section is a child of the page, so page_ stays valid while it is in use.
class TransparencyPage::Section : public Gtk::Box {
 public:
  Section(TransparencyPage& page, size_t i)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), page_(page), i_(i), open_(datasets()[i].initiallyOpen),
        inner_(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10)) {
    get_style_context()->add_class("kv-transparency-section");
    pack_start(*card(inner_), false, false);
  }
  bool open() const { return open_; }
  void toggle() {
    // open_ changes at once while the widgets follow in the next redraw, so sectionOpen() may be
    // ahead of the screen.
    open_ = !open_;
    page_.redraw_.schedule();
  }

  void update(const Judged& j, const Slot& s, const std::vector<std::string>& days) {
    kvClear(inner_);
    const DatasetInfo& info = datasets()[i_];
    const KvRole tint = verdictRole(j.verdict);
    auto* head = row(10);
    auto* icon = Gtk::make_managed<KvIcon>(info.icon, 22, tint, true);
    icon->set_valign(Gtk::ALIGN_START);
    head->pack_start(*icon, false, false);
    auto* titles = column(2);
    titles->pack_start(*text(info.title, 15.5, KvRole::ink, 600), false, false);
    auto* summary = text(j.summary, 12.5, tint);
    summary->get_style_context()->add_class("kv-section-summary");
    titles->pack_start(*summary, false, false);
    head->pack_start(*titles, true, true);
    auto* chevron = Gtk::make_managed<KvIcon>(open_ ? "expand_less" : "expand_more", 22, KvRole::secondary);
    chevron->set_valign(Gtk::ALIGN_CENTER);
    head->pack_end(*chevron, false, false);
    auto* tap = Gtk::make_managed<KvTap>([this] { toggle(); });
    tap->add(*head);
    tap->get_style_context()->add_class("kv-section-head");
    inner_.pack_start(*tap, false, false);
    if (open_) {
      // Loading is tested first, so the skeleton shows even if an earlier error or data is still
      // in the slot. A slot with none of the three shows its header alone.
      if (s.loading) {
        auto* box = Gtk::make_managed<Gtk::Box>();
        box->set_size_request(-1, 144);
        box->pack_start(*Gtk::make_managed<SkeletonList>(2), true, true);
        inner_.pack_start(*box, false, false);
      } else if (s.error) {
        // The handler captures the page and the index rather than s, a reference it could not rely
        // on after this call.
        TransparencyPage* page = &page_;
        const size_t i = i_;
        inner_.pack_start(*Gtk::make_managed<KvError>("这项暂时取不到。\n" + *s.error,
                                                      [page, i] { detach(page->state_->fetch(i)); }),
                          false, false);
      } else if (s.data) {
        inner_.pack_start(*transparency_sections::body(info.id, *s.data, days), false, false);
      }
    }
    inner_.show_all();
    // The section's size was measured for what it showed before; measure it anew.
    queue_resize();
  }

 private:
  TransparencyPage& page_;
  size_t i_;
  bool open_;
  Gtk::Box& inner_;
};

TransparencyPage::TransparencyPage(const PageContext& ctx)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::make_shared<TransparencyState>(ctx.api())),
      errorHolder_(Gtk::ORIENTATION_VERTICAL), introHolder_(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("kv-transparency-page");
  auto* content = column(10);
  content->set_border_width(16);
  content->pack_start(introHolder_, false, false);
  for (size_t i = 0; i < kDatasets; ++i) {
    sections_[i] = Gtk::make_managed<Section>(*this, i);
    // The heading goes before the fourth section, index 3, leaving 0 to 2 above it.
    if (i == 3) content->pack_start(*sectionTitle("展开看更细的"), false, false);
    content->pack_start(*sections_[i], false, false);
  }
  content->pack_start(*stamp("这一页的数字全部来自平台公开接口(/transparency/*,无需登录,任何人都可以自己请求一遍对照)。"
                             "我们不做「一切正常」的汇总:核账差一分钱、探针缺一档、平台倒贴,都按原样显示。"),
                      false, false);
  auto state = state_;
  // redraw() switches by these names and mode() returns them, so they must stay in step.
  stack_.add(*Gtk::make_managed<SkeletonList>(6), "skeleton");
  stack_.add(errorHolder_, "error");
  stack_.add(*refreshableList(*content, [state]() { return state->loadAll(); }), "content");
  pack_start(*pageFrame("平台体检", stack_, 1440), true, true);
  // Drawn from an idle, so a retry or header tap never deletes the button it came from while
  // its handler runs.
  state_->changed.connect(sigc::track_obj([this] { redraw_.schedule(); }, *this));
  // GtkStack switches only to a visible child, so show_all() has to come before the first
  // redraw(). Loading starts last, with changed already connected.
  show_all();
  redraw();
  Analytics::track("view_transparency");
  detach(state_->loadAll());
}

TransparencyPage::~TransparencyPage() { state_->unmount(); }

bool TransparencyPage::sectionOpen(size_t i) const { return sections_.at(i)->open(); }
void TransparencyPage::toggleSection(size_t i) { sections_.at(i)->toggle(); }
std::string TransparencyPage::mode() const { return stack_.get_visible_child_name(); }

void TransparencyPage::redraw() {
  const size_t done = state_->done(), failed = state_->failed();
  if (done == 0) {
    stack_.set_visible_child("skeleton");
    return;
  }
  // With some but not all datasets failed, the content is shown and a failed section carries its
  // own message when open.
  if (failed == kDatasets) {
    auto state = state_;
    showIn(errorHolder_, Gtk::make_managed<KvError>("十项数据都取不到,可能是网络断了。\n" + state_->slot(0).error.value_or(""),
                                                    [state] { detach(state->loadAll()); }));
    stack_.set_visible_child("error");
    return;
  }
  // Computed once per redraw, so the verdicts and the section bodies work from the same days.
  days_ = calendar(kv_clock::now());
  showIn(introHolder_, transparency_sections::intro(failed));
  for (size_t i = 0; i < kDatasets; ++i) sections_[i]->update(state_->judged(i, days_), state_->slot(i), days_);
  stack_.set_visible_child("content");
}
