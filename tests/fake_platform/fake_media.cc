/*
 * Makes short test-pattern clips with GStreamer, keeps them in the media folder and serves them
 * under /vod with byte ranges. A clip's settings fix its file name, and a file already there is
 * used again. path, address and serveClip make the clip before they return, while link only
 * records it, and the first fetch makes it. One mutex lets a single thread of the process make
 * clips at a time; between processes, a private name and a rename keep half-made files out of
 * sight.
 */
#include "fake_media.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace fake_media {

namespace {

std::string mediaDir() { return KV_FAKE_MEDIA_DIR; }

// 16:9 width, rounded up to an even number because 4:2:0 H.264 needs even sizes: 360 gives 640,
// and 480 gives 853, then 854.
int widthFor(int height) { return (height * 16 / 9 + 1) & ~1; }

}  // namespace

// Height means the short side: a portrait clip of 480 is 480 wide and 854 high.
int frameWidth(const Clip& clip) { return clip.portrait ? clip.height : widthFor(clip.height); }
int frameHeight(const Clip& clip) { return clip.portrait ? widthFor(clip.height) : clip.height; }

namespace {

// This name is the only key to a stored clip, so a setting that changes the picture must appear in
// it, or ensure would take an older, different file for this one. 360 high, 5 seconds, portrait
// gives "360p-5s-tall" at 30 fps and "360p-5s-24fps-tall" at 24.
std::string stem(const Clip& c) {
  return std::to_string(c.height) + "p-" + std::to_string(c.seconds) + "s" +
         (c.fps == 30 ? "" : std::string("-").append(std::to_string(c.fps)).append("fps")) + (c.portrait ? "-tall" : "");
}

// The file (or folder/file) under the media folder.
std::string relative(const Clip& c) {
  // The prefix keeps formats with the same ending apart: whole, cut and missing clips all end in
  // .webm. HLS and DASH need a folder each, for their segments.
  switch (c.format) {
    case Format::webm: return "vp8-" + stem(c) + ".webm";
    case Format::mp4: return "h264-" + stem(c) + ".mp4";
    case Format::hls: return "hls-" + stem(c) + "/index.m3u8";
    case Format::dash: return "dash-" + stem(c) + "/index.mpd";
    case Format::truncated: return "cut-" + stem(c) + ".webm";
    case Format::missing: return "missing-" + stem(c) + ".webm";
  }
  return "";
}

// Runs a gst-launch description to its end.
void run(const std::string& description) {
  // Runs once, even with several threads; a failed start is remembered, and each later call throws
  // too.
  static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
  if (!ready) throw std::runtime_error("fake media: GStreamer does not start");
  GError* err = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
  // The parser can return a pipeline together with an error, so both are released before the
  // throw.
  if (err != nullptr) {
    const std::string m = err->message;
    g_error_free(err);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    throw std::runtime_error("fake media: " + m + " in " + description);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Waits at most ten minutes for the end of the stream or an error; a null message means neither
  // came.
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 600 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  std::string failure;
  if (msg == nullptr) {
    failure = "timed out";
  } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* e = nullptr;
    gst_message_parse_error(msg, &e, nullptr);
    failure = e != nullptr ? e->message : "error";
    if (e != nullptr) g_error_free(e);
  }
  if (msg != nullptr) gst_message_unref(msg);
  gst_object_unref(bus);
  // A pipeline must be back in the NULL state before its last reference goes. The throw comes
  // after all releases, so a failure leaks nothing.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (!failure.empty()) throw std::runtime_error("fake media: " + failure + " in " + description);
}

// The frame count is what ends the pipeline: 5 seconds at 30 fps is 150 buffers. The moving bars
// make successive frames differ.
std::string picture(const Clip& c) {
  return "videotestsrc num-buffers=" + std::to_string(c.seconds * c.fps) +
         " pattern=smpte horizontal-speed=4 ! video/x-raw,width=" + std::to_string(frameWidth(c)) +
         ",height=" + std::to_string(frameHeight(c)) + ",framerate=" + std::to_string(c.fps) + "/1";
}

void makeWebm(const Clip& c, const std::string& file) {
  // Rounded up so that the sound is not shorter than the picture: 5 seconds need 215.3 buffers of
  // 1024 samples, so 216.
  const int audioBuffers = static_cast<int>(std::ceil(c.seconds * 44100.0 / 1024));
  // A key frame at least every second keeps seeking fine-grained. The bit rate grows with height
  // and frame rate: 360 at 30 fps gives 900000 bits per second. The queues give sound and picture
  // threads of their own, so neither blocks the other while the muxer waits.
  run(picture(c) + " ! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=" + std::to_string(c.fps) + " target-bitrate=" +
      std::to_string(c.height * 2500 * c.fps / 30) + " ! queue ! webmmux name=mux ! filesink location=\"" + file +
      "\" audiotestsrc num-buffers=" + std::to_string(audioBuffers) +
      " samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! queue ! mux.");
}

// Picture only, without sound. faststart puts the index at the front, so a player can begin before
// it has the end of the file.
void makeMp4(const Clip& c, const std::string& file) {
  run(picture(c) + " ! openh264enc gop-size=" + std::to_string(c.fps) + " ! h264parse ! mp4mux faststart=true ! filesink location=\"" + file + "\"");
}

// Transport-stream segments of 2 s and the HLS playlist over them.
void makeSegments(const Clip& c, const std::string& dir) {
  // Segments are cut at key frames, so the key-frame distance of two seconds must match
  // target-duration. The two zeros keep every segment on disk and in the playlist.
  run(picture(c) + " ! openh264enc gop-size=" + std::to_string(2 * c.fps) + " ! h264parse ! mpegtsmux ! hlssink location=\"" + dir +
      "/seg%05d.ts\" playlist-location=\"" + dir + "/index.m3u8\" target-duration=2 max-files=0 playlist-length=0");
}

void writeText(const std::string& file, const std::string& text) {
  GError* err = nullptr;
  if (!g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), &err)) {
    const std::string m = err != nullptr ? err->message : file;
    if (err != nullptr) g_error_free(err);
    throw std::runtime_error("fake media: cannot write " + m);
  }
}

// An unreadable file gives an empty string, just as an empty one does; serve answers 404 for both.
std::string readAll(const std::string& file) {
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file.c_str(), &data, &size, nullptr)) return {};
  std::string out(data, size);
  g_free(data);
  return out;
}

// A static MPD over the segments HLS uses (dashdemux reads MPEG-TS segments).
void makeDash(const Clip& c, const std::string& dir) {
  makeSegments(c, dir);
  // Only the segments are wanted; the HLS playlist would be a stray file in the DASH folder.
  g_unlink((dir + "/index.m3u8").c_str());
  std::vector<std::string> segments;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d))
      if (g_str_has_suffix(n, ".ts")) segments.emplace_back(n);
    g_dir_close(d);
  }
  // Folder order is arbitrary. The five-digit, zero-padded numbers make text order the playing
  // order.
  std::sort(segments.begin(), segments.end());
  std::string list;
  for (const auto& s : segments) list += "          <SegmentURL media=\"" + s + "\"/>\n";
  const std::string secs = std::to_string(c.seconds);
  // SegmentList names no time per segment: each counts as duration / timescale = 2 seconds, which
  // must agree with the target-duration in makeSegments.
  writeText(dir + "/index.mpd",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" profiles=\"urn:mpeg:dash:profile:full:2011\" type=\"static\" "
            "mediaPresentationDuration=\"PT" + secs + "S\" minBufferTime=\"PT2S\">\n"
            "  <Period id=\"0\" start=\"PT0S\">\n"
            "    <AdaptationSet mimeType=\"video/mp2t\" contentType=\"video\">\n"
            "      <Representation id=\"v\" bandwidth=\"1500000\" width=\"" + std::to_string(frameWidth(c)) +
            "\" height=\"" + std::to_string(frameHeight(c)) + "\" codecs=\"avc1.42c01e\">\n"
            "        <SegmentList duration=\"2\" timescale=\"1\">\n" + list +
            "        </SegmentList>\n      </Representation>\n    </AdaptationSet>\n  </Period>\n</MPD>\n");
}

// Cut inside the first picture: the header is whole, no frame ever decodes.
void makeTruncated(const Clip& c, const std::string& file) {
  const std::string whole = file + ".whole";
  // The full clip goes to a second name beside the target, and only its first 4096 bytes are kept.
  makeWebm({Format::webm, c.height, c.seconds, c.fps, c.portrait}, whole);
  const std::string bytes = readAll(whole);
  g_unlink(whole.c_str());
  writeText(file, bytes.substr(0, std::min<size_t>(bytes.size(), 4096)));
}

// Takes a file, a folder of plain files, or nothing at all: the calls that do not fit the path
// simply fail. It goes one level deep, which is enough for the segment folders.
void removeTree(const std::string& path) {
  if (GDir* d = g_dir_open(path.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) g_unlink((path + "/" + n).c_str());
    g_dir_close(d);
  }
  g_rmdir(path.c_str());
  g_unlink(path.c_str());
}

// Makes the clip under a private name and moves it in place, so parallel test programs
// never read half a file; the one that loses the race drops its copy.
void ensure(const Clip& c) {
  // Never made, so a request for it ends in 404.
  if (c.format == Format::missing) return;
  const std::string rel = relative(c);
  const std::string dir = mediaDir();
  if (g_file_test((dir + "/" + rel).c_str(), G_FILE_TEST_EXISTS)) return;
  g_mkdir_with_parents(dir.c_str(), 0755);
  const bool folder = c.format == Format::hls || c.format == Format::dash;
  // What gets renamed is the whole folder for HLS and DASH: "hls-360p-5s/index.m3u8" gives
  // "hls-360p-5s".
  const std::string top = dir + "/" + (folder ? rel.substr(0, rel.find('/')) : rel);
  // The process id separates programs but not threads, so callers must hold `making`. The name
  // lies in the same folder as the final one, so the rename stays within one file system.
  const std::string tmp = top + ".part-" + std::to_string(getpid());
  // An earlier program with the same id may have left something here.
  removeTree(tmp);
  try {
    switch (c.format) {
      case Format::webm: makeWebm(c, tmp); break;
      case Format::mp4: makeMp4(c, tmp); break;
      case Format::hls:
        g_mkdir_with_parents(tmp.c_str(), 0755);
        makeSegments(c, tmp);
        break;
      case Format::dash:
        g_mkdir_with_parents(tmp.c_str(), 0755);
        makeDash(c, tmp);
        break;
      case Format::truncated: makeTruncated(c, tmp); break;
      case Format::missing: break;
    }
  } catch (...) {
    removeTree(tmp);
    throw;
  }
  // A filled folder already in place makes the rename fail, and this copy goes. A plain file is
  // replaced in one step, so a reader sees the old or the new one whole.
  if (g_rename(tmp.c_str(), top.c_str()) != 0) removeTree(tmp);
}

// Without slashes or a leading dot, a name such as ".." cannot lead out of the media folder.
bool safeSegment(const std::string& s) {
  if (s.empty() || s.front() == '.') return false;
  return std::all_of(s.begin(), s.end(), [](char ch) { return g_ascii_isalnum(ch) || ch == '.' || ch == '-' || ch == '_'; });
}

std::string contentType(const std::string& name) {
  if (g_str_has_suffix(name.c_str(), ".webm")) return "video/webm";
  if (g_str_has_suffix(name.c_str(), ".mp4")) return "video/mp4";
  if (g_str_has_suffix(name.c_str(), ".m3u8")) return "application/vnd.apple.mpegurl";
  if (g_str_has_suffix(name.c_str(), ".mpd")) return "application/dash+xml";
  if (g_str_has_suffix(name.c_str(), ".ts")) return "video/mp2t";
  return "application/octet-stream";
}

// One "bytes=a-b" range (a or b may be missing) of a body of `size` bytes; false when
// it cannot be served.
bool parseRange(const std::string& header, size_t size, size_t& from, size_t& to) {
  // Several ranges in one header are refused. So is an empty body, for which size - 1 below would
  // wrap around.
  if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos || size == 0) return false;
  const std::string spec = header.substr(6);
  const size_t dash = spec.find('-');
  if (dash == std::string::npos) return false;
  const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  auto number = [](const std::string& s, size_t& out) {
    // At most 15 digits, so stoull cannot overflow and throw.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char ch) { return g_ascii_isdigit(ch); }) || s.size() > 15) return false;
    out = std::stoull(s);
    return true;
  };
  size_t x = 0, y = 0;
  // Of 1000 bytes, "bytes=-200" gives 800 to 999, and "bytes=-5000" gives them all.
  if (a.empty()) {  // the last y bytes
    if (!number(b, y) || y == 0) return false;
    from = size - std::min(y, size);
    to = size - 1;
    return true;
  }
  if (!number(a, x) || x >= size) return false;
  from = x;
  to = size - 1;
  // Of 1000 bytes, "bytes=900-" and "bytes=900-2000" both give 900 to 999; "bytes=5-3" is refused.
  if (!b.empty()) {
    if (!number(b, y) || y < x) return false;
    to = std::min(y, size - 1);
  }
  return true;
}

std::mutex making;  // one maker at a time in this process

// Clips handed out by `link`, by their file or folder name: made when first fetched.
std::mutex linkedLock;
// Built on first use, so it is ready even for a call made during static initialisation. Callers
// hold linkedLock.
std::map<std::string, Clip>& linked() {
  static std::map<std::string, Clip> clips;
  return clips;
}

// A playlist and its segments share the folder name, so a fetch of any of them finds the same
// clip.
std::string topName(const std::string& rel) { return rel.substr(0, rel.find('/')); }

void makeLinked(const std::string& rel) {
  std::optional<Clip> clip;
  {
    // The clip is copied out and this lock released before the slow making, so link never waits
    // for an encoder.
    std::lock_guard lock(linkedLock);
    if (auto it = linked().find(topName(rel)); it != linked().end()) clip = it->second;
  }
  if (!clip) return;
  std::lock_guard lock(making);
  ensure(*clip);
}

}  // namespace

// Without a Range header the whole body goes out; a range that cannot be served gets 416 with the
// real size.
fake::Reply ranged(const fake::Request& req, const std::string& body, const std::string& type) {
  fake::Reply r;
  r.contentType = type;
  r.headers = {{"Accept-Ranges", "bytes"}};
  const auto range = req.header("Range");
  if (!range) {
    r.body = body;
    return r;
  }
  size_t from = 0, to = 0;
  if (!parseRange(*range, body.size(), from, to)) {
    r.status = 416;
    r.headers.push_back({"Content-Range", "bytes */" + std::to_string(body.size())});
    return r;
  }
  r.status = 206;
  r.headers.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(body.size())});
  // Both ends count, hence the + 1: "bytes=0-99" sends 100 bytes.
  r.body = body.substr(from, to - from + 1);
  return r;
}

namespace {

fake::Reply serve(const fake::Request& req, const std::string& rel) {
  makeLinked(rel);
  const std::string body = readAll(mediaDir() + "/" + rel);
  if (body.empty()) throw fake::HttpError(404, "没有这个文件");
  return ranged(req, body, contentType(rel));
}

void install(fake::FakePlatform& p) {
  p.route("GET", "/vod/{file}", [](fake::Request& req) {
    const std::string& file = req.param("file");
    if (!safeSegment(file)) throw fake::HttpError(404, "没有这个文件");
    return serve(req, file);
  });
  // For HLS and DASH: the relative names in a playlist resolve to this folder. Each part is
  // checked alone before they are joined.
  p.route("GET", "/vod/{dir}/{file}", [](fake::Request& req) {
    const std::string &dir = req.param("dir"), &file = req.param("file");
    if (!safeSegment(dir) || !safeSegment(file)) throw fake::HttpError(404, "没有这个文件");
    return serve(req, dir + "/" + file);
  });
}

}  // namespace

// Blocks until the clip is made, and throws if that fails.
std::string path(const Clip& clip) {
  std::lock_guard lock(making);
  ensure(clip);
  return "/vod/" + relative(clip);
}

std::string address(const fake::FakePlatform& p, const Clip& clip) { return p.origin() + path(clip); }

fake::Reply serveClip(const fake::Request& req, const Clip& clip) {
  {
    // The lock must be released before serve, which may take `making` again through makeLinked;
    // std::mutex is not recursive, so holding it would deadlock.
    std::lock_guard lock(making);
    ensure(clip);
  }
  return serve(req, relative(clip));
}

std::string link(const fake::FakePlatform& p, const Clip& clip) {
  const std::string rel = relative(clip);
  {
    std::lock_guard lock(linkedLock);
    // emplace keeps the first entry; clips with the same name have the same settings, so a
    // repeated link changes nothing.
    linked().emplace(topName(rel), clip);
  }
  return p.origin() + "/vod/" + rel;
}

}  // namespace fake_media

// There is nothing to seed, as clips are made on demand.
FAKE_PLATFORM_AREA(media, fake_media::install, nullptr);
