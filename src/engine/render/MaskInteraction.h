// How a renderer's pixels relate to the sprite masks drawn before it in its sorting range.
#pragma once

#include <cstdint>

namespace engine::render {

enum class SpriteMaskInteraction : uint8_t {
  None = 0,
  VisibleInsideMask = 1,
  VisibleOutsideMask = 2
};

}  // namespace engine::render
