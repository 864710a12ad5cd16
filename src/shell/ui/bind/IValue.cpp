#include "shell/ui/bind/IValue.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  using engine::reflect::Access;
  using engine::reflect::kSerialized;
  engine::reflect::ClassBuilder<IValue>("IValue")
      .Base<engine::Component>()
      .Field("m_Number", &IValue::m_Number, Access::None, kSerialized)
      .Field("m_String", &IValue::m_String, Access::None, kSerialized)
      .Property("Number", &IValue::Number)
      .Property("String", &IValue::String);
}
