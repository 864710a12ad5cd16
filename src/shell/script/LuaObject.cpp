#include "shell/script/LuaObject.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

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
  using engine::reflect::Value;
  engine::reflect::ClassBuilder<LuaObject>("LuaObject")
      .Base<engine::Component>()
      .Method("Bind", &LuaObject::Bind)
      .Method("RemoveBind", &LuaObject::RemoveBind)
      .InstanceMethod("CallLua", [](LuaObject& o, std::string f) { o.CallLua(f); })
      .InstanceMethod("CallLua",
                      [](LuaObject& o, std::string f, Value data) { o.CallLua(f, data); })
      .Field("luaclass", &LuaObject::luaclass, engine::reflect::Access::ReadWrite,
             engine::reflect::kScript);
}
