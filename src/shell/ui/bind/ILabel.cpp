/*
 * Turns a label's kind into an object in two lookups: from kind to class name in a fixed table,
 * then from name to registered type in the reflection registry. The component is fetched by that
 * type, so no widget class has to be known here.
 */
#include "shell/ui/bind/ILabel.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

// Built on the first call and kept, so the returned reference stays valid. Each string must equal
// the name its class is registered under, which can differ from the kind's name: Status leads to
// "IStatus" and Transform to "RectTransform".
const std::map<LabelType, std::string>& ILabel::_labelMapType() {
  static const std::map<LabelType, std::string> map = {
      {LabelType::Transform, "RectTransform"},
      {LabelType::Text, "Text"},
      {LabelType::Image, "Image"},
      {LabelType::RawImage, "RawImage"},
      {LabelType::Button, "Button"},
      {LabelType::Animator, "Animator"},
      {LabelType::Status, "IStatus"},
      {LabelType::Toggle, "Toggle"},
      {LabelType::InputField, "InputField"},
  };
  return map;
}

engine::Object* ILabel::Value() const {
  engine::GameObject* go = gameObject();
  const auto& map = _labelMapType();
  auto it = map.find(m_Type);
  // A value outside the enum also ends here and gives the object.
  if (it == map.end()) return go;
  const engine::reflect::TypeInfo* type = engine::reflect::Registry::Instance().Find(it->second);
  // A name registered for something other than a component gives null as well, not the object.
  if (!type || type->kind != engine::reflect::TypeKind::Component) return nullptr;
  return go->GetComponent(*type);
}

// The two fields are kept from scripts, which read the same values through Type and String.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<LabelType>("LabelType")
      .Doc("Which part of the labelled object an ILabel hands out")
      .Enum("None", LabelType::None)
      .Enum("Go", LabelType::Go)
      .Enum("Transform", LabelType::Transform)
      .Enum("Text", LabelType::Text)
      .Enum("Image", LabelType::Image)
      .Enum("RawImage", LabelType::RawImage)
      .Enum("Button", LabelType::Button)
      .Enum("Animator", LabelType::Animator)
      .Enum("Status", LabelType::Status)
      .Enum("Toggle", LabelType::Toggle)
      .Enum("InputField", LabelType::InputField);
  engine::reflect::ClassBuilder<ILabel>("ILabel")
      .Doc("A named handle on a part of a UI layout for the scripts to find")
      .Field("m_Type", &ILabel::m_Type)
      .NotScripted()
      .Doc("The kind of part the label hands out")
      .Field("m_String", &ILabel::m_String)
      .NotScripted()
      .Doc("The label's name")
      .Property("Type", &ILabel::Type)
      .Doc("The kind of part the label hands out")
      .Property("String", &ILabel::String)
      .Doc("The label's name")
      .Property("Value", &ILabel::Value)
      .Doc("The object's component of the label's kind (nil when missing), or the object itself");
}
