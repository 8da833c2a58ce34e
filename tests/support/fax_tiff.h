// Scanned documents: blank bilevel pages in fax group 4 coding, a kilobyte
// for tens of millions of pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrin_test {

// A blank page of width x height, a bit a pixel, written by libtiff; with
// `pages` > 1, more pages that all point at the first page's data. Empty when
// libtiff fails.
std::vector<uint8_t> BlankFaxTiff(uint32_t width, uint32_t height, uint16_t pages = 1);

}  // namespace kestrin_test
