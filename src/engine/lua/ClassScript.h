// Lua code that gives a bound class a script-side form of its own (for instance a struct read
// and written by compiled code through the FFI), and the way back to the C++ object wherever
// the binding needs one: as a call argument, a variable's value or a function's result.
#pragma once

#include <functional>
#include <string>

#include "engine/reflect/Value.h"

namespace engine::reflect {
class TypeInfo;
}

namespace engine::lua {

struct ClassScript {
  const reflect::TypeInfo* type = nullptr;
  // A chunk run in every machine once the classes are bound, called with the class table and
  // a table of helpers:
  //   helpers.adopt(x): the proxy of a new C++ instance made by `adopt` from the script-side
  //     value x (a cdata whose memory `adopt` reads);
  //   helpers.to_object(f): f(x) is asked for every cdata the binding converts; it returns
  //     the proxy x stands for, or nil when x is not its kind.
  std::string source;
  std::function<reflect::ObjectRef(const void* data)> adopt;
};

// Called from registrations (GS_REGISTRATION); every machine made afterwards runs it.
void AddClassScript(ClassScript script);

}  // namespace engine::lua
