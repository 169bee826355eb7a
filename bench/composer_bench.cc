// The composer's field: a keystroke in the middle of a 4,096-unit text with 300
// entities (the edit found by the diff, entities shifted, tags painted, laid out and
// drawn), beside the same keystrokes in a bare GtkTextView in the same run, and in a
// plain GtkTextView holding the same tags (what GTK itself spends on the styled runs);
// the same keystroke in the whole composer bar, whose redraw follows each one; and the
// send-time markdown of 4,096 units with 400 marker pairs.
#include "app/chat/ui/composer_view.h"
#include "app/chat/ui/entity_controller.h"
#include "app/chat/ui/entity_text_view.h"
#include "kit_bench_page.h"
#include "runtime/text.h"

namespace {

constexpr int kKeys = 1000;

std::u16string textOf(size_t units) {
  const std::u16string words = u"周末一起去吃火锅吧 hot pot and noodles ";
  std::u16string t;
  while (t.size() < units) t += words;
  t.resize(units);
  return t;
}

struct Keys {
  std::vector<double> bar;     // with the layout and what runs before the frame (the bar's redraw)
  std::vector<double> whole;   // to the drawn frame
  std::vector<double> edit;    // the insertion's own work: diff, shift, tags
  std::vector<double> layout;  // the insertion and the view's layout of the changed line
};

// One keystroke in the middle of the field, laid out and drawn. The cursor's location
// makes the view lay out the changed line at once, as its validation would.
void typeOne(Gtk::Window& win, Gtk::TextView& view, int i, Keys& out) {
  auto buffer = view.get_buffer();
  buffer->place_cursor(buffer->get_iter_at_offset(buffer->get_char_count() / 2));
  kit_bench::waitForPaint(win);
  const auto t0 = kit_bench::Clock::now();
  buffer->insert_at_cursor(i % 2 ? "a" : "中");
  out.edit.push_back(kit_bench::msSince(t0));
  Gdk::Rectangle at;
  view.get_iter_location(buffer->get_iter_at_mark(buffer->get_insert()), at);
  out.layout.push_back(kit_bench::msSince(t0));
  // The frame waits out the clock's interval after the last one: what is pending runs now.
  while (gtk_events_pending()) gtk_main_iteration_do(false);
  out.bar.push_back(kit_bench::msSince(t0));
  kit_bench::waitForPaint(win);
  out.whole.push_back(kit_bench::msSince(t0));
}

}  // namespace

int main(int argc, char** argv) {
  kit_bench::init(argc, argv);
  Gtk::Window win;
  win.get_style_context()->add_class("kv-window");
  win.set_default_size(420, 640);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  win.add(*col);

  chat::EntityTextController controller;
  const std::u16string text = textOf(4096);
  std::vector<chat::MsgEntity> entities;
  static const char* const types[] = {"bold", "italic", "underline", "strike", "spoiler", "code", "text_link"};
  for (int i = 0; i < 300; ++i) {
    chat::MsgEntity e;
    e.type = types[i % 7];
    e.offset = i * 13;
    e.length = 6 + i % 9;
    if (e.type == "text_link") e.url = "https://corvane.cn";
    entities.push_back(e);
  }
  controller.setWith(text, entities);
  auto* field = Gtk::make_managed<chat::EntityTextView>(controller);
  auto* fieldScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  fieldScroll->add(*field);
  auto* bare = Gtk::make_managed<Gtk::TextView>();
  bare->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  bare->get_buffer()->set_text(text::toUtf8(text));
  auto* bareScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  bareScroll->add(*bare);
  col->pack_start(*fieldScroll, Gtk::PACK_EXPAND_WIDGET);
  col->pack_start(*bareScroll, Gtk::PACK_EXPAND_WIDGET);
  win.show_all();
  kit_bench::waitForPaint(win);

  // The same text and tags copied into a plain view (one tag table for both buffers),
  // typed into without the controller: the floor of a paragraph with these styled runs.
  Gtk::Window styledWin;
  styledWin.get_style_context()->add_class("kv-window");
  styledWin.set_default_size(420, 320);
  auto styledBuffer = Gtk::TextBuffer::create(field->get_buffer()->get_tag_table());
  styledBuffer->insert(styledBuffer->end(), field->get_buffer()->begin(), field->get_buffer()->end());
  auto* styled = Gtk::make_managed<Gtk::TextView>(styledBuffer);
  styled->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  auto* styledScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  styledScroll->add(*styled);
  styledWin.add(*styledScroll);
  styledWin.show_all();
  kit_bench::waitForPaint(styledWin);

  // The composer bar over the same text, in a group where the user may post.
  auto chatInfo = std::make_shared<chat::ChatInfo>();
  chatInfo->id = 1;
  chatInfo->type = "group";
  chatInfo->perms = {{"in_chat", true}, {"send_messages", true}};
  auto composer = chat::ComposerState::create(chatInfo, {}, chat::ComposerActions{});
  composer->init();
  composer->controller().setWith(text, entities);
  Gtk::Window barWin;
  barWin.get_style_context()->add_class("kv-window");
  barWin.set_default_size(420, 320);
  auto* barPage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* bar = Gtk::make_managed<chat::ComposerView>(composer, nullptr);
  barPage->pack_end(*bar, Gtk::PACK_SHRINK);
  barWin.add(*barPage);
  barWin.show_all();
  kit_bench::waitForPaint(barWin);

  // The views take turns key by key, so the shared machine's drift falls on all alike.
  Keys entityKeys, bareKeys, styledKeys, barKeys;
  for (int i = 0; i < kKeys; ++i) {
    field->grab_focus();
    typeOne(win, *field, i, entityKeys);
    bare->grab_focus();
    typeOne(win, *bare, i, bareKeys);
    styled->grab_focus();
    typeOne(styledWin, *styled, i, styledKeys);
    bar->field().grab_focus();
    typeOne(barWin, bar->field(), i, barKeys);
  }
  kit_bench::printPercentiles("keystroke with layout, 4096 units, 300 entities", entityKeys.layout);
  kit_bench::printPercentiles("keystroke with layout, same tags, plain GtkTextView", styledKeys.layout);
  kit_bench::printPercentiles("keystroke with layout, bare GtkTextView", bareKeys.layout);
  kit_bench::printPercentiles("keystroke with layout, the composer bar", barKeys.layout);
  kit_bench::printPercentiles("keystroke until the frame's turn, 300 entities", entityKeys.bar);
  kit_bench::printPercentiles("keystroke until the frame's turn, the composer bar", barKeys.bar);
  kit_bench::printPercentiles("keystroke to frame, 4096 units, 300 entities", entityKeys.whole);
  kit_bench::printPercentiles("keystroke to frame, same tags, plain GtkTextView", styledKeys.whole);
  kit_bench::printPercentiles("keystroke to frame, bare GtkTextView", bareKeys.whole);
  kit_bench::printPercentiles("keystroke to frame, the composer bar", barKeys.whole);
  kit_bench::printPercentiles("keystroke's edit (diff, shift, tags), 300 entities", entityKeys.edit);
  kit_bench::printPercentiles("keystroke's edit, same tags, plain GtkTextView", styledKeys.edit);
  kit_bench::printPercentiles("keystroke's edit, bare GtkTextView", bareKeys.edit);
  std::printf("entities left after the keystrokes: %zu, in the bar %zu\n", controller.entities().size(),
              composer->controller().entities().size());

  // Markdown: 400 marker pairs of every kind in 4,096 units.
  std::u16string marked;
  static const std::u16string pairs[] = {u"**", u"__", u"~~", u"||", u"`"};
  for (int i = 0; marked.size() < 4096; ++i) {
    const std::u16string& m = pairs[i % 5];
    if (i < 400) marked += m + u"词" + text::toUtf16(std::to_string(i)) + m + u" ";
    else marked += u"文";
  }
  marked.resize(4096);
  std::vector<double> parse;
  size_t found = 0;
  for (int r = 0; r < 50; ++r) {
    const auto t0 = kit_bench::Clock::now();
    auto [out, ents] = entity_controller::parseMarkdown(marked, {});
    parse.push_back(kit_bench::msSince(t0));
    found = ents.size();
  }
  kit_bench::printPercentiles("parseMarkdown, 4096 units, 400 marker pairs", parse);
  std::printf("entities found: %zu\n", found);
  return 0;
}
