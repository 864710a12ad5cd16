// The engine's live state: the object slots behind handles, the scenes, the update list,
// pending starts, routines and deferred destroys. Internal to the engine; the frame loop
// drives it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Handle.h"
#include "engine/runtime/Routine.h"

namespace engine {

class Object;
class Component;
class GameObject;
class Scene;
struct SceneLoadOperation;

// Moves the owner of p out of v (null when p is not in v).
template <class T, class U>
std::unique_ptr<T> TakeOwned(std::vector<std::unique_ptr<T>>& v, U* p) {
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->get() == p) {
      std::unique_ptr<T> owned = std::move(*it);
      v.erase(it);
      return owned;
    }
  return nullptr;
}

class World {
 public:
  static World& Get();

  // Live set.
  uint64_t Register(Object* obj);
  void Unregister(Object* obj);
  bool IsLive(uint64_t id, const Object* ptr) const { return detail::IsLive(id, ptr); }
  size_t LiveCount() const { return liveCount_; }

  // Scenes.
  Scene& ActiveScene();
  Scene& DontDestroyScene();
  std::vector<Scene*> LoadedScenes();
  void QueueSceneLoad(std::string name, std::shared_ptr<SceneLoadOperation> op = nullptr);
  bool LoadSceneNow(const std::string& name);

  // Lifecycle.
  void OnComponentAdded(Component* c);  // Awake and OnEnable when active
  void ActivateTree(GameObject* go);    // an object became active in the hierarchy
  void DeactivateTree(GameObject* go);  // an object stopped being active in the hierarchy
  void EnableComponent(Component* c);
  void DisableComponent(Component* c);
  void QueueDestroy(Object* obj, double atGameTime);
  void DestroyNow(Object* obj);

  // Frame steps.
  void RunPendingStarts();
  void RunUpdate();
  void RunFixedUpdate();
  void RunLateUpdate();
  // True when a routine was resumed.
  bool RunRoutines(bool endOfFrame);
  void RunDeferredDestroys();
  // True when a scene was loaded.
  bool RunSceneLoads();
  void BroadcastPause(bool paused);
  void BroadcastQuit();

  // Routines.
  bool StartRoutine(Component* owner, Routine routine, std::string name);
  void StopRoutines(Component* owner, const std::string* name);
  size_t RoutineCount() const;

  // Destroys every object and scene (tests, shutdown).
  void Reset();

  // Objects that are neither scene objects nor components (assets) belong to a store of
  // their own, which destroys them and is cleared with the world.
  void SetForeignObjectHooks(std::function<bool(Object*)> destroy, std::function<void()> reset);
  void ForEachLive(const std::function<void(Object*)>& fn) const;

  // Set by the frame loop while a frame runs: scene loads asked for then wait for its end.
  bool InFrame() const { return inFrame_; }
  void SetInFrame(bool on) { inFrame_ = on; }

 private:
  World();
  using Slot = detail::LiveSlot;
  struct RoutineEntry {
    Handle<Component> owner;
    Routine::Handle root;
    std::string name;
    bool running = false;
    bool stopped = false;
  };
  struct PendingDestroy {
    Handle<Object> target;
    double at;
  };

  void CallAwakeEnable(Component* c);
  void DestroyGameObjectTree(GameObject* go);
  void DestroyComponent(Component* c);
  void SweepUpdateList();
  void RunPass(void (Component::*step)(), const char* method);
  // Resumes the innermost routine of an entry when its wait is over; false when it ended.
  // False when the routine ended; resumed tells whether it ran.
  bool StepRoutine(size_t index, bool endOfFrame, bool& resumed);

  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  size_t liveCount_ = 0;

  std::vector<std::unique_ptr<Scene>> scenes_;  // [0] is active
  std::unique_ptr<Scene> dontDestroy_;
  std::vector<std::pair<std::string, std::shared_ptr<SceneLoadOperation>>> pendingSceneLoads_;

  // Enabled components whose class overrides a per-frame or broadcast call; null holes are
  // swept after a pass.
  std::vector<Component*> updateList_;
  bool updateListHoles_ = false;
  int iterating_ = 0;
  bool inFrame_ = false;
  std::vector<Handle<Component>> pendingStart_;
  std::vector<PendingDestroy> pendingDestroy_;
  std::vector<RoutineEntry> routines_;
  std::function<bool(Object*)> foreignDestroy_;
  std::function<void()> foreignReset_;
};

}  // namespace engine
