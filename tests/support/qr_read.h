// QR codes read back from a picture as a scanner reads them (libzbar), so a test checks
// what the painted code says, not what the page meant to paint.
#pragma once

#include <string>
#include <vector>

namespace qr_read {

// The texts of the QR codes in a PNG file; `width`, when given, gets the picture's width.
std::vector<std::string> texts(const std::string& path, int* width = nullptr);

}  // namespace qr_read
