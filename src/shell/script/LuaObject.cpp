#include "shell/script/LuaObject.h"

#include "engine/object/GameObject.h"
#include "engine/object/Messages.h"
#include "engine/reflect/Bind.h"

namespace {
// A message (a clip event, a native answer) reaches a bound table the way CallLua does:
// table[method](table, argument) when the table has that field. A script error is logged
// with its traceback and the sender goes on with its next receiver.
bool DeliverMessage(engine::Component& c, const std::string& method, const std::string& arg) {
  auto* lo = dynamic_cast<LuaObject*>(&c);
  if (!lo || !lo->luaclass) return false;
  engine::lua::LuaTablePtr keep = lo->luaclass;  // the method may rebind or destroy
  engine::reflect::Value args[] = {engine::reflect::Value(arg)};
  return keep->CallMethod(method, args);
}
}  // namespace

LuaObject* LuaObject::Bind(engine::GameObject* obj, engine::lua::LuaTablePtr table) {
  if (!obj || !table) return nullptr;
  auto* lo = obj->GetComponent<LuaObject>();
  if (!lo) {
    lo = obj->AddComponent<LuaObject>();
  } else if (lo->luaclass && !lo->luaclass->SameAs(*table)) {
    lo->CallLua("_OnDestroy");
  }
  lo->luaclass = std::move(table);
  return lo;
}

void LuaObject::RemoveBind(engine::GameObject* obj) {
  if (!obj) return;
  if (auto* lo = obj->GetComponent<LuaObject>()) {
    lo->luaclass = nullptr;
    engine::Object::Destroy(lo);
  }
}

void LuaObject::CallLua(const std::string& func, const engine::reflect::Value& data) {
  if (!luaclass) return;
  engine::lua::LuaTablePtr keep = luaclass;  // the hook may rebind
  engine::reflect::Value args[] = {data};
  keep->CallMethod(func, args);
}

void LuaObject::OnEnable() { CallLua("_OnEnable"); }
void LuaObject::OnDisable() { CallLua("_OnDisable"); }

void LuaObject::OnDestroy() {
  CallLua("_OnDestroy");
  luaclass = nullptr;
}

GS_REGISTRATION {
  engine::SetMessageReceiver(DeliverMessage);
  engine::reflect::ClassBuilder<LuaObject>("LuaObject")
      .Doc("Binds a script table to its object and forwards enable, disable and destroy to it")
      .Method("Bind", &LuaObject::Bind, {"obj", "luaclass"})
      .Doc("The object's LuaObject bound to the table (added when missing)")
      .Method("RemoveBind", &LuaObject::RemoveBind, {"obj"})
      .ReachesScripts()
      .Doc("Unbinds without running a hook and destroys the object's LuaObject")
      .Method("CallLua", &LuaObject::CallLua, {"func", {"data", nullptr}})
      .Doc("Calls luaclass[func](luaclass, data) when the table has such a field")
      .Field("luaclass", &LuaObject::luaclass)
      .NotSerialized()
      .Doc("The bound script table");
}
