#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

using namespace engine;

namespace {

class Counter : public Component {
  GS_OBJECT(Counter, Component)

 public:
  int count = 0;
};

GS_REGISTRATION {
  reflect::ClassBuilder<Counter>("RegistryTestCounter")
      .Base<Component>()
      .Field("count", &Counter::count);
}

class RegistryTest : public gstest::EngineTest {};

TEST_F(RegistryTest, MembersReadWriteAndReportMisuse) {
  GameObject* go = GameObject::Create("w");
  auto* w = go->AddComponent<Counter>();
  const reflect::TypeInfo& t = w->GetType();
  EXPECT_EQ(&t, &reflect::TypeOf<Counter>());
  EXPECT_TRUE(t.IsA(reflect::TypeOf<Component>()));
  const reflect::FieldInfo* count = t.FindField("count");
  ASSERT_NE(count, nullptr);
  Object* self = w;
  count->set(self, reflect::Value(int64_t(9)));
  EXPECT_EQ(count->get(self), reflect::Value(9));
  EXPECT_THROW(count->set(self, reflect::Value("nine")), reflect::ArgumentError);
  // Base members are found through the derived type.
  const reflect::FieldInfo* enabled = t.FindField("enabled");
  ASSERT_NE(enabled, nullptr);
  enabled->set(self, reflect::Value(false));
  EXPECT_FALSE(w->enabled());

  reflect::Value ref = reflect::Convert<GameObject*>::To(go);
  Object::DestroyImmediate(go);
  EXPECT_THROW(reflect::Convert<GameObject*>::From(ref), reflect::DestroyedObjectError);
  try {
    reflect::Convert<GameObject*>::From(ref);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "object has been destroyed");
  }
}

TEST_F(RegistryTest, MethodsInvokeThroughTheRegistryAndCallablesBecomeFunctions) {
  const reflect::TypeInfo* goType = reflect::Registry::Instance().Find("GameObject");
  ASSERT_NE(goType, nullptr);
  auto news = goType->FindMethods("New");
  ASSERT_EQ(news.size(), 2u);
  const reflect::MethodInfo* byName = news[0]->params.size() == 1 ? news[0] : news[1];
  reflect::Value v = byName->invoke(nullptr, std::vector<reflect::Value>{reflect::Value("made")});
  auto* made = reflect::Convert<GameObject*>::From(v);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetName(), "made");
  EXPECT_EQ(GameObject::Find("made"), made);

  struct Doubler : reflect::Callable {
    reflect::Value Call(std::span<const reflect::Value> args) override {
      return reflect::Value(args[0].AsNumber() * 2);
    }
  };
  auto fn = reflect::Convert<std::function<int(int)>>::From(
      reflect::Value(reflect::CallablePtr(std::make_shared<Doubler>())));
  EXPECT_EQ(fn(21), 42);
}

}  // namespace
