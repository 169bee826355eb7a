/*
 * Holds the composer's draft and runs its slow work: suggestion searches, image uploads, sending
 * and the question before leaving. Each mutator edits the draft and ends in changed(), which tells
 * the page to redraw. The coroutines keep the object alive through a shared pointer and test open_
 * after waiting, since the page may have closed meanwhile. Images and poll options can shift
 * during a wait, so each has a parallel list of ids from the shared counter nextId_, and both
 * lists must change together.
 */
#include "app/forum/pages/compose_state.h"

#include <algorithm>

#include "app/forum/api.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"

namespace forum {

ComposeTexts composeTexts(ComposeMode mode) {
  switch (mode) {
    case ComposeMode::edit:
      return {"改一下", "保存", "有什么新鲜事?", ""};
    case ComposeMode::reply:
      return {"回复", "回复", "说点什么…", "回复这条"};
    case ComposeMode::quote:
      return {"引用", "发布", "有什么新鲜事?", "引用这条"};
    // A new post leaves the switch for the return below, which also covers a value outside the
    // enum.
    case ComposeMode::post:
      break;
  }
  return {"发帖", "发布", "有什么新鲜事?", ""};
}

// The order decides when several fields are set: an edit wins over a reply, and a reply over a
// quote.
ComposeMode composeModeOf(const nav::ComposeArgs& args) {
  if (args.edit) return ComposeMode::edit;
  if (args.replyToPid) return ComposeMode::reply;
  if (args.quotePid) return ComposeMode::quote;
  return ComposeMode::post;
}

// Picks the largest unit that fits and drops the remainder: 4320 minutes is 3 days, 90 minutes is
// 1 hour.
std::string composeDurationLabel(int64_t minutes) {
  if (minutes >= 1440) return std::to_string(minutes / 1440) + " 天";
  if (minutes >= 60) return std::to_string(minutes / 60) + " 小时";
  return std::to_string(minutes) + " 分钟";
}

std::string composePolicyLabel(const ComposeDraft& draft) {
  if (draft.replyPolicy == "all") return "所有人能回复";
  return draft.replyPolicyName() + "能回复";
}

// The bounds in numbers: 21 left is plain, 20 down to 0 warns, -1 is danger.
CounterTone composeCounterTone(int64_t remaining) {
  if (remaining < 0) return CounterTone::danger;
  if (remaining <= 20) return CounterTone::warn;
  return CounterTone::plain;
}

// The object has to be owned by a shared_ptr, because its coroutines call shared_from_this(),
// which throws without one.
std::shared_ptr<ComposeState> ComposeState::create(ForumApi& api, nav::ComposeArgs args, ComposeUi ui) {
  return std::shared_ptr<ComposeState>(new ComposeState(api, std::move(args), std::move(ui)));
}

ComposeState::ComposeState(ForumApi& api, nav::ComposeArgs args, ComposeUi ui)
    : api_(api), args_(std::move(args)), ui_(std::move(ui)) {
  mode_ = composeModeOf(args_);
  draft_ = ComposeDraft::start(args_.card, args_.quotePid, args_.replyToPid, args_.edit.get());
  // An edit can start with images, so these get ids as well; otherwise the two lists would differ
  // in length and imageOf() would pick the wrong image.
  for (size_t i = 0; i < draft_.images.size(); ++i) imageIds_.push_back(nextId_++);
}

ComposeState::~ComposeState() { close(); }

// May run twice, from the page and from the destructor. It stops the waiting search and turns
// changed() into a no-op.
void ComposeState::close() {
  open_ = false;
  debounce_.cancel();
  scope_.cancel();
}

void ComposeState::changed() {
  if (open_ && ui_.changed) ui_.changed();
}

// The selection comes in bytes, while mentions are found in UTF-16 units: in "😀@a" a cursor after
// the @ is byte 5 but unit 3. Each call cancels the waiting search, so only a pause of
// kSuggestDelay starts one. The old suggestions stay up until the new answer, unless the mention
// ends or has no query yet.
void ComposeState::onText(const std::string& text, int64_t selStart, int64_t selEnd) {
  draft_.text = text;
  std::optional<MentionQuery> q;
  if (selStart >= 0 && selStart == selEnd)
    q = composeMentionQuery(text, static_cast<int64_t>(text::utf8ToUtf16Offset(text, static_cast<size_t>(selStart))));
  mention_ = q;
  debounce_.cancel();
  if (q && !q->query.empty()) {
    // The timer holds a weak pointer, so a waiting search does not keep the state alive.
    std::weak_ptr<ComposeState> weak = weak_from_this();
    debounce_ = timer::after(
        kSuggestDelay,
        [weak, query = *q] {
          if (auto self = weak.lock()) detach(self->suggest(query));
        },
        scope_);
  } else {
    suggestions_.clear();
  }
  changed();
}

Task<void> ComposeState::suggest(MentionQuery q) {
  std::shared_ptr<ComposeState> self = shared_from_this();
  std::vector<ComposeSuggestion> found;
  try {
    if (q.trigger == "@") {
      Task<VPage<VPerson>> search = api_.searchUsers(q.query, 0);
      const VPage<VPerson> page = co_await std::move(search);
      for (size_t i = 0; i < page.items.size() && i < kSuggestMax; ++i) {
        const VPerson& p = page.items[i];
        // People without a username cannot be mentioned and are skipped, so fewer than kSuggestMax
        // rows may result.
        if (p.username && !p.username->empty()) found.push_back({"@", *p.username, p.name, "@" + *p.username});
      }
    } else {
      Task<VPage<FTrendingTag>> search = api_.searchTags(q.query, 0);
      const VPage<FTrendingTag> page = co_await std::move(search);
      for (size_t i = 0; i < page.items.size() && i < kSuggestMax; ++i) {
        const FTrendingTag& t = page.items[i];
        found.push_back({"#", t.display, "#" + t.display, std::to_string(t.authors24h) + " 人用过"});
      }
    }
  } catch (const std::exception&) {
    if (!open_) co_return;
    suggestions_.clear();
    changed();
    co_return;
  }
  // The answer is dropped when the cursor has left the mention or is now in one that starts
  // elsewhere.
  if (!open_ || !mention_ || mention_->start != q.start) co_return;
  suggestions_ = std::move(found);
  changed();
}

// Replaces the stretch from the mention's start to the cursor and returns the new text with its
// cursor in bytes. The draft keeps the old text until the page reports the new one through
// onText().
std::optional<ComposeState::Applied> ComposeState::pick(const ComposeSuggestion& s, size_t cursorBytes) {
  if (!mention_) return std::nullopt;
  const std::string& t = draft_.text;
  const size_t end = text::utf8ToUtf16Offset(t, cursorBytes);
  auto [cursor, out] = composeApplySuggestion(t, mention_->start, end, s.trigger, s.value);
  suggestions_.clear();
  const size_t bytes = text::utf16ToUtf8Offset(out, cursor);
  changed();
  return Applied{std::move(out), bytes};
}

Task<void> ComposeState::addImage() {
  std::shared_ptr<ComposeState> self = shared_from_this();
  if (!canAddImage()) {
    ui_.snack("最多 4 张图");
    co_return;
  }
  std::optional<std::string> path;
  try {
    Task<std::optional<std::string>> picking = ui_.pickImage();
    path = co_await std::move(picking);
  } catch (const std::exception&) {
    if (open_) ui_.snack("打不开相册");
    co_return;
  }
  if (!path || !open_) co_return;
  // The picker's dialog ran a while: the limit again.
  if (!canAddImage()) {
    ui_.snack("最多 4 张图");
    co_return;
  }
  const uint64_t id = nextId_++;
  // The empty image goes in before the upload begins, so it counts towards the limit and shows as
  // a waiting tile.
  draft_.images.push_back(ComposeImage{});
  imageIds_.push_back(id);
  changed();
  Task<void> up = upload(id, *path);
  co_await std::move(up);
}

// Gives null once the image was removed. The pointer goes stale when the list changes, so callers
// look it up again after each wait.
ComposeImage* ComposeState::imageOf(uint64_t id) {
  const auto it = std::find(imageIds_.begin(), imageIds_.end(), id);
  if (it == imageIds_.end()) return nullptr;
  return &draft_.images[static_cast<size_t>(it - imageIds_.begin())];
}

Task<void> ComposeState::upload(uint64_t id, std::string path) {
  std::shared_ptr<ComposeState> self = shared_from_this();
  std::string failure;
  try {
    Task<evidence_photo::Jpeg> reading = ui_.readJpeg(path);
    evidence_photo::Jpeg jpeg = co_await std::move(reading);
    if (!open_ || !imageOf(id)) co_return;
    std::string name = evidence_photo::jpegName(path);
    if (name.empty()) name = "image.jpg";
    Task<std::string> sending = api_.uploadImage(std::move(jpeg.bytes), std::move(name));
    std::string url = co_await std::move(sending);
    if (!open_) co_return;
    if (ComposeImage* img = imageOf(id)) {
      // An empty address counts as a failure, since without one the image would look as if it were
      // still uploading.
      if (url.empty()) {
        failure = "图片没传上去";
      } else {
        img->url = std::move(url);
        changed();
        co_return;
      }
    } else {
      co_return;
    }
  } catch (const ApiException& e) {
    failure = e.message.empty() ? "图片没传上去" : e.message;
  } catch (const std::exception&) {
    // Never left uploading: anything else fails the image as well.
    failure = "图片没传上去";
  }
  if (!open_) co_return;
  if (ComposeImage* img = imageOf(id)) {
    img->error = failure;
    changed();
    ui_.snack(failure);
  }
}

void ComposeState::removeImage(size_t i) {
  if (draft_.editing || i >= draft_.images.size()) return;
  draft_.images.erase(draft_.images.begin() + static_cast<std::ptrdiff_t>(i));
  imageIds_.erase(imageIds_.begin() + static_cast<std::ptrdiff_t>(i));
  changed();
}

void ComposeState::togglePoll() {
  if (draft_.editing) return;
  if (draft_.poll) {
    draft_.poll.reset();
    pollKeys_.clear();
  } else {
    draft_.poll = ComposePoll{};
    // Braced values are evaluated left to right, so the two keys are distinct and in order, one
    // for each starting option.
    pollKeys_ = {nextId_++, nextId_++};
  }
  changed();
}

void ComposeState::setPollOption(size_t i, std::string text) {
  if (!draft_.poll || i >= draft_.poll->options.size()) return;
  draft_.poll->options[i] = std::move(text);
  changed();
}

void ComposeState::addPollOption() {
  if (!draft_.poll || draft_.poll->options.size() >= 4) return;
  draft_.poll->options.emplace_back();
  pollKeys_.push_back(nextId_++);
  changed();
}

void ComposeState::removePollOption(size_t i) {
  if (!draft_.poll || draft_.poll->options.size() <= 2 || i >= draft_.poll->options.size()) return;
  draft_.poll->options.erase(draft_.poll->options.begin() + static_cast<std::ptrdiff_t>(i));
  pollKeys_.erase(pollKeys_.begin() + static_cast<std::ptrdiff_t>(i));
  changed();
}

void ComposeState::setPollMinutes(int64_t minutes) {
  if (!draft_.poll) return;
  draft_.poll->minutes = minutes;
  changed();
}

void ComposeState::setReplyPolicy(std::string policy) {
  draft_.replyPolicy = std::move(policy);
  changed();
}

void ComposeState::removeCard() {
  draft_.card.reset();
  changed();
}

Task<void> ComposeState::send() {
  std::shared_ptr<ComposeState> self = shared_from_this();
  if (sending_) co_return;
  // A draft that is not ready is explained in a snack, and nothing is sent.
  if (const auto e = draft_.error()) {
    ui_.snack(*e);
    co_return;
  }
  sending_ = true;
  changed();
  const std::string text = text::trim(draft_.text);
  FPostPtr post;
  std::optional<std::string> failure;
  try {
    if (draft_.editing) {
      Task<FPostPtr> saving = api_.editPost(args_.edit->pid, text);
      post = co_await std::move(saving);
    } else {
      ForumApi::NewPost p;
      p.text = text;
      p.mediaUrls = draft_.mediaUrls();
      p.card = draft_.card;
      p.quotePid = draft_.quotePid;
      p.replyToPid = draft_.replyToPid;
      if (draft_.poll) {
        p.pollOptions = draft_.poll->filled();
        p.pollMinutes = draft_.poll->minutes;
      }
      // The policy is sent only where the user could see and choose it.
      if (policyShown()) p.replyPolicy = draft_.replyPolicy;
      Task<FPostPtr> creating = api_.createPost(std::move(p));
      post = co_await std::move(creating);
    }
  } catch (const ApiException& e) {
    failure = e.message;
  } catch (const std::exception&) {
    failure = "没发出去,再试一次";
  }
  // The page was left while the request ran, so the outcome is not reported.
  if (!open_) co_return;
  sending_ = false;
  if (failure || !post) {
    changed();
    ui_.snack(failure.value_or("没发出去,再试一次"));
    co_return;
  }
  // Set before closing, so a leave question still on screen finds the page closed and does not
  // close it a second time.
  open_ = false;
  ui_.close(post);
}

Task<bool> ComposeState::confirmLeave() {
  std::shared_ptr<ComposeState> self = shared_from_this();
  // Nothing is asked when there is nothing to lose or the post is already on its way.
  if (!draft_.dirty() || sending_) co_return true;
  Task<bool> asking = ui_.askLeave();
  co_return co_await std::move(asking);
}

Task<void> ComposeState::onPop() {
  std::shared_ptr<ComposeState> self = shared_from_this();
  // A second back request while the question is up asks nothing more.
  if (asking_) co_return;
  asking_ = true;
  Task<bool> asking = confirmLeave();
  const bool leave = co_await std::move(asking);
  asking_ = false;
  // Sending may have finished and closed the page while the question was up, hence the second
  // test.
  if (!leave || !open_) co_return;
  close();
  ui_.close(nullptr);
}

}  // namespace forum
