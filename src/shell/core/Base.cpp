#include "shell/core/Base.h"

#include "engine/reflect/Bind.h"
#include "shell/core/Facade.h"

namespace LuaFramework {

AppFacade* Base::facade() {
  // The registry can be replaced (a restart sets a fresh one): follow the current one.
  if (!m_Facade || m_Facade != AppFacade::Instance()) m_Facade = AppFacade::Instance();
  return m_Facade;
}

engine::Object* Base::LookUp(const char* name, const engine::reflect::TypeInfo& type) {
  return facade()->GetManager(name, type);
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<Base>("Base")
      .Module("LuaFramework")
      .Doc("The base of the managers built on the registry, with the other managers at hand");
  engine::reflect::ClassBuilder<Manager>("Manager")
      .Module("LuaFramework")
      .Doc("The base of the managers on the manager host object");
}

}  // namespace LuaFramework
