// Base of the managers built on the registry: cached references to the registry and to the
// other managers, each looked up on first use and again when it was destroyed.
#pragma once

#include <map>
#include <string_view>

#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "shell/settings/ManagerName.h"

namespace LuaFramework {

class AppFacade;

class Base : public engine::Component {
  GS_OBJECT(Base, engine::Component)

 public:
  AppFacade* facade();

  // The manager M as the registry has it under M's name. Base knows no manager: the caller
  // includes M's header, which is what makes the cast checkable.
  template <class M>
  M* GetManager() {
    static_assert(kManagerNameOf<M> != nullptr, "GetManager: not one of the named managers");
    engine::Handle<engine::Object>& cached = m_Managers[kManagerNameOf<M>];
    if (!cached) cached = LookUp(kManagerNameOf<M>, engine::reflect::TypeOf<M>());
    return static_cast<M*>(cached.Get());
  }

 private:
  engine::Object* LookUp(const char* name, const engine::reflect::TypeInfo& type);

  AppFacade* m_Facade = nullptr;
  std::map<std::string_view, engine::Handle<engine::Object>> m_Managers;
};

// The common type of the managers built on Base.
class Manager : public Base {
  GS_OBJECT(Manager, Base)
};

}  // namespace LuaFramework
