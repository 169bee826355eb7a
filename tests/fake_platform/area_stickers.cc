/*
 * Serves sticker sets and their pictures from memory, and fills in the data that sticker and voice
 * messages in chats need. `install` registers the routes, which look a set up through `found` or
 * `owned` and read or change it in the shared `Model`. `seed` needs the chat fixtures first,
 * because it picks a set's owner from their messages and then points those messages at the new
 * set. A sticker's picture is either drawn bytes in `pictures` or a user's upload, and both go out
 * under the same kind of URL.
 */
#include "area_stickers.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "area_auth.h"
#include "area_chat.h"
#include "area_start.h"
#include "area_uploads.h"

namespace area_stickers {
namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

Model& model(fake::FakePlatform& p) { return p.model<Model>(); }

std::string pictureUrl(int64_t mediaId) { return "/media/v1/stickers/" + std::to_string(mediaId); }

// `installed` is worked out, not just looked up: an official set and the viewer's own set count as
// installed without an entry in `installedBy`. An empty set has a null `cover`.
json setJson(const Set& s, int64_t me) {
  json out = {{"id", s.id},
              {"title", s.title},
              {"is_official", s.owner == 0},
              {"is_mine", s.owner == me},
              {"installed", s.owner == 0 || s.owner == me || s.installedBy.contains(me)},
              {"count", s.stickers.size()},
              {"cover", s.stickers.empty() ? json() : s.stickers.front()},
              {"stickers", s.stickers}};
  return out;
}

Set& found(fake::FakePlatform& p, const Request& req) {
  auto it = model(p).sets.find(fake::pathId(req, "set"));
  if (it == model(p).sets.end()) throw HttpError(404, "贴纸包不存在");
  return it->second;
}

// An unknown set gives 404 before ownership is looked at. Official sets have owner 0, so a user
// whose id isn't 0 gets 403 for them.
Set& owned(fake::FakePlatform& p, const fake::User& me, const Request& req) {
  Set& s = found(p, req);
  if (s.owner != me.id) throw HttpError(403, "不是你的贴纸包");
  return s;
}

std::string titleOf(const Request& req) {
  const json body = req.objectBody();
  const json t = body.value("title", json());
  if (!t.is_string()) throw HttpError(422, "名字不能为空");
  std::string title = t.get<std::string>();
  // This catches blank names, but the title is returned untrimmed, so outer spaces are stored and
  // count toward the 64. The limit is in characters, not bytes: 64 Chinese characters take 192
  // bytes in UTF-8 and still pass.
  const auto first = title.find_first_not_of(" \t\n");
  if (first == std::string::npos) throw HttpError(422, "名字不能为空");
  if (g_utf8_strlen(title.c_str(), -1) > 64) throw HttpError(422, "名字最多 64 个字");
  return title;
}

json sticker(int64_t id, int64_t setId, const std::string& emoji, int64_t mediaId) {
  return {{"id", id}, {"set_id", setId}, {"emoji", emoji},
          {"media", {{"id", mediaId}, {"url", pictureUrl(mediaId)}, {"w", 512}, {"h", 512}}}};
}

// The picture of a sticker upload of this user, or 422.
const area_uploads::Stored& stickerUpload(fake::FakePlatform& p, const fake::User& me, const json& mediaId) {
  if (mediaId.is_number_integer())
    for (const auto& s : p.model<area_uploads::Model>().media)
      if (s.id == mediaId.get<int64_t>() && s.userId == me.id && s.purpose == "sticker" && s.kind == "sticker") return s;
  throw HttpError(422, "这张图片不能做贴纸");
}

void install(fake::FakePlatform& p) {
  // Handlers registered through this get the calling user and return plain JSON. `fn` is captured
  // by copy because this helper is gone once `install` returns, while the handlers run later.
  auto route = [&p](const char* method, const char* path, std::function<json(const fake::User&, Request&)> fn) {
    p.route(method, path, [&p, fn](Request& req) { return Reply::json(fn(p.requireUser(req), req)); });
  };
  route("GET", "/chat/v1/stickers/sets", [&p](const fake::User& me, Request&) {
    // With `failSetLists` at 2, the next two lists fail and the third succeeds. The user is
    // resolved before this counter is touched.
    if (model(p).failSetLists > 0) {
      --model(p).failSetLists;
      throw HttpError(500, "贴纸服务暂时不可用");
    }
    json created = json::array(), installed = json::array();
    for (const auto& [id, s] : model(p).sets) {
      const json j = setJson(s, me.id);
      if (s.owner == me.id) created.push_back(j);
      if (j["installed"] == true) installed.push_back(j);
    }
    return json{{"installed", installed}, {"created", created}};
  });
  route("GET", "/chat/v1/stickers/sets/{set}",
        [&p](const fake::User& me, Request& req) { return setJson(found(p, req), me.id); });
  route("POST", "/chat/v1/stickers/sets", [&p](const fake::User& me, Request& req) {
    Set s;
    s.id = p.nextId();
    s.title = titleOf(req);
    s.owner = me.id;
    model(p).sets[s.id] = s;
    return setJson(s, me.id);
  });
  route("PATCH", "/chat/v1/stickers/sets/{set}", [&p](const fake::User& me, Request& req) {
    Set& s = owned(p, me, req);
    s.title = titleOf(req);
    return setJson(s, me.id);
  });
  route("DELETE", "/chat/v1/stickers/sets/{set}", [&p](const fake::User& me, Request& req) {
    model(p).sets.erase(owned(p, me, req).id);
    return json{{"ok", true}};
  });
  route("POST", "/chat/v1/stickers/sets/{set}/stickers", [&p](const fake::User& me, Request& req) {
    Set& s = owned(p, me, req);
    const json body = req.objectBody();
    // Counts attempts over all sets, refused ones included, once the ownership and body checks
    // have passed. With `refuseAdds` = {2}, the second attempt gets 422, and trying again is
    // number 3, which this hook lets through. A full set answers 400 first but still uses up a
    // number.
    const int n = ++model(p).adds;
    if (s.stickers.size() >= kSetLimit) throw HttpError(400, "一个贴纸包最多 120 张");
    if (model(p).refuseAdds.contains(n)) throw HttpError(422, "第 " + std::to_string(n) + " 张图片没通过审核");
    const auto& upload = stickerUpload(p, me, body.value("media_id", json()));
    const json emoji = body.value("emoji", json());
    // The item keeps the upload's own id as its media id, which is how the picture route later
    // finds the bytes. A missing or non-string emoji becomes 🙂.
    json item = sticker(p.nextId(), s.id, emoji.is_string() ? emoji.get<std::string>() : "🙂", upload.id);
    s.stickers.push_back(item);
    return item;
  });
  route("DELETE", "/chat/v1/stickers/sets/{set}/stickers/{sticker}", [&p](const fake::User& me, Request& req) {
    auto& list = owned(p, me, req).stickers;
    const int64_t id = fake::pathId(req, "sticker");
    for (auto it = list.begin(); it != list.end(); ++it)
      if ((*it)["id"] == id) {
        list.erase(it);
        return json{{"ok", true}};
      }
    throw HttpError(404, "贴纸不存在");
  });
  // Builds the handler for either direction. Repeating a call changes nothing, as `installedBy` is
  // a set. Owners still see their own set as installed after removing it, because `setJson` goes
  // by ownership.
  auto installing = [&p](bool on) {
    return [&p, on](const fake::User& me, Request& req) {
      Set& s = found(p, req);
      if (s.owner == 0 && !on) throw HttpError(400, "官方贴纸包不能移除");
      if (on) s.installedBy.insert(me.id);
      else s.installedBy.erase(me.id);
      return json{{"ok", true}};
    };
  };
  route("POST", "/chat/v1/stickers/sets/{set}/install", installing(true));
  route("DELETE", "/chat/v1/stickers/sets/{set}/install", installing(false));
  p.route("GET", "/media/v1/stickers/{id}", [&p](Request& req) {
    const int64_t id = fake::pathId(req);
    auto seeded = model(p).pictures.find(id);
    if (seeded != model(p).pictures.end()) return Reply::text(200, seeded->second, "image/png");
    for (const auto& s : p.model<area_uploads::Model>().media)
      if (s.id == id && s.purpose == "sticker") return Reply::text(200, s.bytes, "application/octet-stream");
    throw HttpError(404, "贴纸不存在");
  });
}

const char* kEmoji[] = {"🙂", "😂", "😍", "😭", "😡", "👍", "👌", "🙏", "🎉", "❤️", "😴", "🤔"};

// 64 values of a spoken-looking envelope.
json waveform(int seed) {
  json w = json::array();
  // The product of sine and cosine lies in -1..1, so values fall in 0..31. For seed 1 the first is
  // 15.5 + 15.5 * sin(1) = 28.54, stored as 29.
  for (int i = 0; i < 64; ++i)
    w.push_back(static_cast<int>(std::lround(15.5 + 15.5 * std::sin(i * 0.37 + seed) * std::cos(i * 0.11 * seed))));
  return w;
}

// The demo user's sets, another user's set (the one of the fixtures' sticker message),
// an official set, and voice clips that play.
void seed(fake::FakePlatform& p) {
  p.seedFirst("chat_fixtures");
  const int64_t me = area_auth::demoUser(p);
  auto& chats = p.model<area_chat::Model>();
  int64_t bob = 0, ann = 0;
  addSet(p, 0, "小狸官方", 8);
  auto& cm = chats;
  for (auto& [chatId, c] : cm.chats)
    for (auto& [seq, m] : c.messages) {
      // The last match wins for both. `bob` has to be known before `theirs` is created, since
      // owner 0 would make that set official.
      const int64_t sender = m.value("sender", json::object()).value("id", int64_t{0});
      if (m.value("kind", "") == "sticker" && sender != me) bob = sender;
      if (c.type == "private" && sender != me && sender != 0) ann = sender;
    }
  const int64_t theirs = addSet(p, bob, "博的猫猫", 10);
  addSet(p, me, "我的表情", 6);
  for (auto& [chatId, c] : cm.chats)
    for (auto& [seq, m] : c.messages) {
      if (m.value("kind", "") == "sticker" && m.contains("sticker")) m["sticker"]["set_id"] = theirs;
      if (m.value("kind", "") != "voice") continue;
      for (const auto& media : m.value("media", json::array())) {
        // The fixture messages name voice media by id; an entry under the same id in `cm.media`
        // gives the clip an owner and a length, 3000 ms where none is stated.
        area_chat::Media v;
        v.id = media.value("id", int64_t{0});
        v.userId = m.value("sender", json::object()).value("id", int64_t{0});
        v.kind = "voice";
        v.durationMs = media.value("duration_ms", int64_t{3000});
        cm.media[v.id] = v;
      }
    }
  for (auto& [chatId, c] : cm.chats) {
    if (c.type != "private" || !c.members.contains(me) || !c.members.contains(ann)) continue;
    for (int i = 0; i < 3; ++i) {
      area_chat::Media v;
      v.id = p.nextId();
      v.userId = i == 1 ? me : ann;
      v.kind = "voice";
      v.durationMs = 2400 + 3100 * i;
      cm.media[v.id] = v;
      // `size` counts 16-bit samples at 16 kHz: 2400 ms gives 76800 bytes, the same as the sample
      // data `voiceTone` makes for that length, without its header.
      json media = {{"id", v.id}, {"kind", "voice"}, {"w", 0}, {"h", 0}, {"size", 16000 * 2 * v.durationMs / 1000},
                    {"duration_ms", v.durationMs}, {"waveform", waveform(i + 1)},
                    {"url", "/media/v1/media/" + std::to_string(v.id) + "/file"}};
      area_chat::postMessage(p, chatId, v.userId, {{"kind", "voice"}, {"media", json::array({media})}}, false);
    }
    break;
  }
}

}  // namespace

void stickerMessage(fake::FakePlatform& p, const fake::User& me, nlohmann::json& body) {
  if (body.value("kind", "") != "sticker" || !body.value("sticker_id", json()).is_number_integer()) return;
  const json id = body["sticker_id"];
  for (const auto& [setId, s] : model(p).sets)
    for (const json& item : s.stickers) {
      if (item["id"] != id) continue;
      body["sticker"] = {{"id", id}, {"set_id", setId}, {"emoji", item["emoji"]}};
      // A copy, so that the kind and the per-user query go into the message and not into the
      // stored sticker.
      json media = item["media"];
      media["kind"] = "sticker";
      media["url"] = media["url"].get<std::string>() + "?u=" + std::to_string(me.id);
      body["media"] = json::array({media});
      return;
    }
}

int64_t addSet(fake::FakePlatform& p, int64_t owner, const std::string& title, int count) {
  Set s;
  s.id = p.nextId();
  s.title = title;
  s.owner = owner;
  for (int i = 0; i < count; ++i) {
    const int64_t mediaId = p.nextId();
    // The picture is stored under the media id that the sticker's URL contains. Hues step by 31
    // degrees: set id 10 gives 470 % 360 = 110, then 141, so neighbours differ.
    model(p).pictures[mediaId] = stickerPng(128, static_cast<int>((s.id * 47 + i * 31) % 360));
    s.stickers.push_back(sticker(p.nextId(), s.id, kEmoji[i % 12], mediaId));
  }
  model(p).sets[s.id] = s;
  return s.id;
}

namespace {
std::string drawSticker(int size, int hue) {
  const auto [r, g, b] = area_start::hueRgb(hue);
  std::string px;
  px.reserve(static_cast<size_t>(size) * size * 4);
  const double c = size / 2.0, radius = size * 0.45;
  for (int y = 0; y < size; ++y)
    for (int xx = 0; xx < size; ++xx) {
      const double dx = xx + 0.5 - c, dy = y + 0.5 - c;
      const double d = std::hypot(dx, dy);
      const bool eye = std::hypot(std::fabs(dx) - size * 0.15, dy + size * 0.1) < size * 0.06;
      const bool mouth = std::fabs(d - size * 0.22) < size * 0.03 && dy > size * 0.05;
      // Fades the rim over one pixel: alpha is 1 up to radius - 0.5, a half at the radius and 0
      // from radius + 0.5.
      const double alpha = std::clamp(radius - d + 0.5, 0.0, 1.0);
      const double shade = eye || mouth ? 0.2 : 1.0;
      // A channel of 0 becomes 89 and 1 becomes 255, giving a pastel; eyes and mouth use a fifth
      // of that.
      px.push_back(static_cast<char>(std::lround(255 * (0.35 + 0.65 * r) * shade)));
      px.push_back(static_cast<char>(std::lround(255 * (0.35 + 0.65 * g) * shade)));
      px.push_back(static_cast<char>(std::lround(255 * (0.35 + 0.65 * b) * shade)));
      px.push_back(static_cast<char>(std::lround(255 * alpha)));
    }
  return area_start::pngOf(size, size, px, true);
}
}  // namespace

std::string stickerPng(int size, int hue) {
  return area_start::drawnOnce([](int s, int h) { return drawSticker(s, h); }, size, hue);
}

std::string voiceTone(int64_t ms) {
  const int rate = 16000;
  const auto n = static_cast<uint32_t>(std::max<int64_t>(ms, 1) * rate / 1000);
  std::string wav;
  auto put = [&wav](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  wav += "RIFF";
  // Counts the bytes after this field: 4 of `WAVE`, 24 of the format chunk, 8 of the data header
  // and 2 per sample.
  put(36 + n * 2, 4);
  wav += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  wav += "data";
  put(n * 2, 4);
  for (uint32_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);  // syllables
    const auto v = static_cast<int16_t>(std::lround(6000 * envelope * std::sin(2 * M_PI * 330 * t)));
    put(static_cast<uint16_t>(v), 2);
  }
  return wav;
}

bool isPicture(const std::string& b) {
  // Input too short for a signature is no match, as the length is checked first. WebP needs `WEBP`
  // at offset 8 after `RIFF`; the WAV from `voiceTone` has `WAVE` there and is refused.
  auto starts = [&b](const std::string& magic, size_t at = 0) { return b.size() >= at + magic.size() && b.compare(at, magic.size(), magic) == 0; };
  return starts(std::string("\x89PNG\r\n\x1a\n", 8)) || starts("\xFF\xD8\xFF") || starts("GIF8") ||
         (starts("RIFF") && starts("WEBP", 8));
}

}  // namespace area_stickers

FAKE_PLATFORM_AREA(stickers, area_stickers::install, area_stickers::seed);
