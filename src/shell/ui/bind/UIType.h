// The kinds of switching a status switcher (IStatus) does; the value picks the list that holds
// the statuses.
#pragma once

#include <cstdint>

enum class UIType : int32_t {
  SceneObject = 0,
  Text = 1,
  Image = 2,
  RawImage = 3,
  Sprite2D = 4,
  Shader = 5,
  Color = 6,
  GrayImage = 7,
};
