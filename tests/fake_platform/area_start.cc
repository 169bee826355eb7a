// The fake platform's start-up statics. The seed serves an operational splash with a
// generated picture and a manifest whose desktop build is the lowest a build can have
// (1, the build setting's default), so a seeded run offers no update.
#include "area_start.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace area_start {
namespace {

using fake::Reply;
using fake::Request;

// Table-driven CRC-32 with the reflected polynomial that PNG and zlib use. The table is built on
// the first call and then kept. The register starts as all ones and is inverted at the end, as PNG
// readers expect.
uint32_t crc32(const std::string& bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Writes the highest byte first, whatever the host's byte order, because PNG integers are
// big-endian: 720 goes out as 00 00 02 D0.
void put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
// Mixing the two up makes decoders reject the chunk.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, crc32(body));
}

// Packs the bytes as a zlib stream, the wrapper PNG requires inside IDAT, rather than raw deflate
// or gzip.
std::string deflate(const std::string& raw) {
  GZlibCompressor* z = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 6);
  GOutputStream* mem = g_memory_output_stream_new_resizable();
  GOutputStream* out = g_converter_output_stream_new(mem, G_CONVERTER(z));
  g_output_stream_write_all(out, raw.data(), raw.size(), nullptr, nullptr, nullptr);
  // Closing makes the compressor write out its tail, so it must come before the size is read. The
  // memory stream keeps its bytes after closing, and they are copied before the unrefs free them.
  g_output_stream_close(out, nullptr, nullptr);
  auto* memStream = G_MEMORY_OUTPUT_STREAM(mem);
  std::string packed(static_cast<const char*>(g_memory_output_stream_get_data(memStream)),
                     g_memory_output_stream_get_data_size(memStream));
  g_object_unref(out);
  g_object_unref(mem);
  g_object_unref(z);
  return packed;
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

// The colour of one pixel of the evening picture.
std::array<double, 3> evening(int x, int y, int w, int h) {
  // Runs from 0 at the top row to just under 1 at the bottom. At 30 % down, t / 0.6 is 0.5, so the
  // sky is halfway between its two colours.
  const double t = static_cast<double>(y) / h;
  // Sky: deep blue at the top to a warm orange at the horizon (60 % down).
  std::array<double, 3> c{mix(26, 255, std::min(1.0, t / 0.6)), mix(35, 138, std::min(1.0, t / 0.6)),
                          mix(56, 69, std::min(1.0, t / 0.6))};
  // The sun low over the horizon.
  const double dx = x - w * 0.68, dy = y - h * 0.55, r = h * 0.11;
  if (dx * dx + dy * dy < r * r) c = {255, 214, 140};
  // Houses: blocks along the bottom with lit windows.
  const int block = std::max(1, w / 12);
  const int col = x / block;
  // The roof depends on the column alone, so a building has a flat top, between 62 % and 70 % of
  // the height. Houses are painted after the sun and hide whatever part of it they overlap.
  const double roof = h * (0.62 + 0.08 * std::fabs(std::sin(col * 1.7)));
  if (y > roof) {
    c = {24, 28, 40};
    const int cw = std::max(4, block / 4), ch = std::max(4, h / 20);
    const int rows = static_cast<int>(y - roof);
    const int bx = x % block;  // windows in whole cells of their own building
    const int cx = bx % cw, cy = rows % ch;
    // A window fills the middle of its cell, and the first row under the roof stays dark. At 1280
    // wide a block is 106 pixels and a cell 26, so the two pixels left over after four cells get
    // no window.
    const bool inside = cx > cw / 4 && cx < cw * 3 / 4 && cy > ch / 4 && cy < ch * 3 / 4 && rows / ch > 0 &&
                        bx / cw < block / cw;
    // A fixed pattern leaves some windows unlit, so the picture comes out the same on each run.
    if (inside && ((bx / cw) * 7 + (rows / ch) * 3 + col) % 4 != 0) c = {255, 184, 77};
  }
  return c;
}

void install(fake::FakePlatform& p) {
  p.route("GET", "/splash", [&p](Request& req) {
    auto& m = p.model<Model>();
    return Reply::json(req.queryValue("app") == "user" ? m.splash : json());
  });
  p.route("GET", "/splash/img/{name}", [&p](Request& req) {
    auto& pictures = p.model<Model>().pictures;
    auto it = pictures.find(req.param("name"));
    if (it == pictures.end()) throw fake::HttpError(404, "图片不存在");
    return Reply::text(200, it->second, "image/png");
  });
  p.route("GET", "/appdist/versions.json", [&p](Request&) { return Reply::json(p.model<Model>().versions); });
  p.route("GET", "/app/latest", [&p](Request& req) {
    const json& latest = p.model<Model>().latest;
    // The seed sets no mobile record, so this answers 404 until something fills `latest`.
    if (req.queryValue("app") != "user" || latest.is_null()) throw fake::HttpError(404, "没有这个应用");
    return Reply::json(latest);
  });
}

void seed(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  m.pictures["evening.png"] = eveningPicture(1280, 720);
  // The last part of this path must equal the key stored in `pictures`, since the picture route
  // looks it up by that name.
  m.splash = {{"image_url", "/splash/img/evening.png"},
              {"title", "晚饭点,骑手都在路上"},
              {"subtitle", "配送费一分不截留 · 每一单分账可查"},
              {"countdown_seconds", 3}};
  m.versions = {{"desktop", {{"user", {{"build", 1}, {"version", "1.0.0"}, {"notes", ""}}}}}};
}

std::string drawEvening(int width, int height) {
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * 3 * width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (double v : evening(x, y, width, height)) raw.push_back(static_cast<char>(std::lround(v)));
    }
  }
  return pngOf(width, height, raw, false);
}

}  // namespace

std::string eveningPicture(int width, int height) {
  // The lambda's own type selects the store in drawnOnce, so pictures from another lambda with the
  // same size cannot collide with this one.
  return drawnOnce([](int w, int h) { return drawEvening(w, h); }, width, height);
}

// One channel is full, one is zero and x ramps between them, by 60-degree sector. For 90 degrees h
// is 1.5 and x is 0.5, giving {0.5, 1, 0}.
Rgb hueRgb(double degrees) {
  const double h = degrees / 60.0;
  const double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
  if (h < 1) return {1, x, 0};
  if (h < 2) return {x, 1, 0};
  if (h < 3) return {0, 1, x};
  if (h < 4) return {0, x, 1};
  if (h < 5) return {x, 0, 1};
  return {1, 0, x};
}

// `pixels` must hold width × height × 3 bytes, or × 4 with alpha, with no padding between rows.
// Each row gets a leading filter byte before compression, as PNG scanlines require.
std::string pngOf(int width, int height, const std::string& pixels, bool alpha) {
  const size_t row = static_cast<size_t>(width) * (alpha ? 4 : 3);
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (1 + row));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // no filter
    raw.append(pixels, static_cast<size_t>(y) * row, row);
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  // 8 bits, RGB or RGBA, deflate, no filter, no interlace
  header += alpha ? std::string("\x08\x06\x00\x00\x00", 5) : std::string("\x08\x02\x00\x00\x00", 5);
  // IHDR has to be the first chunk and IEND the last.
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", deflate(raw));
  chunk(png, "IEND", "");
  return png;
}

}  // namespace area_start

FAKE_PLATFORM_AREA(start, area_start::install, area_start::seed);
