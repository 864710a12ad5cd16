// A component: behaviour attached to a GameObject, with the engine lifecycle (Awake, OnEnable,
// Start, Update, LateUpdate, OnDisable, OnDestroy) and the routines it owns.
#pragma once

#include <string>
#include <string_view>

#include "engine/object/Object.h"
#include "engine/runtime/Routine.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
 public:
  ~Component() override;
  const reflect::TypeInfo& GetType() const override;
  const std::string& GetName() const override;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;

  // Behaviours can be switched off; a disabled component gets no Update and no OnEnable.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled and on an object active in the hierarchy.
  bool isActiveAndEnabled() const;

  // Starts a routine owned by this component; it runs at once until its first wait. Refused
  // (with a warning) when the component is not active and enabled... unless it is awake and
  // being built, as inside Awake. Returns false when refused.
  bool StartRoutine(Routine routine, std::string name = {});
  void StopRoutine(std::string_view name);
  void StopAllRoutines();

  template <class T>
  T* GetComponent() const;

 protected:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}
  // Called on the components of an object whose parent changed.
  virtual void OnTransformParentChanged() {}
  // Called on the components of an object whose children changed: one added, removed,
  // moved among its siblings, or shown or hidden.
  virtual void OnTransformChildrenChanged() {}

 private:
  friend class World;
  friend class GameObject;
  friend class Transform;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable did not since
  bool destroyed_ = false;     // OnDestroy ran
  int updateSlot_ = -1;        // index in the world's update list while enabled
};

}  // namespace engine
