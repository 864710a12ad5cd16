// The manager registry: every part of the shell finds a manager by its class name here.
// Managers are components on the manager host object "GameManager".
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeInfo.h"

namespace LuaFramework {

class Facade {
 public:
  virtual ~Facade() = default;

  // Adds a component of the class to the host object and registers it under `name`, unless
  // a live manager is registered there already. The component's Awake (the manager's own
  // set-up) runs before this returns.
  template <class T>
  void AddManager(const std::string& name) {
    AddManager(name, engine::reflect::TypeOf<T>());
  }
  void AddManager(const std::string& name, const engine::reflect::TypeInfo& type);
  // Registers an existing object if the name is free.
  void AddManager(const std::string& name, engine::Object* obj);

  // The manager under `name` as T; when nothing (live) is registered there, the T component
  // of the "GameManager" object, or null. A registered object of another class is a
  // programming error and throws.
  template <class T>
  T* GetManager(const std::string& name) {
    engine::Object* o = Registered(name);
    if (o) {
      T* t = dynamic_cast<T*>(o);
      if (!t)
        throw std::logic_error("GetManager: '" + name + "' is a " + o->GetType().name +
                               ", not the asked class");
      return t;
    }
    engine::GameObject* host = AppGameManager();
    return host ? host->GetComponent<T>() : nullptr;
  }
  // By registered type, for callers that only have the type (the script binding).
  engine::Object* GetManager(const std::string& name, const engine::reflect::TypeInfo& type);

  // Destroys the manager (when it is a component) and forgets the name.
  void RemoveManager(const std::string& name);
  // Forgets the host object and every name; managers are not destroyed.
  void Clear();

  // The manager host object, found by name on first need and cached.
  engine::GameObject* AppGameManager();

 protected:
  Facade() = default;
  virtual void InitFramework() {}
  friend class AppFacade;

 private:
  engine::Object* Registered(const std::string& name);
  // Shared by every registry object.
  static inline std::map<std::string, engine::Handle<engine::Object>> m_Managers;
  static inline engine::Handle<engine::GameObject> m_GameManager;
};

class AppFacade : public Facade {
 public:
  // The registry, created on first use.
  static AppFacade* Instance();
  // Replaces the registry; null lets the next Instance() create a fresh one.
  static void SetInstance(std::unique_ptr<AppFacade> facade);

 protected:
  void InitFramework() override {}

 private:
  static inline std::unique_ptr<AppFacade> _instance;
};

}  // namespace LuaFramework
