#include "app/chat/frame_scan.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "shared/models/iso_time.h"

namespace chat {
namespace {

// A checked walk over one JSON text. Every reader returns false where the text leaves
// what it takes; the caller then gives the frame to the full parser.
class Scan {
 public:
  explicit Scan(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}

  void ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool eat(char c) {
    ws();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  char next() {
    ws();
    return p_ == end_ ? '\0' : *p_;
  }
  bool atEnd() {
    ws();
    return p_ == end_;
  }
  const char* pos() const { return p_; }

  bool string(std::string& out) {
    out.clear();
    if (!eat('"')) return false;
    while (p_ < end_) {
      const char* run = p_;
      if (!plainRun()) return false;
      out.append(run, p_);
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == '"') return true;
      if (c != '\\' || !escape(out)) return false;
    }
    return false;
  }

  // A string's text: in place when it holds no escape, else decoded into `buffer`.
  bool text(std::string_view& out, std::string& buffer) {
    if (!eat('"')) return false;
    const char* from = p_;
    if (!plainRun()) return false;
    if (p_ < end_ && *p_ == '"') {
      out = std::string_view(from, static_cast<size_t>(p_++ - from));
      return true;
    }
    p_ = from - 1;
    if (!string(buffer)) return false;
    out = buffer;
    return true;
  }

  // An integer literal that fits; a fraction, an exponent or a long one is not taken.
  bool integer(int64_t& out) {
    ws();
    const char* q = p_;
    const bool negative = q < end_ && *q == '-';
    if (negative) ++q;
    const char* digits = q;
    while (q < end_ && *q >= '0' && *q <= '9') ++q;
    const auto n = q - digits;
    if (n == 0 || n > 18 || (n > 1 && *digits == '0')) return false;
    if (q < end_ && (*q == '.' || *q == 'e' || *q == 'E')) return false;
    int64_t v = 0;
    for (const char* d = digits; d < q; ++d) v = v * 10 + (*d - '0');
    out = negative ? -v : v;
    p_ = q;
    return true;
  }

  bool boolean(bool& out) {
    ws();
    if (literal("true")) return out = true;
    out = false;
    return literal("false");
  }

  // A list of what `element` reads, one at a time; false when one of them fails.
  template <class F>
  bool list(F&& element) {
    if (!eat('[')) return false;
    if (eat(']')) return true;
    do {
      if (!element()) return false;
    } while (eat(','));
    return eat(']');
  }

  // Any value, checked and passed over.
  bool skip(int depth = 0) {
    if (depth > 64) return false;
    switch (next()) {
      case '"': return string(scratch_);
      case '{': {
        ++p_;
        if (eat('}')) return true;
        do {
          if (!string(scratch_) || !eat(':') || !skip(depth + 1)) return false;
        } while (eat(','));
        return eat('}');
      }
      case '[': {
        ++p_;
        if (eat(']')) return true;
        do {
          if (!skip(depth + 1)) return false;
        } while (eat(','));
        return eat(']');
      }
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  // The text of the value that starts here.
  bool raw(std::string_view& out) {
    ws();
    const char* from = p_;
    if (!skip()) return false;
    out = std::string_view(from, static_cast<size_t>(p_ - from));
    return true;
  }

  // Walks an object's members; `member` reads each value and returns false to stop.
  // A key met twice is not taken (the tree keeps only the last of them); neither is a
  // key with an escape, so that keys compare as written, without a copy.
  template <class F>
  bool object(F&& member) {
    if (!eat('{')) return false;
    if (eat('}')) return true;
    std::array<std::string_view, 32> keys;
    size_t count = 0;
    do {
      if (!eat('"')) return false;
      const char* from = p_;
      if (!plainRun() || p_ == end_ || *p_ != '"' || count == keys.size()) return false;
      const std::string_view key(from, static_cast<size_t>(p_++ - from));
      if (!eat(':')) return false;
      for (size_t i = 0; i < count; ++i)
        if (keys[i] == key) return false;
      keys[count++] = key;
      if (!member(key)) return false;
    } while (eat(','));
    return eat('}');
  }

 private:
  // Passes over a run of a string's plain characters (no quote, backslash or control
  // character). Only strings may hold bytes past ASCII, so checking their runs as UTF-8
  // checks the whole text as the tree does.
  bool plainRun() {
    const char* from = p_;
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint64_t seen = 0;
    // Eight bytes at a time while none of them is a quote, a backslash or below 0x20
    // (a byte is zero in `w ^ c` where it equals c, and borrows where it is below 0x20).
    while (end_ - p_ >= 8) {
      uint64_t w;
      std::memcpy(&w, p_, 8);
      const uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
      const uint64_t stop = ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((w - kOnes * 0x20) & ~w);
      if (stop & kHigh) break;
      seen |= w;
      p_ += 8;
    }
    while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20)
      seen |= static_cast<unsigned char>(*p_++);
    return (seen & kHigh) == 0 || g_utf8_validate_len(from, static_cast<gsize>(p_ - from), nullptr);
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool digits() {
    const char* from = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ > from;
  }

  bool number() {
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ < end_ && *p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    return true;
  }

  bool hex4(uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  bool escape(std::string& out) {
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    uint32_t cp = 0;
    if (!hex4(cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    std::array<char, 6> buf{};
    out.append(buf.data(), static_cast<size_t>(g_unichar_to_utf8(static_cast<gunichar>(cp), buf.data())));
    return true;
  }

  const char* p_;
  const char* end_;
  std::string scratch_;
};

// The sender when it is a plain {id, name, avatar}; its id as the event reads it.
bool readSender(std::string_view text, Sender& out, std::optional<int64_t>& id) {
  Scan s(text);
  std::string value;
  return s.object([&](std::string_view key) {
    if (key == "id") {
      if (!s.integer(out.id)) return false;
      id = out.id;
      return true;
    }
    std::string* field = key == "name" ? &out.name : key == "avatar" ? &out.avatar : nullptr;
    return field && s.next() == '"' && s.string(*field);
  });
}

// Readers of one record's plain keys: a text or an integer literal. Any other value (null
// among them) is not taken.
bool readText(Scan& s, std::string& out) { return s.next() == '"' && s.string(out); }
bool readInteger(Scan& s, int64_t& out) { return s.next() != '"' && s.integer(out); }
bool readOptionalText(Scan& s, std::optional<std::string>& out) {
  if (s.next() != '"') return false;
  return s.string(out.emplace());
}

// A list of records whose keys all hold plain values, each read by `member(scan, key,
// record)`; keys it does not know are passed over, as the record's reader ignores them.
template <class T, class F>
bool readRecords(std::string_view text, std::vector<T>& out, F&& member) {
  Scan s(text);
  out.clear();
  const bool ok = s.list([&] {
    T& record = out.emplace_back();
    return s.object([&](std::string_view key) {
      int known = member(s, key, record);
      if (known >= 0) return known == 1;
      std::string_view other;
      return s.raw(other);
    });
  });
  return ok && s.atEnd();
}

// -1: a key the record does not read; else whether its value was taken.
int entityMember(Scan& s, std::string_view key, MsgEntity& e) {
  if (key == "type") return readText(s, e.type);
  if (key == "offset") return readInteger(s, e.offset);
  if (key == "length") return readInteger(s, e.length);
  if (key == "url") return readOptionalText(s, e.url);
  if (key == "user_id") {
    int64_t id = 0;
    if (!readInteger(s, id)) return 0;
    e.userId = id;
    return 1;
  }
  if (key == "language") return readOptionalText(s, e.language);
  return -1;
}

int mediaMember(Scan& s, std::string_view key, MediaInfo& m) {
  if (key == "id") return readInteger(s, m.id);
  if (key == "kind") return readText(s, m.kind);
  if (key == "w") return readInteger(s, m.w);
  if (key == "h") return readInteger(s, m.h);
  if (key == "size") return readInteger(s, m.size);
  if (key == "mime") return readText(s, m.mime);
  if (key == "name") return readText(s, m.name);
  if (key == "duration_ms") return readInteger(s, m.durationMs);
  if (key == "url") return readText(s, m.url);
  if (key == "thumb") return readOptionalText(s, m.thumb);
  if (key == "waveform") {
    return s.next() == '[' && s.list([&] {
      int64_t v = 0;
      if (!readInteger(s, v)) return false;
      m.waveform.push_back(v);
      return true;
    });
  }
  return -1;
}

// A message: the keys every message carries are read in place, any other goes into a
// small tree read by ChatMessage::fromJson, so each key keeps its own rules.
bool readMessage(std::string_view text, EventFrame& ev) {
  Scan s(text);
  ChatMessage hot;
  Json rest;
  bool chatId = false, seq = false, kind = false, body = false, created = false, sender = false, entities = false,
       media = false;
  std::string value;
  const bool ok = s.object([&](std::string_view key) {
    const char c = s.next();
    if (key == "chat_id" && c != '"' && s.integer(hot.chatId)) return chatId = true;
    if (key == "seq" && c != '"' && s.integer(hot.seq)) return seq = true;
    if (key == "kind" && c == '"') return kind = s.string(hot.kind);
    if (key == "text" && c == '"') return body = s.string(hot.text);
    if (key == "created_at" && c == '"') {
      std::string_view when;
      if (!s.text(when, value)) return false;
      const std::optional<WallTime> at = iso_time::parse(when);
      hot.createdAt = at ? *at : kv_clock::now();
      return created = true;
    }
    std::string_view part;
    if (!s.raw(part)) return false;
    if (key == "sender" && c == '{' && readSender(part, hot.sender.emplace(), ev.senderId)) return sender = true;
    if (key == "entities" && c == '[' && readRecords(part, hot.entities, entityMember)) return entities = true;
    if (key == "media" && c == '[' && readRecords(part, hot.media, mediaMember)) return media = true;
    if (key == "sender") {
      hot.sender.reset();
      ev.senderId.reset();
    }
    rest[std::string(key)] = Json::parse(part);
    return true;
  });
  if (!ok || !s.atEnd()) return false;
  if (rest.contains("sender")) ev.senderId = json_keys::truncatedOf(lenient::at(lenient::at(rest, "sender"), "id"));
  ChatMessage m;
  if (rest.is_null()) {
    // No key beyond those read here: what the tree would give for none of them.
    if (!created) m.createdAt = kv_clock::now();
  } else {
    try {
      m = ChatMessage::fromJson(rest);
    } catch (const std::exception&) {
      return false;  // the full parse fails it where the event is applied
    }
  }
  if (chatId) m.chatId = hot.chatId;
  if (seq) m.seq = hot.seq;
  if (kind) m.kind = std::move(hot.kind);
  if (body) m.text = std::move(hot.text);
  if (created) m.createdAt = hot.createdAt;
  if (sender) m.sender = std::move(hot.sender);
  if (entities) m.entities = std::move(hot.entities);
  if (media) m.media = std::move(hot.media);
  ev.message = ChatMessage::share(std::move(m));
  return true;
}

bool readNumber(Scan& s, std::optional<int64_t>& out) {
  if (s.next() == '"') return false;
  int64_t v = 0;
  if (!s.integer(v)) return false;
  out = v;
  return true;
}

// A small payload whose keys all hold plain values; any other value leaves it to the tree.
bool readFields(std::string_view text, EventFields& f) {
  Scan s(text);
  return s.object([&](std::string_view key) {
    const char c = s.next();
    if (key == "seq") return readNumber(s, f.seq);
    if (key == "user_id") return readNumber(s, f.userId);
    if (key == "actor") return readNumber(s, f.actor);
    if (key == "views") return readNumber(s, f.views);
    if (key == "emoji") return c == '"' && s.string(f.emoji);
    if (key == "added") return s.boolean(f.added);
    if (key == "pinned") return s.boolean(f.pinned);
    if (key == "seqs") {
      return c == '[' && s.list([&] {
        int64_t n = 0;
        if (s.next() == '"' || !s.integer(n)) return false;
        f.seqs.push_back(n);
        return true;
      });
    }
    if (key == "reactions") {
      return c == '[' && s.list([&] {
        auto& r = f.reactions.emplace_back();
        return s.object([&](std::string_view k) {
          if (k == "emoji") return s.next() == '"' && s.string(r.first);
          if (k == "count") return s.next() != '"' && s.integer(r.second);
          std::string_view other;
          return s.raw(other);
        });
      });
    }
    std::string_view other;
    return s.raw(other);
  }) && s.atEnd();
}

bool hasFields(const std::string& type) { return type == "read" || type == "views" || type == "pin" || type == "react"; }

}  // namespace

std::optional<EventFrame> readEventFrame(std::string_view text) {
  // The tree refuses a text that is not UTF-8; so does this reader, by leaving it (each
  // string's runs are checked as they are read).
  Scan s(text);
  EventFrame ev;
  std::string t;
  std::string_view data;
  bool chatId = false, pts = false, type = false;
  const bool ok = s.object([&](std::string_view key) {
    const char c = s.next();
    if (key == "t") return c == '"' && s.string(t);
    if (key == "chat_id") return c != '"' && (chatId = s.integer(ev.chatId));
    if (key == "pts") return c != '"' && (pts = s.integer(ev.pts));
    if (key == "type") return c == '"' && (type = s.string(ev.type));
    if (key == "data") return c == '{' && s.raw(data);
    std::string_view other;
    return s.raw(other);
  });
  if (!ok || !s.atEnd() || t != "ev" || !chatId || !pts || !type || data.empty()) return std::nullopt;
  try {
    if (ev.type == "msg" || ev.type == "edit") {
      if (!readMessage(data, ev)) return std::nullopt;
    } else if (!hasFields(ev.type) || !readFields(data, ev.fields.emplace())) {
      ev.fields.reset();
      ev.data = Json::parse(data);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return ev;
}

}  // namespace chat
