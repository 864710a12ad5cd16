#include "shell/core/Base.h"

#include "engine/reflect/Bind.h"
#include "shell/core/Facade.h"
#include "shell/network/NetworkManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaManager.h"
#include "shell/sound/SoundManager.h"

namespace LuaFramework {

AppFacade* Base::facade() {
  // The registry can be replaced (a restart sets a fresh one): follow the current one.
  if (!m_Facade || m_Facade != AppFacade::Instance()) m_Facade = AppFacade::Instance();
  return m_Facade;
}

LuaManager* Base::LuaManager() {
  if (!m_LuaMgr) m_LuaMgr = facade()->GetManager<class LuaManager>("LuaManager");
  return m_LuaMgr.Get();
}

::ResourceManager* Base::ResManager() {
  if (!m_ResMgr) m_ResMgr = facade()->GetManager<::ResourceManager>("ResourceManager");
  return m_ResMgr.Get();
}

NetworkManager* Base::NetManager() {
  if (!m_NetMgr) m_NetMgr = facade()->GetManager<class NetworkManager>("NetworkManager");
  return m_NetMgr.Get();
}

::SoundManager* Base::SoundManager() {
  if (!m_SoundMgr) m_SoundMgr = facade()->GetManager<::SoundManager>("SoundManager");
  return m_SoundMgr.Get();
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
