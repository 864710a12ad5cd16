/*
 * Drives game objects through creation, activation, frames, reparenting, scene loads and
 * destruction, and checks what their components and handles see. Recorder appends each lifecycle
 * call to the shared list gEvents, and the tests compare that list with the exact order they
 * expect. Frames(n) runs the loop n times; calls such as AddComponent and SetActive act at once,
 * while Destroy, and a scene load asked for in Update, wait for the end of the frame. Tests clear
 * gEvents again when setup calls would clutter the comparison.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Scene.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"

using namespace engine;

namespace {

// Shared by every Recorder, so the order of calls across several objects can be compared as one
// list.
std::vector<std::string> gEvents;

// Records its lifecycle calls as "<object>.<call>".
class Recorder : public Component {
  GS_OBJECT(Recorder, Component)

 public:
  int updates = 0;

 protected:
  // The component's GetName gives the name of its object, so two recorders on objects of the same
  // name can't be told apart in the list.
  void Log(const char* what) { gEvents.push_back(GetName() + "." + what); }
  void Awake() override { Log("Awake"); }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override { Log("Start"); }
  void Update() override {
    ++updates;
    Log("Update");
  }
  void LateUpdate() override { Log("LateUpdate"); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }
};

// Makes the type known by name, which the AddComponent and GetComponent calls that take a string
// depend on.
GS_REGISTRATION {
  reflect::ClassBuilder<Recorder>("TestRecorder")
      .Base<Component>()
      .Field("updates", &Recorder::updates);
}

class ObjectTest : public gstest::EngineTest {
 protected:
  // Clears after the base setup, so a test starts with an empty list whatever ran before it.
  void SetUp() override {
    EngineTest::SetUp();
    gEvents.clear();
  }
};

TEST_F(ObjectTest, LifecycleRunsInOrderAcrossFrames) {
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Recorder>();
  // Awake and OnEnable run inside AddComponent; Start waits for the first frame and runs once,
  // ahead of the first Update.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  Frames(2);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update",
                                               "a.LateUpdate", "a.Update", "a.LateUpdate"}));
  gEvents.clear();
  Object::Destroy(go);
  EXPECT_TRUE(gEvents.empty()) << "Destroy is deferred to the end of the frame";
  Frames(1);
  // The object still gets its Update and LateUpdate in the frame that ends with its removal.
  EXPECT_EQ(gEvents,
            (std::vector<std::string>{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(ObjectTest, HandlesReadNullOnceTheObjectIsGone) {
  GameObject* go = GameObject::Create("a");
  auto* rec = go->AddComponent<Recorder>();
  Handle<GameObject> hg(go);
  Handle<Recorder> hr(rec);
  // A handle to a derived type converts to a handle to its base, and both go null together.
  Handle<Component> hc = hr;
  Object::Destroy(go);
  EXPECT_TRUE(hg) << "still alive until the end of the frame";
  EXPECT_TRUE(go->IsDestroyPending());
  Frames(1);
  EXPECT_TRUE(hg == nullptr);
  EXPECT_TRUE(hr == nullptr);
  EXPECT_FALSE(hc);
  // A new object may reuse the slot; the old handle must still read null.
  GameObject* other = GameObject::Create("b");
  EXPECT_TRUE(hg == nullptr);
  // The id has to differ even when the slot is reused, or the old handle would seem to point at
  // "b".
  EXPECT_NE(Handle<GameObject>(other).Id(), hg.Id());
}

TEST_F(ObjectTest, InactiveObjectsWaitForActivationBeforeAwake) {
  GameObject* go = GameObject::Create("a");
  go->SetActive(false);
  auto* rec = go->AddComponent<Recorder>();
  Frames(1);
  // A component added to an inactive object gets no call at all, not even Awake.
  EXPECT_TRUE(gEvents.empty());
  go->SetActive(true);
  Frames(1);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update",
                                               "a.LateUpdate"}));
  gEvents.clear();
  go->SetActive(false);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a.OnDisable"}));
  Frames(1);
  // OnDisable came at once from SetActive, and the frame after it added no update.
  EXPECT_EQ(rec->updates, 1);
}

TEST_F(ObjectTest, ParentDeactivationReachesChildrenAndDestroyTakesTheTree) {
  GameObject* parent = GameObject::Create("p");
  GameObject* child = GameObject::Create("c");
  child->transform()->SetParent(parent->transform());
  child->AddComponent<Recorder>();
  // The child gets its recorder first, so the parent-first order checked below comes from the
  // hierarchy and not from the order of creation.
  parent->AddComponent<Recorder>();
  gEvents.clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  // Deactivating the parent leaves the child's own flag set, which is why the child comes back
  // with the parent.
  EXPECT_TRUE(child->activeSelf());
  EXPECT_EQ(gEvents, (std::vector<std::string>{"p.OnDisable", "c.OnDisable"}));
  gEvents.clear();
  parent->SetActive(true);
  Handle<GameObject> hc(child);
  Object::DestroyImmediate(parent);
  // Removal goes over the tree twice: every OnDisable comes before the first OnDestroy, parent
  // ahead of child each time. No frame has to run.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"p.OnEnable", "c.OnEnable", "p.OnDisable",
                                               "c.OnDisable", "p.OnDestroy", "c.OnDestroy"}));
  EXPECT_FALSE(hc);
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
}

TEST_F(ObjectTest, DisabledComponentGetsNoUpdateAndDestroyingOneComponentKeepsTheObject) {
  GameObject* go = GameObject::Create("a");
  auto* rec = go->AddComponent<Recorder>();
  Frames(1);
  rec->SetEnabled(false);
  Frames(3);
  // One update came before disabling, and the three disabled frames added none.
  EXPECT_EQ(rec->updates, 1);
  rec->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(rec->updates, 2);
  Object::Destroy(rec);
  Frames(1);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  // Destroying a component takes just that component; the object and its transform stay.
  EXPECT_NE(go->transform(), nullptr);
}

TEST_F(ObjectTest, ComponentsAddedDuringUpdateStartNextFrame) {
  // A local type without registration, so it is added as a ready-made instance and the returned
  // pointer is cast back.
  struct Spawner : Component {
    void Update() override {
      // The check keeps it to one recorder; without it each frame would add another.
      if (!spawned) spawned = gameObject()->AddComponent<Recorder>();
    }
    Recorder* spawned = nullptr;
  };
  GameObject* go = GameObject::Create("s");
  auto* sp = static_cast<Spawner*>(go->AddComponent(std::make_unique<Spawner>()));
  Frames(1);
  ASSERT_NE(sp->spawned, nullptr);
  // The new component exists within the frame, but its first Update comes in the next one.
  EXPECT_EQ(sp->spawned->updates, 0);
  Frames(1);
  EXPECT_EQ(sp->spawned->updates, 1);
}

TEST_F(ObjectTest, AddComponentByNameAndLookups) {
  GameObject* go = GameObject::Create("root");
  EXPECT_NE(go->AddComponent("TestRecorder"), nullptr);
  LogCapture cap;
  EXPECT_EQ(go->AddComponent("NoSuchType"), nullptr);
  EXPECT_TRUE(cap.Contains("NoSuchType"));
  GameObject* child = GameObject::Create("kid");
  child->transform()->SetParent(go->transform());
  child->AddComponent<Recorder>();
  child->SetActive(false);
  // Inactive children are skipped unless true is passed, which raises the count from 1 to 2.
  EXPECT_EQ(go->GetComponentsInChildren<Recorder>().size(), 1u);
  EXPECT_EQ(go->GetComponentsInChildren<Recorder>(true).size(), 2u);
  EXPECT_EQ(GameObject::Find("kid"), nullptr) << "Find skips inactive objects";
  child->SetActive(true);
  EXPECT_EQ(GameObject::Find("kid"), child);
  // A path with slashes starts at a root object, while a bare name also finds a nested one.
  EXPECT_EQ(GameObject::Find("root/kid"), child);
  EXPECT_EQ(go->GetComponent("TestRecorder"), go->GetComponent<Recorder>());
}

TEST_F(ObjectTest, TransformHierarchy) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  GameObject* c = GameObject::Create("c");
  a->transform()->localPosition = {10, 0, 0};
  a->transform()->localScale = {2, 2, 2};
  b->transform()->localPosition = {1, 1, 0};
  b->transform()->SetParent(a->transform(), false);
  // With false the local position is kept and read in the parent's space: 10 + 2 * 1 = 12 and 0 +
  // 2 * 1 = 2.
  EXPECT_EQ(b->transform()->position(), (Vector3{12, 2, 0}));
  c->transform()->localPosition = {5, 5, 0};
  c->transform()->SetParent(a->transform(), true);
  EXPECT_EQ(c->transform()->position(), (Vector3{5, 5, 0}));
  // With true the world position is kept, so the local one is worked back: (5 - 10) / 2 = -2.5 and
  // (5 - 0) / 2 = 2.5.
  EXPECT_EQ(c->transform()->localPosition, (Vector3{-2.5f, 2.5f, 0}));
  EXPECT_EQ(a->transform()->childCount(), 2);
  EXPECT_EQ(a->transform()->GetChild(1), c->transform());
  EXPECT_EQ(a->transform()->GetChild(2), nullptr);
  c->transform()->SetSiblingIndex(0);
  EXPECT_EQ(a->transform()->GetChild(0), c->transform());
  EXPECT_EQ(b->transform()->GetSiblingIndex(), 1);
  c->transform()->SetParent(b->transform());
  EXPECT_EQ(a->transform()->Find("b/c"), c->transform());
  LogCapture cap;
  // The chain is a, b, c by now, so putting a under c would close a loop. The call is logged and a
  // stays a root.
  a->transform()->SetParent(c->transform());
  EXPECT_EQ(a->transform()->parent(), nullptr) << "a cycle is refused";
  EXPECT_TRUE(cap.Contains("child of itself"));
}

TEST_F(ObjectTest, RotationAndEulerAnglesAgree) {
  Transform* t = GameObject::Create("r")->transform();
  t->SetLocalEulerAngles({0, 0, 90});
  // A quarter turn about z carries the x axis onto the y axis, so (1, 0, 0) should land on (0, 1,
  // 0).
  Vector3 p = t->TransformPoint({1, 0, 0});
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 1, 1e-5);
  Vector3 e = t->localEulerAngles();
  EXPECT_NEAR(e.z, 90, 1e-3);
  t->SetLocalEulerAngles({30, 45, 60});
  e = t->localEulerAngles();
  EXPECT_NEAR(e.x, 30, 1e-3);
  EXPECT_NEAR(e.y, 45, 1e-3);
  EXPECT_NEAR(e.z, 60, 1e-3);
}

TEST_F(ObjectTest, SingleModeSceneLoadKeepsOnlyDontDestroyOnLoad) {
  gstest::TempDir res;
  std::ofstream(res.path() / "next.scene.json") << R"({"objects":[{"name":"fresh"}]})";
  Resources::SetFolder(res.str());
  GameObject* keep = GameObject::Create("keep");
  keep->AddComponent<Recorder>();
  Object::DontDestroyOnLoad(keep);
  GameObject* lose = GameObject::Create("lose");
  lose->AddComponent<Recorder>();
  // Handles and not raw pointers, since the load destroys one of the two objects.
  Handle<GameObject> hk(keep), hl(lose);
  gEvents.clear();
  ASSERT_TRUE(SceneManager::LoadScene("next"));
  EXPECT_TRUE(hk);
  EXPECT_FALSE(hl);
  // Outside a frame the load acts at once. The kept object sees no calls, not even a disable and
  // enable.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"lose.OnDisable", "lose.OnDestroy"}));
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "next");
  EXPECT_NE(GameObject::Find("fresh"), nullptr);
  LogCapture cap;
  EXPECT_FALSE(SceneManager::LoadScene("missing"));
  EXPECT_TRUE(cap.Contains("'missing' couldn't be loaded"));
}

TEST_F(ObjectTest, SceneLoadAskedForDuringAFrameWaitsForItsEnd) {
  gstest::TempDir res;
  std::ofstream(res.path() / "next.scene.json") << R"({"objects":[{"name":"fresh"}]})";
  Resources::SetFolder(res.str());
  struct Loader : Component {
    void Update() override {
      // LoadScene already returns true here, although the change of scene is still to come.
      if (!asked) asked = SceneManager::LoadScene("next");
      ++updates;
    }
    bool asked = false;
    int updates = 0;
  };
  GameObject* go = GameObject::Create("loader");
  auto* l = static_cast<Loader*>(go->AddComponent(std::make_unique<Loader>()));
  Handle<Component> h(l);
  Frames(1);
  // The raw pointers to the loader dangle after this frame, so the handle is what the test asks.
  EXPECT_FALSE(h) << "the loader's own scene went at the end of the frame";
  EXPECT_NE(GameObject::Find("fresh"), nullptr);
}

}  // namespace
