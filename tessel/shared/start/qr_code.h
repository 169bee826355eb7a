// QR codes drawn in Cairo: the sign-in panel's code, the shop's share card, voucher tickets.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace qr_code {

// The modules of a code, row by row (true: dark); empty when the text cannot be encoded.
struct Matrix {
  int width = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[static_cast<size_t>(y) * width + x]; }
  bool empty() const { return width == 0; }
};

// Error correction levels: about 7, 15, 25 and 30 % of the modules recoverable.
enum class Level { L, M, Q, H };

// 8-bit mode (any UTF-8 text); medium error correction unless asked otherwise.
Matrix encode(const std::string& text, Level level = Level::M);

// Paints `m` over the whole square (x, y, side), without a quiet zone: dark modules in
// (r, g, b, a), nothing between them, module edges on whole pixels.
void paint(cairo_t* cr, const Matrix& m, double x, double y, double side, double r = 0, double g = 0, double b = 0,
           double a = 1);

}  // namespace qr_code
