/*
 * Queues outgoing chat messages per chat and works through each queue in order, with one running
 * coroutine per chat. A send method builds a JSON body; _enqueue wraps it in an Item, adds the
 * local echo, saves the queue and pumps; _drain then takes the front item through _process, which
 * uploads, sends, waits and repeats until the item is sent or given up. Failed items move to
 * failed_ and come back through retry. An item belongs to one generation and user of the store, so
 * _alive is checked again after awaits, during which chat may have stopped. Waits for media
 * processing meet in waiters_, which onMediaEvent answers.
 */
#include "app/chat/outbox.h"

#include <glib.h>

#include <algorithm>
#include <set>

#include "app/chat/store.h"
#include "runtime/cancel_scope.h"
#include "runtime/prefs.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "shared/client/api_errors.h"
#include "shared/client/uploads.h"

namespace chat {

// One message on its way out. The queue, failed_ and the running coroutine share it by pointer, so
// its uploaded ids and attempt count survive a move between them.
struct Outbox::Item {
  std::string randomId;
  int64_t chatId = 0;
  // The request without random_id and media_ids, which _process adds to a copy for each send.
  Json body;
  std::vector<LocalAttachment> attachments;
  // Media ids in the order of attachments, so the size is also the index of the next file: with
  // one id out of three files, file 1 is next.
  std::vector<int64_t> uploaded;
  int attempts = 0;
  int64_t userId = 0;  // whose message it is
  uint64_t run = 0;    // the store's generation it was queued in
  // Also true without attachments, as 0 >= 0, so text messages and restored items go straight to
  // sending and can be stored at once.
  bool fullyUploaded() const { return uploaded.size() >= attachments.size(); }
};

// A media-processing wait; every message waiting for one media id shares it.
struct Outbox::Waiter {
  // Set by onMediaEvent alone. stop() wakes the waits with this still false, so a woken wait can
  // tell an answer from the end of its run.
  bool done = false;
  Json value;
  std::vector<Completer<void>> wakers;
  // The list is moved out first: a woken wait may loop and add a new waker, which must not land in
  // the vector being walked.
  void wakeAll() {
    auto w = std::move(wakers);
    wakers.clear();
    for (auto& c : w) c.complete();
  }
};

namespace {

// Four failures are retried, after 2, 4, 8 and 16 seconds; the fifth marks the message failed.
constexpr int kMaxAttempts = 4;
// In seconds. A refusal that names 60 is still waited out, one that names 61 fails the message.
constexpr int64_t kSlowModeLimit = 60;
constexpr auto kMediaDeadline = std::chrono::seconds(600);
constexpr auto kMediaPoll = std::chrono::seconds(5);
constexpr const char* kRestoredError = "没发出去,点一下重发";
constexpr const char* kMediaFailed = "附件处理失败,换个文件再试";

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

const text::Regex& slowMode() {
  static const text::Regex re("(\\d+) 秒");
  return re;
}

// Decides whether a counted failure is tried again: status 0, 429 and 5xx are, and a 409 only
// while its message says the thing is still being processed. Other refusals would come back the
// same, so they fail at once.
bool retryable(const ApiException& e) {
  if (e.status == 0 || e.status >= 500 || e.status == 429) return true;
  return e.status == 409 && e.message.find("处理中") != std::string::npos;
}

// The wait a slow-mode refusal names, when it names one.
std::optional<int64_t> slowModeWait(const ApiException& e) {
  if (e.status != 429) return std::nullopt;
  auto m = slowMode().firstMatch(e.message);
  if (!m) return std::nullopt;
  const std::string digits = m->group(1).value_or("");
  // More digits than any wait we honour: longer than the limit.
  if (digits.size() > 9) return kSlowModeLimit + 1;
  // At most nine digits get here, so the conversion cannot overflow.
  return std::stoll(digits);
}

}  // namespace

Outbox::Outbox(ChatStore& store) : store_(store) {}
Outbox::~Outbox() = default;

// One key per user, so accounts on the same machine do not see each other's unsent messages. A
// changed prefix would leave stored queues unread.
std::string Outbox::keyFor(int64_t userId) { return "chat_outbox_v1_" + std::to_string(userId); }

// Counts the message being sent too, since _drain pops the front only after _process returns.
size_t Outbox::queued(int64_t chatId) const {
  const auto* q = queues_.find(chatId);
  return q ? q->size() : 0;
}

// Whether the item may still act: there is an api, the store is in the run the item was queued in,
// and the same user is signed in. Check it after an await before touching the store or the queues.
bool Outbox::_alive(const Item& item) const {
  return store_.api && store_.generation() == item.run && store_.myId == item.userId;
}

// ---------------------------------------------------------------- sending

Task<void> Outbox::sendText(int64_t chatId, std::string text, std::vector<MsgEntity> entities,
                            std::optional<int64_t> replyTo, bool silent) {
  Json ents = Json::array();
  for (const auto& e : entities) ents.push_back(e.toJson());
  Json body = {{"kind", "text"}, {"text", std::move(text)}, {"entities", std::move(ents)}};
  if (replyTo) body["reply_to_seq"] = *replyTo;
  body["silent"] = silent;
  body["no_preview"] = false;
  co_await _enqueue(chatId, std::move(body));
}

Task<void> Outbox::sendAttachments(int64_t chatId, std::vector<LocalAttachment> files, std::string caption,
                                   std::vector<MsgEntity> entities, std::optional<int64_t> replyTo) {
  // Without files there is no message to carry the caption, so nothing is queued.
  if (files.empty()) co_return;
  // Files form an album only if there are at least two and each is a photo or video; one document
  // among them makes all of them separate messages.
  const bool album = files.size() >= 2 && std::all_of(files.begin(), files.end(), [](const LocalAttachment& f) {
                       return f.kind == "photo" || f.kind == "video";
                     });
  const size_t batch = album ? 10 : 1;
  Json ents = Json::array();
  for (const auto& e : entities) ents.push_back(e.toJson());
  // Albums are cut into groups of ten: 23 photos give groups of 10, 10 and 3. With 11, the last
  // photo is alone and gets no grouped_id.
  for (size_t start = 0; start < files.size(); start += batch) {
    const size_t end = std::min(files.size(), start + batch);
    std::optional<std::string> groupedId;
    if (end - start >= 2) groupedId = ChatApi::randomId();
    for (size_t i = start; i < end; ++i) {
      // Counts over all files, not per group, so caption, entities and reply appear once even when
      // the files span several albums.
      const bool first = i == 0;
      Json body = {{"kind", files[i].kind}, {"text", first ? caption : ""}, {"entities", first ? ents : Json::array()}};
      if (first && replyTo) body["reply_to_seq"] = *replyTo;
      if (groupedId) body["grouped_id"] = *groupedId;
      body["silent"] = false;
      std::vector<LocalAttachment> one{files[i]};
      co_await _enqueue(chatId, std::move(body), std::move(one));
    }
  }
}

Task<void> Outbox::sendVoice(int64_t chatId, LocalAttachment recording, std::optional<int64_t> replyTo) {
  Json body = {{"kind", "voice"}};
  if (replyTo) body["reply_to_seq"] = *replyTo;
  std::vector<LocalAttachment> one{std::move(recording)};
  co_await _enqueue(chatId, std::move(body), std::move(one));
}

Task<void> Outbox::sendStructured(int64_t chatId, std::string kind, Json fields, std::optional<int64_t> replyTo) {
  Json body = {{"kind", std::move(kind)}};
  // The fields are laid over the kind; reply_to_seq and silent are set after them and win over
  // fields of the same name.
  if (fields.is_object())
    for (const auto& [k, v] : fields.items()) body[k] = v;
  if (replyTo) body["reply_to_seq"] = *replyTo;
  body["silent"] = false;
  co_await _enqueue(chatId, std::move(body));
}

// Finishes once the message is queued, not once it is sent; the outcome shows on the echo. The
// echo comes before the pump, so _process finds a message to mark with progress or failure.
Task<void> Outbox::_enqueue(int64_t chatId, Json body, std::vector<LocalAttachment> attachments) {
  auto item = std::make_shared<Item>();
  item->randomId = ChatApi::randomId();
  item->chatId = chatId;
  item->body = std::move(body);
  item->attachments = std::move(attachments);
  item->userId = store_.myId;
  item->run = store_.generation();
  // Keeps the bytes held in memory under the random id, where previewFor finds them until the
  // message is sent or discarded.
  auto& previews = previews_[item->randomId];
  for (const auto& a : item->attachments) previews.push_back(a.bytes);
  _showLocal(*item);
  if (!queues_.contains(chatId)) queues_.put(chatId, {});
  queues_.find(chatId)->push_back(item);
  // Stored before the first attempt, so a text message survives a quit during the send. An item
  // with files still to upload is skipped by _persist for now.
  _persist();
  _pump(chatId);
  co_return;
}

void Outbox::_pump(int64_t chatId) {
  const uint64_t gen = store_.generation();
  // A drain of this run is already going and will reach the new item, as it reads the queue afresh
  // each round. An entry of an older run does not count and is overwritten.
  if (auto it = draining_.find(chatId); it != draining_.end() && it->second == gen) return;
  draining_[chatId] = gen;
  detach(_drain(chatId, gen));
}

// Sends one chat's queue from the front, one item at a time, which is what keeps the order. It
// ends when the queue is empty or the run is over.
Task<void> Outbox::_drain(int64_t chatId, uint64_t gen) {
  try {
    while (store_.generation() == gen) {
      auto* queue = queues_.find(chatId);
      if (!queue || queue->empty()) break;
      ItemPtr item = queue->front();
      const bool sent = co_await _process(item);
      // When the run ended during the await, the queues may already belong to the next one: leave
      // without popping or storing.
      if (store_.generation() != gen || !_alive(*item)) break;
      // Looked up again because the map may have changed during the await and the old pointer may
      // no longer hold.
      queue = queues_.find(chatId);
      if (queue && !queue->empty() && queue->front() == item) queue->pop_front();
      // A failed item leaves the queue, so it does not hold up the messages behind it.
      if (!sent) failed_.put(item->randomId, item);
      _persist();
    }
  } catch (const std::exception& e) {
    g_debug("outbox drain ended: %s", e.what());
  }
  // Removes the mark only if it is still this run's; a newer drain of the same chat keeps its own.
  // Nothing suspends between finding the queue empty and this line, so no new item slips in
  // between.
  if (auto it = draining_.find(chatId); it != draining_.end() && it->second == gen) draining_.erase(it);
}

bool Outbox::_sent(const Item& item, const MessagePtr& m) {
  previews_.erase(item.randomId);
  ChatTimeline& tl = store_.timeline(item.chatId);
  // The echo is found by random id and dropped before the server's message goes in, or the message
  // would show twice.
  std::erase_if(tl.items, [&](const MessagePtr& x) {
    return x->localStatus != LocalStatus::sent && x->randomId == item.randomId;
  });
  // A timeline that is not loaded, or is detached, does not take the message; the chat's row below
  // is updated all the same.
  if (tl.loaded && !tl.detached) tl.upsert(m);
  if (ChatPtr c = store_.chat(item.chatId)) {
    // These only move forward, as newer messages may have arrived while this one was being sent.
    if (m->seq > c->lastSeq) c->lastSeq = m->seq;
    if (!c->lastMessage || m->seq >= c->lastMessage->seq) c->lastMessage = m;
    if (m->seq > c->my.lastReadSeq) c->my.lastReadSeq = m->seq;
    c->my.draft.reset();
  }
  // The echo left, the server's copy came: the chat's row moves up with it.
  store_.note(item.chatId, change::added | change::deleted | change::preview | change::read | change::draft,
              change::order);
  store_.notify();
  return true;
}

// Each round does one step: upload the next file, or send once all are up. Returns true when sent,
// false when failed or when the run ended. Finished uploads stay in the item, so a retry goes on
// with the first missing file.
Task<bool> Outbox::_process(ItemPtr item) {
  while (true) {
    if (!_alive(*item)) co_return false;
    // co_await is not allowed in a catch handler, so the failure is carried out of the first try,
    // sorted below, and the sleep comes after the handlers.
    std::exception_ptr failure;
    try {
      if (item->fullyUploaded()) {
        // A copy, so the stored body stays as it was queued. The same random_id goes with each
        // attempt.
        Json body = item->body;
        body["random_id"] = item->randomId;
        if (!item->uploaded.empty()) body["media_ids"] = item->uploaded;
        // Holds the api for the length of the call, even if the store drops its own pointer
        // meanwhile.
        std::shared_ptr<ChatApi> api = store_.api;
        MessagePtr m = co_await api->send(item->chatId, std::move(body));
        if (!_alive(*item)) co_return false;
        co_return _sent(*item, m);
      }
      const size_t index = item->uploaded.size();
      const Json reply = co_await _upload(item, index);
      if (!_alive(*item)) co_return false;
      item->uploaded.push_back(json_keys::truncatedOf(lenient::at(reply, "id")).value_or(0));
      // From here on the message survives a restart without its files.
      if (item->fullyUploaded()) _persist();
      continue;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!_alive(*item)) co_return false;
    std::optional<std::chrono::seconds> wait;
    try {
      std::rethrow_exception(failure);
    } catch (const Cancelled&) {
      co_return false;
    } catch (const ApiException& e) {
      if (auto slow = slowModeWait(e)) {
        if (*slow > kSlowModeLimit) {
          _setLocal(*item, LocalStatus::failed, e.message);
          co_return false;
        }
        store_.toasts.emit(e.message + ",到时间会自动发出");
        // One second more than named: a refusal of 30 seconds is tried again after 31. The chat's
        // later messages wait too.
        wait = std::chrono::seconds(*slow + 1);  // not a counted attempt
      } else {
        if (e.detail && e.detail->is_object() && lenient::at(*e.detail, "error") == Json("sanctioned")) {
          store_.sanctions.emit(*e.detail);
        }
        item->attempts += 1;
        if (!retryable(e) || item->attempts > kMaxAttempts) {
          _setLocal(*item, LocalStatus::failed, e.message);
          co_return false;
        }
        // Doubles from 2 seconds: attempts 1 to 4 wait 2, 4, 8 and 16. The cap of 30 would first
        // apply at a fifth wait, if kMaxAttempts were raised.
        wait = std::chrono::seconds(std::min<int64_t>(int64_t{1} << item->attempts, 30));
      }
    } catch (...) {
      // The retry sheet shows it: never a parser's or the library's English.
      _setLocal(*item, LocalStatus::failed, api_errors::messageOf(std::current_exception(), "未知错误"));
      co_return false;
    }
    // A stop ends the wait (with Cancelled) instead of leaving it to run out.
    co_await timer::sleep(*wait, store_.runScope());
  }
}

// ---------------------------------------------------------------- uploads

namespace {

Task<Outbox::Bytes> readyBytes(Outbox::Bytes bytes) { co_return bytes; }

}  // namespace

// Reads bytes start to end, end excluded. For a file in memory both are cut to its size, so a
// range past the end gives fewer bytes or none.
Outbox::Bytes Outbox::_readRange(const LocalAttachment& file, int64_t start, int64_t end) {
  if (file.bytes) {
    const auto& b = *file.bytes;
    const size_t from = std::min<size_t>(static_cast<size_t>(start), b.size());
    const size_t to = std::min<size_t>(static_cast<size_t>(end), b.size());
    return Bytes(b.begin() + from, b.begin() + to);
  }
  return uploads::readRange(file.path, start, end - start);
}

// Uploads one attachment and returns its media record, after waiting for processing if the server
// asks for that. Throws Cancelled when the run ends.
Task<Json> Outbox::_upload(ItemPtr item, size_t index) {
  const double n = static_cast<double>(item->attachments.size());
  const LocalAttachment& file = item->attachments[index];
  _setLocal(*item, LocalStatus::sending, std::nullopt, clamp01(static_cast<double>(index) / n));
  std::shared_ptr<ChatApi> api = store_.api;
  // The one upload of the app; a stopped run or a discarded item ends it before its
  // next read, and its progress counts within this attachment's share.
  uploads::Source source{.size = file.size, .fileName = file.name, .kind = file.kind};
  // file is a reference into item->attachments; the captured item keeps it valid for as long as
  // the source is used.
  source.read = [this, item, &file](int64_t offset, int64_t length) {
    if (!_alive(*item)) throw Cancelled();
    return readyBytes(_readRange(file, offset, offset + length));
  };
  // Each file has an equal share of the bar: half of the second of two files gives (0.5 + 1) / 2 =
  // 0.75.
  source.progress = [this, item, index, n](double part) {
    if (_alive(*item))
      _setLocal(*item, LocalStatus::sending, std::nullopt, clamp01((part + static_cast<double>(index)) / n));
  };
  Json reply = co_await uploads::upload(api->client(), std::move(source));
  if (!_alive(*item)) throw Cancelled();
  if (lenient::at(reply, "status") == Json("processing")) {
    reply = co_await _waitReady(lenient::_int(lenient::at(reply, "id")), item->run);
  }
  // The server's own wording of the failure stays off the screen.
  if (lenient::at(reply, "status") == Json("failed")) throw ApiException(422, kMediaFailed);
  co_return reply;
}

// Waits until a media id is out of processing, by whichever comes first: an event through
// onMediaEvent or this wait's own look every five seconds. Events can be missed, so the poll is
// the fallback.
Task<Json> Outbox::_waitReady(int64_t mediaId, uint64_t gen) {
  std::shared_ptr<Waiter>& slot = waiters_[mediaId];
  if (!slot) slot = std::make_shared<Waiter>();
  // An own copy, since onMediaEvent, stop or another wait may take the map entry away while this
  // one sleeps.
  std::shared_ptr<Waiter> waiter = slot;
  const WallTime deadline = kv_clock::now() + kMediaDeadline;
  // Erases the entry only if it is still this waiter; a later wait for the same id may have put a
  // new one there.
  auto forget = [this, mediaId, waiter] {
    if (auto it = waiters_.find(mediaId); it != waiters_.end() && it->second == waiter) waiters_.erase(it);
  };
  while (!waiter->done) {
    if (store_.generation() != gen) throw Cancelled();
    if (kv_clock::now() >= deadline) break;
    if (std::shared_ptr<ChatApi> api = store_.api) {
      try {
        Json record = co_await api->media(mediaId);
        if (store_.generation() != gen) throw Cancelled();
        if (lenient::at(record, "status") != Json("processing")) {
          forget();
          co_return record;
        }
      } catch (const ApiException&) {
        // A failed look is no answer; the next one comes with the next poll.
      }
    }
    // The event may have come while the look was under way; sleeping now would waste a full poll
    // interval.
    if (waiter->done) break;
    Completer<void> wake;
    // The same completer goes to the waiter and to the timer, so either can end the sleep.
    waiter->wakers.push_back(wake);
    timer::Handle poll = timer::after(kMediaPoll, [wake]() mutable { wake.complete(); });
    co_await wake;
  }
  if (store_.generation() != gen) throw Cancelled();
  if (waiter->done) co_return waiter->value;
  forget();
  // 504 counts as retryable, so _process tries again, and as no id was added that uploads the file
  // anew.
  throw ApiException(504, "视频处理太久了,稍后重发试试");
}

void Outbox::onMediaEvent(const Json& data) {
  auto id = json_keys::truncatedOf(lenient::at(data, "id"));
  if (!id) return;
  auto it = waiters_.find(*id);
  if (it == waiters_.end()) return;
  std::shared_ptr<Waiter> waiter = it->second;
  // Taken out before the waits are woken, so a later wait for this id starts fresh instead of
  // finding an old answer.
  waiters_.erase(it);
  if (waiter->done) return;
  waiter->done = true;
  waiter->value = data;
  waiter->wakeAll();
}

// ---------------------------------------------------------------- echo, retry, discard

void Outbox::_showLocal(const Item& item) {
  store_.rememberSent(item.randomId);
  ChatTimeline& tl = store_.timeline(item.chatId);
  auto m = std::make_shared<ChatMessage>();
  const Json& body = item.body;
  m->chatId = item.chatId;
  m->seq = 0;
  m->kind = lenient::_str(lenient::at(body, "kind"));
  m->sender = Sender{store_.myId, "我", ""};
  m->text = lenient::_str(lenient::at(body, "text"));
  if (const Json& ents = lenient::at(body, "entities"); ents.is_array())
    for (const auto& e : ents) m->entities.push_back(MsgEntity::fromJson(e));
  if (const Json& sticker = lenient::at(body, "sticker_preview"); sticker.is_object()) {
    MediaInfo s;
    s.id = lenient::_int(lenient::at(sticker, "media_id"));
    s.kind = "sticker";
    s.w = s.h = 512;
    s.url = lenient::_str(lenient::at(sticker, "url"));
    m->media.push_back(std::move(s));
  }
  for (const auto& a : item.attachments) {
    MediaInfo x;
    x.kind = a.kind;
    x.w = a.width;
    x.h = a.height;
    x.size = a.size;
    x.name = a.name;
    x.durationMs = a.durationMs;
    x.waveform = a.waveform;
    m->media.push_back(std::move(x));
  }
  m->replyToSeq = lenient::intOnly(lenient::at(body, "reply_to_seq"));
  if (m->replyToSeq) {
    // The quoted preview appears only if the target is in this timeline; otherwise just its number
    // is kept.
    if (MessagePtr target = tl.bySeq(*m->replyToSeq)) {
      m->replyTo = ReplyPreview{target->seq, store_.nameOf(target->sender), target->text, target->kind, false};
    }
  }
  if (const Json& g = lenient::at(body, "grouped_id"); g.is_string()) m->groupedId = g.get<std::string>();
  if (const Json& l = lenient::at(body, "location"); l.is_object()) m->location = l;
  if (const Json& c = lenient::at(body, "contact"); c.is_object()) m->contact = c;
  m->silent = lenient::at(body, "silent") == Json(true);
  m->createdAt = kv_clock::now();
  m->randomId = item.randomId;
  m->localStatus = LocalStatus::sending;
  if (!item.attachments.empty()) m->progress = 0.0;
  tl.items.push_back(std::move(m));
  store_.note(item.chatId, change::added);
  store_.notify();
}

void Outbox::_setLocal(const Item& item, LocalStatus status, std::optional<std::string> error,
                       std::optional<double> progress) {
  if (!_alive(item)) return;
  auto it = store_.timelines.find(item.chatId);
  if (it == store_.timelines.end()) return;
  for (auto& m : it->second->items) {
    if (m->localStatus == LocalStatus::sent || m->randomId != item.randomId) continue;
    // Replaces the message with a changed copy, so holders of the old pointer do not see it change
    // under them.
    m = m->copyWith({.localStatus = status, .progress = progress, .localError = std::move(error)});
    store_.note(item.chatId, change::edited);
    store_.notify();
    return;
  }
}

// Queues a failed message again at the back of its chat, with a fresh attempt count and the
// current run. An id that is not in failed_ is ignored, so a second tap does nothing.
Task<void> Outbox::retry(std::string randomId) {
  ItemPtr* held = failed_.find(randomId);
  if (!held) co_return;
  // Copied before the erase, which ends the entry that held points to.
  ItemPtr item = *held;
  failed_.erase(randomId);
  item->attempts = 0;
  item->run = store_.generation();
  _setLocal(*item, LocalStatus::sending, std::string());
  if (!queues_.contains(item->chatId)) queues_.put(item->chatId, {});
  queues_.find(item->chatId)->push_back(item);
  _persist();
  _pump(item->chatId);
}

Task<void> Outbox::discard(std::string randomId) {
  ItemPtr* held = failed_.find(randomId);
  const ItemPtr item = held ? *held : nullptr;
  failed_.erase(randomId);
  previews_.erase(randomId);
  if (item) {
    if (auto it = store_.timelines.find(item->chatId); it != store_.timelines.end()) {
      std::erase_if(it->second->items, [&](const MessagePtr& m) {
        return m->localStatus != LocalStatus::sent && m->randomId == randomId;
      });
    }
    store_.note(item->chatId, change::deleted);
    store_.notify();
  }
  // Stores the list without the discarded item, or it would return at the next start.
  _persist();
  co_return;
}

// Gives the bytes of the message's first attachment. Nothing comes back for text, for files given
// by path or for restored messages.
std::optional<Outbox::Bytes> Outbox::previewFor(const std::optional<std::string>& randomId) const {
  if (!randomId) return std::nullopt;
  auto it = previews_.find(*randomId);
  if (it == previews_.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

// ---------------------------------------------------------------- persistence

void Outbox::_persist() {
  // Without a signed-in user there is no key to write to.
  if (!store_.api || store_.myId == 0) return;
  Json list = Json::array();
  auto add = [&](const Item& item, bool failed) {
    // Files are not stored, only media ids, so an item with uploads still open could not be
    // finished after a restart.
    if (!item.fullyUploaded()) return;
    Json e = {{"random_id", item.randomId}, {"chat_id", item.chatId}, {"body", item.body}, {"uploaded", item.uploaded}};
    if (failed) e["failed"] = true;
    list.push_back(std::move(e));
  };
  for (const auto& [chatId, queue] : queues_)
    for (const auto& item : queue) add(*item, false);
  for (const auto& [id, item] : failed_) add(*item, true);
  try {
    prefs::Store& p = prefs::instance();
    // An empty list removes the key. Otherwise invalid UTF-8 is replaced on writing, as dump would
    // throw on it by default.
    if (list.empty()) p.remove(keyFor(store_.myId));
    else p.setString(keyFor(store_.myId), list.dump(-1, ' ', false, Json::error_handler_t::replace));
  } catch (const std::exception& e) {
    g_debug("outbox not stored: %s", e.what());
  }
}

// Puts the stored messages back as echoes, queued or failed as they were, and starts a drain for
// each chat with a queue.
Task<void> Outbox::restore() {
  if (!store_.api) co_return;
  try {
    auto text = prefs::instance().getString(keyFor(store_.myId));
    if (!text) co_return;
    const Json list = Json::parse(*text);
    if (!list.is_array()) throw std::runtime_error("not a list");
    for (const auto& e : list) {
      if (!e.is_object()) throw std::runtime_error("an entry is not an object");
      auto item = std::make_shared<Item>();
      item->randomId = json_keys::textForm(lenient::at(e, "random_id"));
      auto chatId = json_keys::truncatedOf(lenient::at(e, "chat_id"));
      if (!chatId) throw std::runtime_error("chat_id is not a number");
      item->chatId = *chatId;
      item->body = lenient::at(e, "body");
      if (!item->body.is_object()) throw std::runtime_error("body is not an object");
      if (const Json& up = lenient::at(e, "uploaded"); !up.is_null()) {
        if (!up.is_array()) throw std::runtime_error("uploaded is not a list");
        for (const auto& id : up) {
          auto n = json_keys::truncatedOf(id);
          if (!n) throw std::runtime_error("uploaded holds a non-number");
          item->uploaded.push_back(*n);
        }
      }
      // Restored items join the current user and run; with the defaults _alive would turn them
      // down.
      item->userId = store_.myId;
      item->run = store_.generation();
      _showLocal(*item);
      if (lenient::at(e, "failed") == Json(true)) {
        failed_.put(item->randomId, item);
        _setLocal(*item, LocalStatus::failed, std::string(kRestoredError));
      } else {
        if (!queues_.contains(item->chatId)) queues_.put(item->chatId, {});
        queues_.find(item->chatId)->push_back(item);
      }
    }
  } catch (const std::exception& e) {
    g_debug("恢复待发消息失败:%s", e.what());
    co_return;
  }
  // The ids are collected first, so the loop does not walk queues_ while the drains it starts work
  // on it.
  std::vector<int64_t> chats;
  for (const auto& [chatId, queue] : queues_) chats.push_back(chatId);
  for (int64_t chatId : chats) _pump(chatId);
}

void Outbox::stop() {
  // What was persisted stays; in memory the run's items go, so nothing of this user is
  // sent, shown or written for the next one.
  queues_.clear();
  failed_.clear();
  previews_.clear();
  draining_.clear();
  auto waiters = std::move(waiters_);
  waiters_.clear();
  // The waits wake without an answer, see that the generation has changed and throw Cancelled.
  // This needs the store to have moved to a new generation by the time they run.
  for (auto& [id, w] : waiters) w->wakeAll();
}

}  // namespace chat
