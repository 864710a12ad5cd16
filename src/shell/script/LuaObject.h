// A component that binds a script table to its scene object and forwards the object's
// enable, disable and destroy to the table's _OnEnable, _OnDisable and _OnDestroy, and the
// events of the object's animation clips to the table's methods of those names.
#pragma once

#include <string>

#include "engine/lua/LuaTable.h"
#include "engine/object/Component.h"
#include "engine/reflect/Value.h"

namespace engine {
class GameObject;
}

class LuaObject : public engine::Component {
  GS_OBJECT(LuaObject, engine::Component)

 public:
  engine::lua::LuaTablePtr luaclass;

  // The object's LuaObject bound to the table (added when missing); nothing without an
  // object or a table. A different table bound before gets its _OnDestroy first.
  static LuaObject* Bind(engine::GameObject* obj, engine::lua::LuaTablePtr luaclass);
  // Unbinds (no hook runs) and destroys the object's LuaObject.
  static void RemoveBind(engine::GameObject* obj);
  // luaclass[func](luaclass, data) when the table has such a field.
  void CallLua(const std::string& func, const engine::reflect::Value& data = {});

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};
