#include "engine/object/World.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "engine/object/GameObject.h"
#include "engine/object/Scene.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {
SceneBuilder& Builder() {
  static SceneBuilder b;
  return b;
}

std::vector<SceneBuilder>& Sources() {
  static std::vector<SceneBuilder> s;
  return s;
}

bool SceneExists(const std::string& name) {
  for (const SceneBuilder& s : Sources())
    if (s.exists && s.exists(name)) return true;
  return Builder().exists && Builder().exists(name);
}

// Every object of a tree, parents before children.
void CollectTree(GameObject* go, std::vector<GameObject*>& out) {
  out.push_back(go);
  Transform* t = go->transform();
  for (int i = 0; i < t->childCount(); ++i) CollectTree(t->GetChild(i)->gameObject(), out);
}

std::vector<Component*> ComponentsOf(GameObject* go) {
  std::vector<Component*> out;
  for (const auto& c : go->components()) out.push_back(c.get());
  return out;
}

// Keeps the pass depth right however a pass ends: holes in the update list and ended
// routines are only swept at depth 0.
class PassDepth {
 public:
  explicit PassDepth(int& depth) : depth_(depth) { ++depth_; }
  ~PassDepth() { --depth_; }
  PassDepth(const PassDepth&) = delete;
  PassDepth& operator=(const PassDepth&) = delete;

 private:
  int& depth_;
};

// The registered type name, or the C++ class name of a component that has none of its own.
std::string TypeNameOf(const Component& c) {
  const reflect::TypeInfo& t = c.GetType();
  if (!t.name.empty() && &t != &reflect::TypeOf<Component>()) return t.name;
  int status = 0;
  char* raw = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && raw ? raw : typeid(c).name();
  std::free(raw);
  if (size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

// Out of line and cold: the guarded calls stay a plain call on the path that does not throw.
[[gnu::cold, gnu::noinline]] void ReportFailure(const Component* c, const char* what) noexcept {
  std::string where;
  try {
    // The call may have destroyed its own component before it threw: only a live object is
    // asked for its type. Looked up here rather than remembered before every call.
    bool live = false;
    World::Get().ForEachLive([&](Object* o) { live = live || o == c; });
    where = live ? TypeNameOf(*c) : std::string("Component");
    where += '.';
    where += what;
  } catch (...) {
  }
  Log::CaughtError(where);
}

// A routine that ended by throwing: "<Type>.<routine name>: <what>" ("Routine" when unnamed).
[[gnu::cold, gnu::noinline]] void ReportRoutineFailure(const Handle<Component>& owner,
                                                       const std::string& name,
                                                       const std::exception_ptr& error) noexcept {
  std::string where;
  try {
    Component* c = owner.Get();
    where = c ? TypeNameOf(*c) : std::string("Component");
    where += '.';
    where += name.empty() ? std::string("Routine") : name;
  } catch (...) {
  }
  try {
    std::rethrow_exception(error);
  } catch (...) {
    Log::CaughtError(where);
  }
}

// One failure boundary per call into a component: what it throws is logged as
// "<Type>.<Method>: <what>" and the caller goes on with the next one.
template <class Call>
void Guarded(Component* c, const char* method, Call&& call) noexcept {
  try {
    call();
  } catch (...) {
    ReportFailure(c, method);
  }
}
}  // namespace

namespace detail {
constinit LiveTable gLive;
}  // namespace detail

World& World::Get() {
  static World* w = new World();  // outlives static destructors that may still hold handles
  return *w;
}

World::World() {
  scenes_.push_back(std::make_unique<Scene>("Untitled"));
  dontDestroy_ = std::make_unique<Scene>("DontDestroyOnLoad");
}

uint64_t World::Register(Object* obj) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
    detail::gLive = {slots_.data(), static_cast<uint32_t>(slots_.size())};
  }
  Slot& s = slots_[slot];
  s.generation++;
  s.obj = obj;
  s.id = (uint64_t(s.generation) << 32) | slot;
  ++liveCount_;
  return s.id;
}

void World::Unregister(Object* obj) {
  uint32_t slot = uint32_t(obj->GetInstanceID());
  if (slot < slots_.size() && slots_[slot].obj == obj) {
    slots_[slot].obj = nullptr;
    slots_[slot].id = 0;
    freeSlots_.push_back(slot);
    --liveCount_;
  }
}

// ---- scenes

Scene& World::ActiveScene() { return *scenes_.front(); }
Scene& World::DontDestroyScene() { return *dontDestroy_; }

std::vector<Scene*> World::LoadedScenes() {
  std::vector<Scene*> out;
  for (auto& s : scenes_) out.push_back(s.get());
  out.push_back(dontDestroy_.get());
  return out;
}

void World::QueueSceneLoad(std::string name, std::shared_ptr<SceneLoadOperation> op) {
  pendingSceneLoads_.emplace_back(std::move(name), std::move(op));
}

bool World::RunSceneLoads() {
  auto loads = std::move(pendingSceneLoads_);
  pendingSceneLoads_.clear();
  for (auto& [name, op] : loads) {
    LoadSceneNow(name);
    if (op) {
      op->isDone = true;
      op->progress = 1;
    }
  }
  return !loads.empty();
}

bool World::LoadSceneNow(const std::string& name) {
  SceneBuilder build = Builder();
  for (const SceneBuilder& s : Sources())
    if (s.exists && s.build && s.exists(name)) {
      build = s;
      break;
    }
  if (!build.exists || !build.build || !build.exists(name)) {
    Log::Error("Scene '" + name +
               "' couldn't be loaded because it has not been added to the build");
    return false;
  }
  // Single mode: everything outside the don't-destroy-on-load set goes, scene by scene.
  for (auto& scene : scenes_) {
    while (!scene->roots_.empty()) DestroyNow(scene->roots_.back().get());
  }
  scenes_.clear();
  scenes_.push_back(std::make_unique<Scene>(name));
  if (!build.build(name, *scenes_.front())) {
    Log::Error("Scene '" + name + "' failed to load");
    return false;
  }
  return true;
}

void SceneManager::SetSceneBuilder(SceneBuilder builder) { Builder() = std::move(builder); }

void SceneManager::AddSceneSource(SceneBuilder source) { Sources().push_back(std::move(source)); }

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  if (!SceneExists(name)) {
    Log::Error("Scene '" + name +
               "' couldn't be loaded because it has not been added to the build");
    return nullptr;
  }
  auto op = std::make_shared<SceneLoadOperation>();
  op->sceneName = name;
  World::Get().QueueSceneLoad(name, op);
  return op;
}

bool SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  (void)mode;  // additive loading is not used by the shell; single mode replaces
  World& w = World::Get();
  if (w.InFrame()) {
    if (!SceneExists(name)) {
      Log::Error("Scene '" + name +
                 "' couldn't be loaded because it has not been added to the build");
      return false;
    }
    w.QueueSceneLoad(name);
    return true;
  }
  return w.LoadSceneNow(name);
}

Scene& SceneManager::GetActiveScene() { return World::Get().ActiveScene(); }

Scene::Scene(std::string name) : name_(std::move(name)) {}
Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  for (const auto& r : roots_) out.push_back(r.get());
  return out;
}

// ---- lifecycle

void World::CallAwakeEnable(Component* c) {
  Handle<Component> h(c);
  if (!c->awoken_) {
    c->awoken_ = true;
    Guarded(c, "Awake", [c] { c->Awake(); });
    if (!h) return;
  }
  if (c->enabled_ && !c->destroyed_ && c->gameObject_->activeInHierarchy()) EnableComponent(c);
}

void World::OnComponentAdded(Component* c) {
  GameObject* go = c->gameObject_;
  if (go->deferred_ || !go->activeInHierarchy()) return;
  CallAwakeEnable(c);
}

void World::ActivateTree(GameObject* root) {
  std::vector<GameObject*> objs;
  CollectTree(root, objs);
  std::vector<Handle<GameObject>> handles(objs.begin(), objs.end());
  for (auto& h : handles) {
    GameObject* go = h.Get();
    if (!go || go->deferred_ || !go->activeInHierarchy()) continue;
    for (Component* c : ComponentsOf(go)) {
      Handle<Component> ch(c);
      if (ch && !c->destroyed_) CallAwakeEnable(c);
    }
  }
}

void World::DeactivateTree(GameObject* root) {
  std::vector<GameObject*> objs;
  CollectTree(root, objs);
  std::vector<Handle<GameObject>> handles(objs.begin(), objs.end());
  for (auto& h : handles) {
    GameObject* go = h.Get();
    if (!go) continue;
    for (Component* c : ComponentsOf(go)) {
      Handle<Component> ch(c);
      if (!ch) continue;
      StopRoutines(c, nullptr);
      if (c->enableCalled_) DisableComponent(c);
    }
  }
}

void World::EnableComponent(Component* c) {
  if (c->enableCalled_) return;
  c->enableCalled_ = true;
  // Only components with something to do each frame (or on the broadcasts) are visited, so
  // a frame costs nothing per image or text.
  if (dynamic_cast<Transform*>(c) == nullptr && c->OverridesFrameCalls()) {
    c->updateSlot_ = static_cast<int>(updateList_.size());
    updateList_.push_back(c);
  }
  if (!c->started_) pendingStart_.emplace_back(c);
  Guarded(c, "OnEnable", [c] { c->OnEnable(); });
}

void World::DisableComponent(Component* c) {
  if (!c->enableCalled_) return;
  c->enableCalled_ = false;
  if (c->updateSlot_ >= 0) {
    updateList_[c->updateSlot_] = nullptr;
    c->updateSlot_ = -1;
    updateListHoles_ = true;
  }
  Guarded(c, "OnDisable", [c] { c->OnDisable(); });
}

void World::SweepUpdateList() {
  if (!updateListHoles_ || iterating_ > 0) return;
  size_t out = 0;
  for (Component* c : updateList_) {
    if (!c) continue;
    c->updateSlot_ = static_cast<int>(out);
    updateList_[out++] = c;
  }
  updateList_.resize(out);
  updateListHoles_ = false;
}

void World::QueueDestroy(Object* obj, double atGameTime) {
  if (!obj) return;
  obj->destroyPending_ = true;
  pendingDestroy_.push_back({Handle<Object>(obj), atGameTime});
}

void World::DestroyComponent(Component* c) {
  if (c->destroyed_) return;
  Handle<Component> h(c);
  StopRoutines(c, nullptr);
  if (c->enableCalled_) DisableComponent(c);
  if (!h) return;
  c->destroyed_ = true;
  if (c->awoken_) Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
}

void World::DestroyGameObjectTree(GameObject* root) {
  std::vector<GameObject*> objs;
  CollectTree(root, objs);
  for (GameObject* go : objs) go->destroyPending_ = true;
  std::vector<Handle<GameObject>> handles(objs.begin(), objs.end());
  // OnDisable for the whole tree first, then OnDestroy, as an object's children may still be
  // looked at by its OnDestroy.
  for (auto& h : handles)
    if (GameObject* go = h.Get())
      for (Component* c : ComponentsOf(go)) {
        Handle<Component> ch(c);
        StopRoutines(c, nullptr);
        if (ch && c->enableCalled_) DisableComponent(c);
      }
  for (auto& h : handles)
    if (GameObject* go = h.Get())
      for (Component* c : ComponentsOf(go)) {
        Handle<Component> ch(c);
        if (ch) DestroyComponent(c);
      }
}

void World::DestroyNow(Object* obj) {
  if (!obj || !IsLive(obj->GetInstanceID(), obj)) return;
  if (auto* go = dynamic_cast<GameObject*>(obj)) {
    Handle<GameObject> h(go);
    DestroyGameObjectTree(go);
    if (!h) return;
    // Detach from the owner; the destructor takes the components and children with it.
    std::unique_ptr<GameObject> owned;
    if (Transform* parent = go->transform()->parent()) {
      owned = TakeOwned(parent->children_, go);
      parent->NotifyChildrenChanged();
    } else {
      for (auto& s : scenes_)
        if (!owned) owned = TakeOwned(s->roots_, go);
      if (!owned) owned = TakeOwned(dontDestroy_->roots_, go);
    }
    SweepUpdateList();
    return;  // `owned` goes out of scope here
  }
  auto* c = dynamic_cast<Component*>(obj);
  if (!c) {
    if (foreignDestroy_) foreignDestroy_(obj);
    return;
  }
  if (dynamic_cast<Transform*>(c)) {
    Log::Error("Destroying the transform component is not permitted; destroy the GameObject");
    return;
  }
  GameObject* go = c->gameObject_;
  Handle<Component> h(c);
  DestroyComponent(c);
  if (!h) return;
  std::unique_ptr<Component> owned = TakeOwned(go->components_, c);
  SweepUpdateList();
}

// ---- frame steps

void World::RunPendingStarts() {
  // Components enabled while starts run get their Start in this pass too.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Handle<Component> h = pendingStart_[i];
    Component* c = h.Get();
    if (!c || c->started_ || !c->enableCalled_) continue;
    c->started_ = true;
    Guarded(c, "Start", [c] { c->Start(); });
  }
  pendingStart_.clear();
}

void World::RunPass(void (Component::*step)(), const char* method) {
  {
    PassDepth depth(iterating_);
    // Components enabled during the pass wait for the next one (they have not started yet).
    size_t n = updateList_.size();
    for (size_t i = 0; i < n; ++i)
      if (Component* c = updateList_[i]; c && c->started_)
        Guarded(c, method, [c, step] { (c->*step)(); });
  }
  SweepUpdateList();
}

void World::RunUpdate() { RunPass(&Component::Update, "Update"); }
void World::RunFixedUpdate() { RunPass(&Component::FixedUpdate, "FixedUpdate"); }
void World::RunLateUpdate() { RunPass(&Component::LateUpdate, "LateUpdate"); }

void World::BroadcastPause(bool paused) {
  std::vector<Handle<Component>> list(updateList_.begin(), updateList_.end());
  for (auto& h : list)
    if (Component* c = h.Get())
      Guarded(c, "OnApplicationPause", [c, paused] { c->OnApplicationPause(paused); });
}

void World::BroadcastQuit() {
  std::vector<Handle<Component>> list(updateList_.begin(), updateList_.end());
  for (auto& h : list)
    if (Component* c = h.Get()) Guarded(c, "OnApplicationQuit", [c] { c->OnApplicationQuit(); });
}

void World::RunDeferredDestroys() {
  if (pendingDestroy_.empty()) return;
  auto pending = std::move(pendingDestroy_);
  pendingDestroy_.clear();
  double now = Time::time();
  for (auto& p : pending) {
    if (p.at > now + 1e-9) {
      if (p.target) pendingDestroy_.push_back(p);
      continue;
    }
    if (Object* o = p.target.Get()) DestroyNow(o);
  }
}

// ---- routines

bool World::StartRoutine(Component* owner, Routine routine, std::string name) {
  if (!routine.valid()) return false;
  if (!owner->gameObject_->activeInHierarchy()) {
    Log::Warning("Routine couldn't be started because the game object '" +
                 owner->gameObject_->GetName() + "' is inactive");
    return false;
  }
  Routine::Handle h = routine.release();
  RoutineEntry e{Handle<Component>(owner), h, std::move(name), false, false};
  {
    PassDepth depth(iterating_);
    h.resume();  // a routine's own errors end it (they are kept in its promise), never escape
  }
  // The first run may have started nested routines; the innermost is the one still waiting.
  if (h.done()) {
    if (h.promise().error) ReportRoutineFailure(e.owner, e.name, h.promise().error);
    h.destroy();
    return true;
  }
  if (!e.owner) {  // the routine destroyed its own component at once
    h.destroy();
    return true;
  }
  routines_.push_back(std::move(e));
  return true;
}

void World::StopRoutines(Component* owner, const std::string* name) {
  for (auto& e : routines_) {
    if (!e.root || e.owner.Raw() != owner) continue;
    if (name && e.name != *name) continue;
    if (e.running) {
      e.stopped = true;  // destroyed once it suspends
    } else {
      e.root.destroy();
      e.root = {};
      e.stopped = true;
    }
  }
}

size_t World::RoutineCount() const {
  return static_cast<size_t>(
      std::count_if(routines_.begin(), routines_.end(),
                    [](const RoutineEntry& e) { return e.root && !e.stopped; }));
}

bool World::StepRoutine(size_t i, bool endOfFrame, bool& resumed) {
  if (!routines_[i].owner) return false;
  Routine::Handle h = routines_[i].root;
  while (h.promise().child) h = h.promise().child;
  const RoutineWait& w = h.promise().wait;
  bool ready = false;
  switch (w.kind) {
    case RoutineWait::Kind::None: ready = !endOfFrame; break;
    // A wait always lasts into a later frame, even a wait of 0 seconds.
    case RoutineWait::Kind::GameSeconds:
      ready = !endOfFrame && Time::frameCount() > w.frame && Time::time() + 1e-9 >= w.until;
      break;
    case RoutineWait::Kind::RealSeconds:
      ready = !endOfFrame && Time::frameCount() > w.frame && Time::unscaledTime() + 1e-9 >= w.until;
      break;
    case RoutineWait::Kind::NextFrame: ready = !endOfFrame && Time::frameCount() > w.frame; break;
    case RoutineWait::Kind::EndOfFrame: ready = endOfFrame && Time::frameCount() >= w.frame; break;
    case RoutineWait::Kind::Until:
      if (endOfFrame || !w.predicate) {
        ready = !endOfFrame;
        break;
      }
      try {
        ready = w.predicate();
      } catch (...) {  // the condition runs outside the routine's body: it ends the routine
        ReportRoutineFailure(routines_[i].owner, routines_[i].name, std::current_exception());
        return false;
      }
      break;
  }
  if (!ready) return true;
  resumed = true;
  // The entry is looked up by index after every resume: a routine may start others.
  routines_[i].running = true;
  for (;;) {
    h.promise().wait = {};
    h.resume();
    if (routines_[i].stopped || !h.done()) break;
    Routine::Handle parent = h.promise().parent;
    if (!parent) break;
    parent.promise().child = {};
    h = parent;  // the awaiting routine goes on in the same frame
  }
  routines_[i].running = false;
  if (routines_[i].stopped) return false;
  Routine::Handle root = routines_[i].root;
  if (root.done()) {
    if (root.promise().error)
      ReportRoutineFailure(routines_[i].owner, routines_[i].name, root.promise().error);
    return false;
  }
  return true;
}

bool World::RunRoutines(bool endOfFrame) {
  bool resumed = false;
  {
    PassDepth depth(iterating_);
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
      if (!routines_[i].root || routines_[i].stopped) continue;
      if (!StepRoutine(i, endOfFrame, resumed)) {
        routines_[i].root.destroy();
        routines_[i].root = {};
      }
    }
  }
  if (iterating_ == 0) std::erase_if(routines_, [](const RoutineEntry& e) { return !e.root; });
  return resumed;
}

void World::Reset() {
  for (auto& s : scenes_)
    while (!s->roots_.empty()) DestroyNow(s->roots_.back().get());
  while (!dontDestroy_->roots_.empty()) DestroyNow(dontDestroy_->roots_.back().get());
  for (auto& e : routines_)
    if (e.root) e.root.destroy();
  routines_.clear();
  scenes_.clear();
  scenes_.push_back(std::make_unique<Scene>("Untitled"));
  pendingStart_.clear();
  pendingDestroy_.clear();
  pendingSceneLoads_.clear();
  updateList_.clear();
  updateListHoles_ = false;
  if (foreignReset_) foreignReset_();
}

void World::SetForeignObjectHooks(std::function<bool(Object*)> destroy,
                                  std::function<void()> reset) {
  foreignDestroy_ = std::move(destroy);
  foreignReset_ = std::move(reset);
}

void World::ForEachLive(const std::function<void(Object*)>& fn) const {
  for (const Slot& s : slots_)
    if (s.obj) fn(s.obj);
}

}  // namespace engine
