/*
 * Applies the danmaku sheets' rules through free functions over shared form objects. Both send()
 * overloads check their form, set `sending` and hand the request to finish(), which clears the
 * flag and stores the outcome; while the flag is set, a second send() returns false at once. A
 * comment that went out also writes its choice to lastChoice(), where the next SenderForm starts.
 * The settings functions build a changed copy of the shared DanmakuSettings and pass it to
 * updateSettings().
 */
#include "app/video/danmaku/sheets_state.h"

#include <algorithm>
#include <cmath>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/player/kv_video_controller.h"
#include "runtime/num_format.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"

namespace video::sheets {

std::string flattenLineBreaks(const std::string& text) {
  // UTF-8 never puts one character's bytes inside another's, so bytes can be matched.
  static const std::string_view kBreaks[] = {"\r", "\n", "\t", "\v", "\f", "\u0085", "\u2028", "\u2029"};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const std::string_view rest(text.data() + i, text.size() - i);
    const auto hit = std::find_if(std::begin(kBreaks), std::end(kBreaks), [&](std::string_view b) { return rest.starts_with(b); });
    // A break of several bytes is skipped whole and leaves one space. "\r\n" matches two entries,
    // so it leaves two.
    if (hit != std::end(kBreaks)) {
      out += ' ';
      i += hit->size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

namespace {

// Awaits a form's request: sending ends; a failure becomes the form's error (the server's
// message, else `fallback`) and the text stays for another try.
template <class Form, class T>
Task<bool> finish(std::shared_ptr<Form> form, Task<T> call, std::string fallback) {
  std::optional<std::string> error;
  try {
    co_await call;
  } catch (const ApiException& e) {
    error = e.message;
  } catch (...) {
    error = std::move(fallback);
  }
  // Both catch clauses let control reach this point, so a failed request does not leave the form
  // locked. On success `error` is empty, and assigning it clears an older message.
  form->sending = false;
  form->error = error;
  co_return !error;
}

}  // namespace

Choice& lastChoice() {
  static Choice last;
  return last;
}

int64_t sendTimeMs(int64_t positionMs, int64_t partMs) {
  int64_t t = std::max<int64_t>(0, positionMs);
  // Position 59,800 in a part of 60,000 gives 59,000. A part of 500 gives 0, because the inner max
  // keeps the limit from going negative. A length of 0 or less sets no upper limit.
  if (partMs > 0) t = std::min(t, std::max<int64_t>(0, partMs - 1000));
  return t;
}

bool SenderForm::canSend() const { return !sending && !text::trim(flattenLineBreaks(text)).empty(); }

Task<bool> send(std::shared_ptr<SenderForm> form, std::shared_ptr<KvVideoController> video) {
  SenderForm& f = *form;
  const std::string body = text::trim(flattenLineBreaks(f.text));
  if (body.empty() || f.sending) co_return false;
  if (text::codePointLength(body) > kMaxCommentChars) {
    f.error = "弹幕最多 100 字";
    co_return false;
  }
  const int64_t partMs = video->part().durationMs >= 1 ? video->part().durationMs : video->duration().count();
  const int64_t at = sendTimeMs(video->positionMs(), partMs);
  f.sending = true;
  f.error.reset();
  // Copied before the wait: a choice changed in the form during the request must not be remembered
  // as the one sent.
  const Choice chosen = f.choice;
  Task<bool> done = finish(form, video->danmaku()->send(chosen.color, chosen.mode, chosen.size, body, at), "没发出去,稍后再试");
  const bool sent = co_await done;
  if (sent) lastChoice() = chosen;
  co_return sent;
}

std::string ReportForm::noteHint() const {
  return reason == "X999" ? "选了「其他」,请写明是什么情况" : "补充说明(可选)";
}

Task<bool> send(std::shared_ptr<ReportForm> form, std::shared_ptr<DanmakuController> danmaku, Danmaku comment) {
  ReportForm& f = *form;
  if (!f.reason || f.sending) co_return false;
  const std::string trimmed = text::trim(f.note);
  // The length counts code points after trimming, so four characters padded with spaces are still
  // refused.
  if (*f.reason == "X999" && text::codePointLength(trimmed) < kMinOtherNote) {
    f.error = "选了「其他」要写明是什么情况(至少 5 个字)";
    co_return false;
  }
  f.sending = true;
  f.error.reset();
  Task<bool> done = finish(form, danmaku->report(std::move(comment), *f.reason, trimmed), "没提交上,稍后再试");
  co_return co_await done;
}

std::vector<ActionRow> actionRows(const Danmaku& comment, bool isOwner) {
  std::vector<ActionRow> rows{{"copy", "复制", ""}};
  if (!comment.mine && !comment.userHash.empty())
    rows.push_back({"block", "屏蔽此人", "TA 在所有视频里的弹幕都不再显示,可以在弹幕设置里解除"});
  if (!comment.mine) rows.push_back({"report", "举报", ""});
  // With isOwner, another user's comment that has a userHash gets all four rows; one's own comment
  // gets copy and delete.
  if (comment.mine || isOwner) rows.push_back({"delete", "删除", "", true});
  return rows;
}

SliderSpec sliderSpec(Slider s) {
  switch (s) {
    // Range over steps gives 0.05 for opacity (0.8 / 16), 0.1 for the font scale and 0.25 for
    // speed, which is why speed needs two decimals in sliderText().
    case Slider::opacity: return {"不透明度", 0.2, 1.0, 16};
    case Slider::fontScale: return {"字号", 0.5, 1.5, 10};
    case Slider::speed: return {"速度", 0.5, 2.0, 6};
  }
  return {"", 0, 1, 1};
}

double sliderValue(const DanmakuSettings& s, Slider which) {
  switch (which) {
    case Slider::opacity: return s.opacity();
    case Slider::fontScale: return s.fontScale();
    case Slider::speed: return s.speed();
  }
  return 0;
}

std::string sliderText(Slider s, double value) {
  if (s != Slider::speed) return std::to_string(std::lround(value * 100)) + "%";
  std::string t = num_format::fixed(value, 2);
  if (t.ends_with('0')) t.pop_back();  // 1.00 → 1.0, 1.25 stays, 0.50 → 0.5
  return t + "x";
}

Task<void> slide(Slider which, double value, bool done) {
  DanmakuSettings::Changes c;
  switch (which) {
    case Slider::opacity: c.opacity = value; break;
    case Slider::fontScale: c.fontScale = value; break;
    case Slider::speed: c.speed = value; break;
  }
  DanmakuSettings next = DanmakuController::shared().value().copyWith(c);
  Task<void> update = DanmakuController::updateSettings(std::move(next), done);
  co_await update;
}

Task<void> restoreDefaults() {
  const DanmakuSettings& now = DanmakuController::shared().value();
  DanmakuSettings next = DanmakuSettings().copyWith({.blockWords = now.blockWords(), .blockUsers = now.blockUsers()});
  Task<void> update = DanmakuController::updateSettings(std::move(next), true);
  co_await update;
}

Task<WordResult> addWord(std::shared_ptr<DanmakuController> danmaku, std::string word) {
  const std::string w = text::trim(word);
  if (w.empty()) co_return WordResult{};
  Task<bool> add = danmaku->addBlockWord(w);
  if (co_await add) co_return WordResult{.added = true};
  // A bare false gives no cause, so the list's size decides: at the cap the toast says full, even
  // if the word is also a duplicate.
  const bool full = danmaku->settings().blockWords().size() >= DanmakuSettings::kMaxBlockWords;
  co_return WordResult{.toast = full ? "屏蔽词最多 100 个" : "已经有这个屏蔽词了"};
}

}  // namespace video::sheets
