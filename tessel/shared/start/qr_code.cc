/*
 * Turns text into a square matrix of modules with libqrencode and fills the dark ones with cairo.
 * An empty matrix stands for failure: encode gives it for empty or unencodable text, and paint
 * then draws nothing.
 */
#include "shared/start/qr_code.h"

#include <qrencode.h>

#include <cmath>

namespace qr_code {

namespace {

QRecLevel toQrencode(Level level) {
  switch (level) {
    case Level::L: return QR_ECLEVEL_L;
    case Level::Q: return QR_ECLEVEL_Q;
    case Level::H: return QR_ECLEVEL_H;
    case Level::M: break;
  }
  return QR_ECLEVEL_M;
}

}  // namespace

Matrix encode(const std::string& text, Level level) {
  Matrix m;
  if (text.empty()) return m;
  // Takes the raw bytes with their length, so UTF-8 and zero bytes pass through; version 0 picks
  // the smallest size that fits.
  QRcode* code = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                   0, toQrencode(level));
  if (code == nullptr) return m;
  m.width = code->width;
  m.dark.resize(static_cast<size_t>(code->width) * code->width);
  // Bit 0 is the module's colour; libqrencode keeps other flags above it.
  for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return m;
}

void paint(cairo_t* cr, const Matrix& m, double x, double y, double side, double r, double g, double b, double a) {
  if (m.empty() || side <= 0) return;
  // The code fills the side; edges land on whole pixels (modules differ by a pixel at most).
  const double module = side / m.width;
  cairo_save(cr);
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int row = 0; row < m.width; ++row) {
    for (int col = 0; col < m.width;) {
      if (!m.at(col, row)) {
        ++col;
        continue;
      }
      int run = col;
      while (run < m.width && m.at(run, row)) ++run;
      // Neighbours round the same edge, so no gap opens: from 0, 100 pixels over 21 modules put
      // the edges at 0, 5, 10, 14.
      const double left = std::round(x + col * module), top = std::round(y + row * module);
      cairo_rectangle(cr, left, top, std::round(x + run * module) - left, std::round(y + (row + 1) * module) - top);
      col = run;
    }
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace qr_code
