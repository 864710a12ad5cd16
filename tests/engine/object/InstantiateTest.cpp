/*
 * Checks what a copy of an object tree takes over from its original, and that the layout reader
 * survives extreme nesting. Linker is the probe: its registered fields should reach the copy, its
 * unregistered one should not, and its Awake records how much was already set at that moment. The
 * copying tests build small trees by hand, call Instantiate and compare both sides. The last test
 * generates JSON text, loads it and reads the outcome from the captured log.
 */
#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Layout.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"

using namespace engine;
using engine::LogCapture;

namespace {

// A component with a value field, references and an unregistered member.
class Linker : public Component {
  GS_OBJECT(Linker, Component)

 public:
  int value = 0;
  GameObject* target = nullptr;
  Linker* peer = nullptr;
  int unregistered = 0;
  // Starts at -1, which no test uses as a value, so an Awake that never ran can be told from one
  // that saw 0.
  int awakeValue = -1;  // what Awake saw: fields are set before it runs

 protected:
  void Awake() override { awakeValue = value; }
};

// The registered name differs from the C++ class name; the layout JSON and the expected log line
// in the last test use the registered one.
GS_REGISTRATION {
  reflect::ClassBuilder<Linker>("InstantiateTestLinker")
      .Base<Component>()
      .Field("value", &Linker::value)
      .Field("target", &Linker::target)
      .Field("peer", &Linker::peer);
}

class InstantiateTest : public gstest::EngineTest {};

}  // namespace

TEST_F(InstantiateTest, CopiesFieldsAndRemapsReferencesInsideTheTree) {
  GameObject* outside = GameObject::Create("Outside");
  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child");
  child->transform()->SetParent(root->transform(), false);
  child->transform()->localPosition = Vector3{1, 2, 3};
  child->SetActive(false);
  auto* a = root->AddComponent<Linker>();
  auto* b = child->AddComponent<Linker>();
  a->value = 7;
  a->unregistered = 9;
  a->target = child;    // inside: remapped
  a->peer = b;          // inside: remapped
  b->target = outside;  // outside: kept

  GameObject* copy = Instantiate(root);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), "Root(Clone)");
  auto* ca = copy->GetComponent<Linker>();
  GameObject* cchild = copy->transform()->GetChild(0)->gameObject();
  auto* cb = cchild->GetComponent<Linker>();
  EXPECT_EQ(ca->value, 7);
  EXPECT_EQ(ca->awakeValue, 7);
  // The original holds 9, but a field that is not registered is not copied and keeps its initial
  // 0.
  EXPECT_EQ(ca->unregistered, 0);
  EXPECT_EQ(ca->target, cchild);
  EXPECT_EQ(ca->peer, cb);
  EXPECT_EQ(cb->target, outside);
  // Only the root of the copy gets the "(Clone)" suffix.
  EXPECT_EQ(cchild->GetName(), "Child");
  EXPECT_FALSE(cchild->activeSelf());
  EXPECT_EQ(cchild->transform()->localPosition.y, 2);
  EXPECT_EQ(a->target, child);  // the original is untouched
}

TEST_F(InstantiateTest, PlacementUnderParentInLocalOrWorldSpace) {
  GameObject* parent = GameObject::Create("Parent");
  parent->transform()->localPosition = Vector3{10, 0, 0};
  GameObject* original = GameObject::Create("O");
  original->transform()->localPosition = Vector3{1, 0, 0};
  GameObject* local = Instantiate(original, parent->transform(), false);
  // With true the copy keeps its world position: x stays 1 under a parent at 10, so its local x
  // has to become -9. With false the local x of 1 is kept, which puts that copy at 11.
  GameObject* world = Instantiate(original, parent->transform(), true);
  EXPECT_EQ(local->transform()->parent(), parent->transform());
  EXPECT_FLOAT_EQ(local->transform()->position().x, 11);
  EXPECT_FLOAT_EQ(world->transform()->position().x, 1);
}

TEST_F(InstantiateTest, CopyingAComponentReturnsTheCopysMatchingComponent) {
  GameObject* go = GameObject::Create("G");
  go->AddComponent<Linker>()->value = 1;
  // A second component of the same type, so that finding the match by type alone would return the
  // first one, with value 1.
  auto* second = go->AddComponent<Linker>();
  second->value = 2;
  auto* c = dynamic_cast<Linker*>(Instantiate(static_cast<Object*>(second)));
  ASSERT_NE(c, nullptr);
  // Copying a component copies its whole game object, and the result belongs to that new object.
  EXPECT_NE(c->gameObject(), go);
  EXPECT_EQ(c->value, 2);
  EXPECT_EQ(Instantiate(static_cast<Object*>(nullptr)), nullptr);
}

TEST_F(InstantiateTest, DeeplyNestedLayoutsAreCutOffNotFollowed) {
  // 100,000 levels of objects and of values: a recursive reader would overflow the stack.
  std::string objects, values;
  // Each round opens an object and its children array, and the next loop adds as many "]}", so the
  // text is valid JSON and only its depth is unusual.
  for (int i = 0; i < 100000; ++i) objects += R"({"name":"n","children":[)";
  for (int i = 0; i < 100000; ++i) objects += "]}";
  for (int i = 0; i < 100000; ++i) values += "[";
  for (int i = 0; i < 100000; ++i) values += "]";
  LogCapture cap;
  auto deep = Layout::Load(objects, "deep.prefab.json");
  // Too much depth is no load error: the levels beyond 256 are dropped with a log line and the
  // rest is still returned.
  ASSERT_TRUE(deep) << deep.error();
  EXPECT_TRUE(cap.Contains("objects nested deeper than 256 levels; skipped"));
  // Here the depth sits in the value of an int field. The load succeeds again, and the log names
  // object, component type and field.
  auto deepValue = Layout::Load(
      R"({"name":"v","components":[{"type":"InstantiateTestLinker","value":)" + values + "}]}",
      "value.prefab.json");
  ASSERT_TRUE(deepValue);
  EXPECT_TRUE(cap.Contains("v.InstantiateTestLinker.value: cannot use a"));
}
