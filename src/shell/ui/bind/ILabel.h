// ILabel: a named handle on a part of a UI layout; the scripts find labels by name and take
// the component of the labelled kind (or the object itself) from Value.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/object/Component.h"

enum class LabelType : int32_t {
  None = 0,
  Go = 1,
  Transform = 2,
  Text = 3,
  Image = 4,
  RawImage = 5,
  Button = 6,
  Animator = 7,
  Status = 8,
  Toggle = 9,
  InputField = 10,
};

class ILabel : public engine::Component {
  GS_OBJECT(ILabel, engine::Component)

 public:
  LabelType m_Type = LabelType::None;
  std::string m_String;

  // The registered component class each kind hands out, by name (a class that is not
  // registered in this build hands out nothing). None and Go have no entry: they give the
  // object itself.
  static const std::map<LabelType, std::string>& _labelMapType();

  LabelType Type() const { return m_Type; }
  const std::string& String() const { return m_String; }
  // The labelled object's component of this label's kind (null when it has none), or the
  // object itself for kinds without a component.
  engine::Object* Value() const;
};
