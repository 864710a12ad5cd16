/*
 * Files each asset in one map under its owner, with the null key as the list of orphans, so
 * ownership changes by moving pointers between lists. UnloadUnusedAssets sweeps only that null
 * list, after marking what live components and sprites refer to. Each path that destroys assets
 * takes them out of the map first, so a destructor that calls back into the store finds consistent
 * lists.
 */
#include "engine/assets/AssetStore.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "engine/object/Component.h"
#include "engine/object/World.h"
#include "engine/reflect/Convert.h"

namespace engine {

namespace {

struct Store {
  std::map<const void*, std::vector<std::unique_ptr<Asset>>> byOwner;  // null key: orphans
};

// Never destroyed, like the world: bundles released by static destructors still reach it.
Store& S() {
  static Store* s = new Store();
  return *s;
}

// Runs during static initialization, handing the world callbacks into this store.
const bool kHooksInstalled = [] {
  World::Get().SetForeignObjectHooks([](Object* o) { return AssetStore::Destroy(o); },
                                     [] { AssetStore::DestroyAll(); });
  return true;
}();

}  // namespace

void AssetStore::AddOwned(std::unique_ptr<Asset> asset, const void* owner) {
  S().byOwner[owner].push_back(std::move(asset));
}

void AssetStore::DestroyOwned(const void* owner) {
  auto it = S().byOwner.find(owner);
  // A null owner is refused, so orphans cannot be destroyed through this call.
  if (it == S().byOwner.end() || !owner) return;
  auto doomed = std::move(it->second);
  S().byOwner.erase(it);
  doomed.clear();
}

void AssetStore::Orphan(const void* owner) {
  auto it = S().byOwner.find(owner);
  if (it == S().byOwner.end() || !owner) return;
  auto moved = std::move(it->second);
  S().byOwner.erase(it);
  auto& orphans = S().byOwner[nullptr];
  for (auto& a : moved) orphans.push_back(std::move(a));
}

size_t AssetStore::UnloadUnusedAssets() {
  auto it = S().byOwner.find(nullptr);
  if (it == S().byOwner.end()) return 0;
  // Mark what live components hold in their registered asset fields, then what those
  // sprites hold.
  std::unordered_set<const Object*> used;
  const reflect::TypeInfo& assetType = reflect::TypeOf<Asset>();
  World::Get().ForEachLive([&](Object* o) {
    auto* c = dynamic_cast<Component*>(o);
    if (!c) return;
    // Only readable, non-static object fields declared as Asset or a type derived from it count; a
    // pointer a component keeps elsewhere does not protect an orphan.
    for (const reflect::FieldInfo* f : c->GetType().AllFields()) {
      if (!f->get || f->IsStatic() || f->type.kind != reflect::Kind::Object || !f->type.type ||
          !f->type.type->IsA(assetType))
        continue;
      reflect::Value v = f->get(static_cast<Object*>(c));
      if (auto r = v.As<reflect::ObjectRef>())
        if (void* p = r->Get()) used.insert(static_cast<Object*>(p));
    }
  });
  // A separate pass, because the first may visit a sprite before the component that uses it.
  World::Get().ForEachLive([&](Object* o) {
    if (auto* s = dynamic_cast<Sprite*>(o); s && used.count(s) && s->texture)
      used.insert(s->texture.Get());
  });
  auto& orphans = it->second;
  std::vector<std::unique_ptr<Asset>> doomed;
  for (auto& a : orphans)
    if (!used.count(a.get())) doomed.push_back(std::move(a));
  std::erase(orphans, nullptr);
  size_t n = doomed.size();
  doomed.clear();
  return n;
}

bool AssetStore::Destroy(Object* obj) {
  for (auto& [owner, list] : S().byOwner)
    for (auto& a : list)
      if (a.get() == obj) {
        std::unique_ptr<Asset> doomed = std::move(a);
        // Returning right after this matters: the erase invalidates the iterators of the loop
        // around it.
        std::erase(list, nullptr);
        return true;
      }
  return false;
}

void AssetStore::DestroyAll() {
  auto all = std::move(S().byOwner);
  S().byOwner.clear();
  all.clear();
}

size_t AssetStore::Count() {
  size_t n = 0;
  for (auto& [owner, list] : S().byOwner) n += list.size();
  return n;
}

}  // namespace engine
