/*
 * Exposes the number and string twice, as fields under their member names and as the properties
 * Number and String, which have a getter and no setter.
 */
#include "shell/ui/bind/IValue.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  engine::reflect::ClassBuilder<IValue>("IValue")
      .Doc("A number and a string set in a UI layout for the scripts to read")
      .Field("m_Number", &IValue::m_Number)
      .NotScripted()
      .Doc("The number")
      .Field("m_String", &IValue::m_String)
      .NotScripted()
      .Doc("The string")
      .Property("Number", &IValue::Number)
      .Doc("The number set in the layout")
      .Property("String", &IValue::String)
      .Doc("The string set in the layout");
}
