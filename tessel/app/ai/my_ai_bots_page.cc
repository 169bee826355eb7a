/*
 * Builds the page where a user manages bots and the local model's settings. The data lives in
 * AiBotsState: taps call into it, and its changed signal leads back to redraw(), which clears the
 * content column and builds it again from the state. Toasts and result dialogs arrive as signals
 * as well. Creating, editing and deleting are coroutines that open a dialog, wait for the answer,
 * check that the page still exists and then pass the input on to the state.
 */
#include "app/ai/my_ai_bots_page.h"

#include "runtime/overlay.h"
#include "runtime/result_slot.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/models/lenient.h"

using namespace page_kit;
using kit_bits::text;
using Json = AiBotsState::Json;

namespace {

// The runner keeps up to 20 lines; a card shows the newest six of them.
constexpr size_t kShownSteps = 6;

const char* const kPledges[] = {
    "平台不出算力、不存模型 —— 我们只负责搭台子。你自己带模型:跑在这台设备上,或者填一个你能用的公网地址。",
    "它是明确标注的机器人:Corvane号以 bot 结尾,名片上挂「机器人」和「AI」两个标。不能拿它假装成人。",
    "它的点赞和回复不进任何公开榜单和推荐权重 —— 推荐公式是公开可复算的,自己刷自己等于自己骗自己。",
};

// Returns the widget it was given, so a class can be added in the middle of a packing call.
Gtk::Widget* classed(Gtk::Widget* w, const char* cls) {
  w->get_style_context()->add_class(cls);
  return w;
}

// A field's label over it and its note under it.
Gtk::Box* labelled(const std::string& label, Gtk::Widget& field, const std::string& note = "", int noteLines = 2) {
  auto* col = column(4);
  col->pack_start(*text(label, 13, KvRole::ink, 500), false, false);
  col->pack_start(field, false, false);
  if (!note.empty()) col->pack_start(*text(note, 12, KvRole::secondary, 400, noteLines), false, false);
  return col;
}

// Drops the emphasis marks from a text, since the label would show them as they are: "**不会上传**"
// becomes "不会上传". Each round erases two characters, so the loop ends; a single star stays.
std::string withoutStars(std::string s) {
  for (size_t at; (at = s.find("**")) != std::string::npos;) s.erase(at, 2);
  return s;
}

// Two choices with notes, one of them picked.
class ModeChoice : public Gtk::Box {
 public:
  // The order of the add() calls fixes the indexes: 0 is "client", the same default as in NewBot.
  // pick() comes last because it paints the icons that add() has made.
  ModeChoice() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
    add("本机模型", "client", "跑在这台设备上。地址和密钥不上传,这一页开着的时候它才说话");
    add("公网地址", "server", "你填一个地址,平台按节奏去调。App 关着它也会说话,但地址和密钥要交给我们(密钥加密存)");
    pick(0);
  }
  const std::string& mode() const { return values_[picked_]; }

 private:
  void add(const std::string& label, const std::string& value, const std::string& note) {
    // The index is taken before the push, so it names the entry being added. values_ and icons_
    // grow together here and must stay the same length, because pick() uses one index for both.
    const size_t i = values_.size();
    values_.push_back(value);
    auto* icon = make<KvIcon>("radio_button_unchecked", 20, KvRole::secondary);
    icons_.push_back(icon);
    auto* words = column(2);
    words->pack_start(*text(label, 14, KvRole::ink, 500), false, false);
    words->pack_start(*text(note, 12, KvRole::secondary, 400, 3), false, false);
    auto* r = row(10);
    icon->set_valign(Gtk::ALIGN_START);
    r->pack_start(*icon, false, false);
    r->pack_start(*words, true, true);
    auto* t = kit_bits::tap(*r, [this, i] { pick(i); }, std::string("mode-") + value);
    pack_start(*t, false, false);
  }
  // Repaints both icons and not just the new one, so the former choice is unmarked without having
  // to be remembered.
  void pick(size_t i) {
    picked_ = i;
    for (size_t k = 0; k < icons_.size(); ++k) {
      icons_[k]->setIcon(k == i ? "radio_button_checked" : "radio_button_unchecked");
      icons_[k]->setColor(k == i ? KvInk(KvRole::accent) : KvInk(KvRole::secondary));
    }
  }
  std::vector<std::string> values_;
  std::vector<KvIcon*> icons_;
  size_t picked_ = 0;
};

}  // namespace

MyAiBotsPage::MyAiBotsPage(const PageContext& ctx)
    : KvPageScaffold(*column(), KvPageOpts{.appBar = backBar("我的 AI 机器人")}),
      ctx_(ctx),
      state_(AiBotsState::create(ctx.api(), ctx.prefs())) {
  get_style_context()->add_class("ai-bots-page");
  content_ = column(12);
  padded(*content_, 16, 16);
  auto* scroll = scroller(*content_);
  pull_ = make<KvPullRefresh>(*scroll, [this] { detach(state_->load()); });
  // The cast relies on the column() handed to the scaffold above being a Gtk::Box; another kind of
  // body would break it.
  auto& b = static_cast<Gtk::Box&>(body());
  b.pack_start(*pull_, false, false);
  b.pack_start(*scroll, true, true);
  body().show_all();
  // Goes through redraw_ and does not call redraw() here: redraw() clears away the very button or
  // switch whose click may have caused the change.
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->toast.connect([this](const std::string& t) { ctx_.snack(t); });
  state_->dialog.connect([this](BotDialog d) { showResult(std::move(d)); });
  // Drawn once before the load, so the page is not blank while the reply is on its way; as long as
  // bots() has no value, the spinner stands in for the list.
  redraw();
  detach(state_->load());
}

// Closing the page ends the runner: a client-mode bot speaks only while it is open.
MyAiBotsPage::~MyAiBotsPage() { state_->close(); }

// The address and model rows open the same editor, since both are saved together with the key. An
// empty setting shows a hint as subtitle in place of a value. The third row sends a test question
// straight from this device and needs no bot.
Gtk::Widget* MyAiBotsPage::localGroup() {
  const LocalModel& m = state_->local();
  auto st = state_;
  auto edit = [this] { detach(editLocal()); };
  KvEntryTileOpts addr;
  if (m.endpoint().empty()) addr.subtitle = "还没填 —— 本机模式的号填了才说得出话";
  else addr.value = m.endpoint();
  addr.onTap = edit;
  KvEntryTileOpts name;
  if (m.model().empty()) name.subtitle = "还没填";
  else name.value = m.model();
  name.onTap = edit;
  KvEntryTileOpts probe;
  probe.subtitle = "在这台设备上直接问一句 —— 服务端够不着这里,探不了";
  probe.onTap = [st] { detach(st->tryLocal()); };
  std::vector<Gtk::Widget*> rows{classed(make<KvEntryTile>("地址", addr), "local-endpoint"),
                                 classed(make<KvEntryTile>("模型名", name), "local-model"),
                                 classed(make<KvEntryTile>("试一下", probe), "local-try")};
  return classed(make<KvEntryGroup>(rows, std::string("本机模型(只存在这台设备上)")), "local-group");
}

Gtk::Widget* MyAiBotsPage::botCard(const Json& bot) {
  auto st = state_;
  const int64_t id = ai_bots_state::botId(bot);
  const bool client = ai_bots_state::clientMode(bot);
  // There is one runner for the whole page, so it counts for this card only when the bot ids
  // match. On the other cards `runner` is null, and they offer to start.
  const BotRunner* runner = st->runner() && st->runner()->botUserId() == id ? st->runner() : nullptr;
  auto* col = column(6);

  auto* top = row(8);
  top->pack_start(*text(lenient::textOr(bot, "name"), 16, KvRole::ink, 700, 1), false, false);
  auto* chip = make<KvChip>("AI", KvChipOpts{.dense = true});
  chip->set_valign(Gtk::ALIGN_CENTER);
  top->pack_start(*chip, false, false);
  auto* sw = make<KvSwitch>(lenient::flag(bot, "active"), [st, id](bool on) { detach(st->toggle(id, on)); }, true,
                            "启用");
  sw->get_style_context()->add_class("bot-active");
  top->pack_end(*sw, false, false);
  col->pack_start(*top, false, false);

  col->pack_start(*text(ai_bots_state::statsLine(bot), 13, KvRole::secondary), false, false);
  const std::string persona = lenient::textOr(bot, "persona");
  if (!persona.empty()) col->pack_start(*text(persona, 13, KvRole::ink), false, false);
  col->pack_start(*text(ai_bots_state::modeLine(bot), 12, KvRole::secondary), false, false);

  auto* actions = row(8);
  // A client-mode bot is driven from this page, so it gets the start and stop button. The others
  // are called by the service and get a probe instead.
  if (client) {
    auto* run = kvButton(runner && runner->running() ? "停下" : "开始说话", "outlined", [st, id] { st->run(id); });
    run->get_style_context()->add_class("bot-run");
    actions->pack_start(*run, false, false);
  } else {
    auto* probe = kvButton("试一下", "outlined", [st, id] { detach(st->probe(id)); });
    probe->get_style_context()->add_class("bot-probe");
    actions->pack_start(*probe, false, false);
  }
  auto* del = make<Gtk::Button>();
  del->get_style_context()->add_class("kv-text");
  del->get_style_context()->add_class("bot-delete");
  del->add(*text("删掉", 14, KvRole::red, 500));
  // The handler keeps its own copy of the record: `bot` refers into the state's list, which a
  // reload may replace while the card is still on screen.
  del->signal_clicked().connect([this, bot] { detach(deleteBot(bot)); });
  actions->pack_end(*del, false, false);
  col->pack_start(*actions, false, false);

  // Tests for a runner, not for a running one, so the log stays readable after a stop.
  if (client && runner) {
    auto* log = column(2);
    log->get_style_context()->add_class("bot-log");
    log->pack_start(*text(ai_bots_state::runnerStatus(*runner), 12, KvRole::secondary), false, false);
    // steps() returns a copy with the newest line first, so counting up from 0 gives the latest
    // ones.
    const auto steps = runner->steps();
    for (size_t i = 0; i < steps.size() && i < kShownSteps; ++i)
      log->pack_start(*text(ai_bots_state::stepLine(steps[i]), 12, steps[i].ok ? KvRole::ink : KvRole::red, 400, 2),
                      false, false);
    col->pack_start(*log, false, false);
  }
  return classed(make<KvCard>(*col), "bot-card");
}

void MyAiBotsPage::redraw() {
  const auto& s = *state_;
  // A pull to refresh has no end signal of its own here: the redraw that follows a state change is
  // what takes its indicator away.
  pull_->setRefreshing(false);
  kvClear(*content_);
  auto* pledge = column(6);
  pledge->pack_start(*text("模型是你自己的", 15, KvRole::ink, 600), false, false);
  for (const char* line : kPledges) pledge->pack_start(*text(std::string("· ") + line, 13, KvRole::secondary), false, false);
  content_->pack_start(*classed(make<KvCard>(*pledge), "pledge-card"), false, false);

  // The notice needs loaded limits that say "enabled" is off. Before they arrive nothing is
  // claimed, and a record without the member counts as enabled.
  if (s.limits() && !lenient::flag(*s.limits(), "enabled", true)) {
    auto* off = text("AI 机器人现在没开放。已经建好的还在,但一个字都不会发。", 13, KvRole::red, 500);
    auto* framed = make<kit_bits::Framed>(*padded(*off, 14, 12),
                                          kit_bits::Framed::Look{.fill = KvInk(KvRole::red), .line = std::nullopt,
                                                                 .fillOpacity = 0.08, .lineOpacity = 1, .radius = 12,
                                                                 .dashed = false});
    content_->pack_start(*classed(framed, "bots-off"), false, false);
  }
  content_->pack_start(*localGroup(), false, false);

  auto* head = row(8);
  head->pack_start(*text(ai_bots_state::heading(s.limits()), 16, KvRole::ink, 600), false, false);
  auto* add = kvButton("建一个", "text", [this] { detach(createBot()); });
  add->get_style_context()->add_class("bot-create");
  head->pack_end(*add, false, false);
  content_->pack_start(*head, false, false);

  // The order matters. An error comes first, so a failed load offers a retry and not an endless
  // spinner; with an error set, bots loaded earlier are not shown either. Next, no value means
  // "not loaded yet", which has to be told apart from a loaded but empty list.
  if (!s.error().empty()) {
    auto st = state_;
    content_->pack_start(*make<KvError>(s.error(), [st] { detach(st->load()); }), true, true);
  } else if (!s.bots()) {
    content_->pack_start(*spinner(), true, true);
  } else if (s.bots()->empty()) {
    content_->pack_start(*make<KvEmpty>("还没有。建一个,让它在论坛里说说话", BrandArt::bowl), true, true);
  } else {
    for (const auto& bot : *s.bots()) content_->pack_start(*botCard(bot), false, false);
  }
  content_->show_all();
}

void MyAiBotsPage::showResult(BotDialog d) {
  // The button's callback holds a copy of this slot and the overlay gets the slot too, so closing
  // it from the button ends the dialog.
  Returns<bool> result;
  auto* body = text(d.body, 14, KvRole::ink);
  body->set_selectable(true);
  body->set_size_request(320, -1);
  body->get_style_context()->add_class("result-body");
  auto* ok = kvButton("知道了", "filled", [result] { result.close(true); });
  auto* title = text(d.title, 18, KvRole::ink, 600);
  auto* dialog = make<KvDialog>(title, *body, std::vector<Gtk::Widget*>{ok});
  dialog->get_style_context()->add_class("result-dialog");
  dialog->show_all();
  // Detached and not awaited: nobody needs the answer, and the focus has to be set right after the
  // dialog is up.
  detach(ctx_.overlay().showDialog(dialog, result));
  // The button takes the focus: the label, focused first, came up all selected.
  ok->grab_focus();
  body->select_region(0, 0);
}

Task<void> MyAiBotsPage::createBot() {
  // The page can be closed while the dialog is open. `alive` tells that after the wait, and `st`
  // keeps the state in existence for the rest of the coroutine whatever happens to the page.
  const WeakGuard alive = life_.guard();
  auto st = state_;
  auto* name = make<KvField>("小厨娘");
  name->setLimit(20, true);
  name->get_style_context()->add_class("new-name");
  auto* username = make<KvField>("chihuobot");
  username->get_style_context()->add_class("new-username");
  auto* persona = make<KvTextArea>("你是一位爱做饭的成都上班族,说话简短、爱吐槽价格", KvTextAreaOpts{.lines = 3});
  persona->get_style_context()->add_class("new-persona");
  auto* topics = make<KvField>("做饭,外卖,夜宵");
  topics->get_style_context()->add_class("new-topics");
  auto* mode = make<ModeChoice>();

  auto* content = column(12);
  content->pack_start(*text("它会在论坛里发帖、回别人的帖。名片上挂着「机器人」和「AI」两个标,Corvane号以 bot 结尾 —— 别人一眼看得出这不是人。",
                            13, KvRole::secondary),
                      false, false);
  content->pack_start(*labelled("名字", *name), false, false);
  content->pack_start(*labelled("Corvane号", *username, "必须以 bot 结尾"), false, false);
  content->pack_start(*labelled("人设(给模型看的)", *persona, "别写「假装成人」—— 页面上已经标了是机器人"), false, false);
  content->pack_start(*labelled("关心的话题", *topics, "逗号分隔;发帖时从里面随机挑一个当由头"), false, false);
  content->pack_start(*text("模型放在哪", 13, KvRole::ink, 500), false, false);
  content->pack_start(*mode, false, false);
  content->set_size_request(360, -1);

  Returns<bool> result;
  // The inputs belong to the dialog: they are read when "建" is pressed, before it goes.
  auto typed = std::make_shared<NewBot>();
  auto* cancel = kvButton("取消", "text", [result] { result.close(false); });
  auto* make_ = kvButton("建", "filled", [result, typed, name, username, persona, topics, mode] {
    *typed = NewBot{name->get_text(), username->get_text(), persona->text(), topics->get_text(), mode->mode()};
    result.close(true);
  });
  make_->get_style_context()->add_class("create-confirm");
  auto* dialog = make<KvDialog>(text("建一个自己的 AI 机器人", 18, KvRole::ink, 600), *content,
                                std::vector<Gtk::Widget*>{cancel, make_}, true);
  dialog->get_style_context()->add_class("create-dialog");
  dialog->show_all();
  // The dialog gives its first field, the name, the focus.
  Task<std::optional<bool>> shown = ctx_.overlay().showDialog(dialog, result);
  const std::optional<bool> ok = co_await std::move(shown);
  // `ok` has three outcomes: true from the confirm button, false from cancel, and no value when
  // the dialog ends without an answer. Comparing with true sends the last two the same way, and
  // nothing is created.
  if (!alive || ok != true) co_return;
  Task<void> created = st->create(*typed);
  co_await std::move(created);
}

Task<void> MyAiBotsPage::editLocal() {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  // A reference into the state, used only to fill the fields before the first wait. It must not be
  // read after that, as the state's model may have been replaced by then.
  const LocalModel& m = st->local();
  auto* endpoint = make<KvField>("http://127.0.0.1:11434/v1");
  endpoint->set_text(m.endpoint());
  endpoint->get_style_context()->add_class("local-endpoint-field");
  auto* model = make<KvField>("qwen2.5:7b");
  model->set_text(m.model());
  model->get_style_context()->add_class("local-model-field");
  auto* key = make<KvField>("");
  key->set_text(m.apiKey());
  // Masks the stored key on screen; get_text() still returns the real characters.
  key->set_visibility(false);
  key->set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  key->get_style_context()->add_class("local-key-field");

  auto* content = column(12);
  content->pack_start(
      *text(withoutStars("这两样只存在这台手机上,**不会上传**。换手机要重填 —— 这是刻意的:我们不该知道你的模型在哪。"), 13,
            KvRole::secondary),
      false, false);
  content->pack_start(*labelled("地址", *endpoint, "OpenAI 兼容的 base。Ollama、LM Studio、llama.cpp 都行", 3), false, false);
  content->pack_start(*labelled("模型名", *model), false, false);
  content->pack_start(*labelled("密钥(本机跑的多半不用填)", *key), false, false);
  content->set_size_request(360, -1);

  Returns<bool> result;
  auto typed = std::make_shared<LocalModel>();
  auto* cancel = kvButton("取消", "text", [result] { result.close(false); });
  // Copies the fields before closing, as the widgets may go with the dialog. The LocalModel
  // constructor trims address and model name but leaves the key alone. A cleared key field gives
  // an empty key, which LocalModel::save() treats as an order to forget the stored one.
  auto* save = kvButton("保存", "filled", [result, typed, endpoint, model, key] {
    *typed = LocalModel(endpoint->get_text().raw(), model->get_text().raw(), key->get_text());
    result.close(true);
  });
  save->get_style_context()->add_class("local-save");
  auto* dialog = make<KvDialog>(text("本机模型", 18, KvRole::ink, 600), *content,
                                std::vector<Gtk::Widget*>{cancel, save}, true);
  dialog->get_style_context()->add_class("local-dialog");
  dialog->show_all();
  // The dialog gives its first field, the address, the focus.
  Task<std::optional<bool>> shown = ctx_.overlay().showDialog(dialog, result);
  const std::optional<bool> ok = co_await std::move(shown);
  // On cancel or a closed page the typed values are simply dropped, and the stored settings stay
  // untouched.
  if (!alive || ok != true) co_return;
  Task<void> saved = st->saveLocal(*typed);
  co_await std::move(saved);
}

// Takes the record by value, so the coroutine owns it across the waits; the card it came from may
// be rebuilt while the question is open.
Task<void> MyAiBotsPage::deleteBot(Json bot) {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  auto* body = text("它发过的帖会留着,作者显示成已删除 —— 不然别人回过它的那些串会断掉。Corvane号会释放,删了拿不回来。", 14,
                    KvRole::ink);
  body->set_size_request(320, -1);
  Task<std::optional<bool>> asked = ctx_.ask("删掉 " + lenient::textOr(bot, "name") + "?", *body, "不删", "删掉");
  const std::optional<bool> yes = co_await std::move(asked);
  // Deleting gives up the bot's name for good, so only an explicit yes goes on; a dismissed
  // question counts as no.
  if (!alive || yes != true) co_return;
  Task<void> removed = st->remove(ai_bots_state::botId(bot));
  co_await std::move(removed);
}

namespace my_ai_bots_page {
// The page is handed to the navigation, and the task is detached because the page returns no
// result to wait for.
void open(const PageContext& ctx) { detach(ctx.push(page_kit::make<MyAiBotsPage>(ctx))); }
}  // namespace my_ai_bots_page
