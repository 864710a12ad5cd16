#include "shell/ui/bind/ILabel.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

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
  if (it == map.end()) return go;
  const engine::reflect::TypeInfo* type = engine::reflect::Registry::Instance().Find(it->second);
  if (!type || type->kind != engine::reflect::TypeKind::Component) return nullptr;
  return go->GetComponent(*type);
}

GS_REGISTRATION {
  using engine::reflect::Access;
  using engine::reflect::kSerialized;
  engine::reflect::ClassBuilder<LabelType>("LabelType")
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
      .Base<engine::Component>()
      .Field("m_Type", &ILabel::m_Type, Access::None, kSerialized)
      .Field("m_String", &ILabel::m_String, Access::None, kSerialized)
      .Property("Type", &ILabel::Type)
      .Property("String", &ILabel::String)
      .Property("Value", &ILabel::Value);
}
