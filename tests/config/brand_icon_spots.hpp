#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "shell/rgba_image.hpp"

namespace brivane::testing {

struct Spot {
  std::uint32_t x, y;
  std::array<std::uint8_t, 4> rgba;
};

// Pixels of icons/32x32.png: a transparent corner, a half-covered edge (its colour shows whether
// anything premultiplied it), the tile, two blades and the hub. Regenerating the icons changes them.
inline constexpr Spot brand_icon_spots[] = {
    {0, 0, {0, 0, 0, 0}},          {3, 2, {29, 52, 54, 122}},     {6, 6, {26, 34, 45, 255}},
    {16, 6, {61, 255, 148, 255}}, {24, 22, {60, 252, 146, 255}}, {16, 16, {32, 118, 75, 255}},
};

inline std::array<std::uint8_t, 4> pixel_at(const shell::RgbaImage& image, std::uint32_t x,
                                             std::uint32_t y) {
  const std::size_t at = (std::size_t(y) * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// A 32 x 32 image that shows the brand icon's spots exactly.
inline void expect_brand_icon(const shell::RgbaImage& image) {
  ASSERT_EQ(image.width, 32u);
  ASSERT_EQ(image.height, 32u);
  ASSERT_EQ(image.rgba.size(), 32u * 32u * 4u);
  for (const auto& spot : brand_icon_spots) {
    EXPECT_EQ(pixel_at(image, spot.x, spot.y), spot.rgba) << spot.x << "," << spot.y;
  }
}

}  // namespace brivane::testing
