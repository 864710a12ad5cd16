/*
 * Keeps managers by name as handles in a map that all registry objects share, so replacing the
 * AppFacade does not empty it; Clear does. Look-ups try the name first and then the host object's
 * components, which also finds managers that were never registered. A handle whose object was
 * destroyed reads as null, so its name counts as free again.
 */
#include "shell/core/Facade.h"

#include "engine/runtime/Log.h"

namespace LuaFramework {

engine::Object* Facade::Registered(const std::string& name) {
  auto it = m_Managers.find(name);
  return it == m_Managers.end() ? nullptr : it->second.Get();
}

void Facade::AddManager(const std::string& name, const engine::reflect::TypeInfo& type) {
  if (Registered(name)) return;
  engine::GameObject* host = AppGameManager();
  if (!host) {
    engine::Log::Error("AddManager: there is no \"GameManager\" object to add " + name + " to");
    return;
  }
  // The manager's set-up runs inside AddComponent, before it is registered; a look-up of
  // it from there falls back to the host object and still finds it.
  engine::Component* c = host->AddComponent(type);
  // Assignment rather than insert: the name may still hold the handle of a destroyed manager.
  if (c) m_Managers[name] = engine::Handle<engine::Object>(c);
}

void Facade::AddManager(const std::string& name, engine::Object* obj) {
  if (Registered(name) || !obj) return;
  m_Managers[name] = engine::Handle<engine::Object>(obj);
}

engine::Object* Facade::GetManager(const std::string& name, const engine::reflect::TypeInfo& type) {
  if (engine::Object* o = Registered(name)) {
    // A class derived from the asked type passes.
    if (!o->GetType().IsA(type))
      throw std::logic_error("GetManager: '" + name + "' is a " + o->GetType().name + ", not a " +
                             type.name);
    return o;
  }
  engine::GameObject* host = AppGameManager();
  return host ? host->GetComponent(type) : nullptr;
}

void Facade::RemoveManager(const std::string& name) {
  auto it = m_Managers.find(name);
  if (it == m_Managers.end()) return;
  // An object that is no component is only forgotten, not destroyed.
  if (engine::Object* o = it->second.Get())
    if (dynamic_cast<engine::Component*>(o)) engine::Object::Destroy(o);
  m_Managers.erase(it);
}

void Facade::Clear() {
  m_GameManager = nullptr;
  m_Managers.clear();
}

engine::GameObject* Facade::AppGameManager() {
  // Searched again on each call until the object exists, and after it was destroyed.
  if (!m_GameManager) m_GameManager = engine::GameObject::Find("GameManager");
  return m_GameManager.Get();
}

AppFacade* AppFacade::Instance() {
  if (!_instance) {
    _instance = std::unique_ptr<AppFacade>(new AppFacade());
    // Runs after _instance is set, so a set-up that calls Instance() gets this object instead of
    // making another.
    _instance->InitFramework();
  }
  return _instance.get();
}

void AppFacade::SetInstance(std::unique_ptr<AppFacade> facade) { _instance = std::move(facade); }

}  // namespace LuaFramework
