// IValue: a number and a string set in a UI layout for the scripts to read.
#pragma once

#include <cstdint>
#include <string>

#include "engine/object/Component.h"

class IValue : public engine::Component {
  GS_OBJECT(IValue, engine::Component)

 public:
  int32_t m_Number = 0;
  std::string m_String;

  int32_t Number() const { return m_Number; }
  const std::string& String() const { return m_String; }
};
