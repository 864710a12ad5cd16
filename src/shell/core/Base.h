// Base of the managers built on the registry: cached references to the registry and to the
// other managers, each looked up on first use and again when it was destroyed.
#pragma once

#include "engine/object/Component.h"
#include "engine/object/Handle.h"

class ResourceManager;
class SoundManager;

namespace LuaFramework {

class AppFacade;
class LuaManager;
class NetworkManager;

class Base : public engine::Component {
  GS_OBJECT(Base, engine::Component)

 public:
  AppFacade* facade();
  class LuaManager* LuaManager();
  ::ResourceManager* ResManager();
  class NetworkManager* NetManager();
  ::SoundManager* SoundManager();

 private:
  AppFacade* m_Facade = nullptr;
  engine::Handle<class LuaManager> m_LuaMgr;
  engine::Handle<::ResourceManager> m_ResMgr;
  engine::Handle<class NetworkManager> m_NetMgr;
  engine::Handle<::SoundManager> m_SoundMgr;
};

// The common type of the managers built on Base.
class Manager : public Base {
  GS_OBJECT(Manager, Base)
};

}  // namespace LuaFramework
