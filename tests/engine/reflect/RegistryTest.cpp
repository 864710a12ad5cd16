// The registry's own checks of registrations, and the program's registrations passing them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

namespace {

using engine::reflect::ClassBuilder;
using engine::reflect::ProblemCollector;
using engine::reflect::Registry;

// No static registration block names this type; the fault cases build it on the spot. Two
// parameters of the same type are enough to get the number of names, the order of optional ones or
// the kind of a default wrong.
struct CheckProbe {
  int count = 0;
  static int Add(int a, int b) { return a + b; }
};

TEST(RegistryTest, TheProgramsRegistrationsHaveNoProblems) {
  // Joining the problems into one string lets a single failure print them all.
  std::string all;
  for (const std::string& p : Registry::Instance().Problems()) all += p + "\n";
  EXPECT_TRUE(all.empty()) << all;
}

struct FaultCase {
  const char* name;
  // Receives the builder by reference, so a case can chain calls on it or look at the type built
  // so far.
  std::function<void(ClassBuilder<CheckProbe>&)> registration;
  const char* problem;  // "" when the registration is sound
};
// GoogleTest finds this overload through the argument's namespace, so it must stay beside
// FaultCase. Without it, a failure would print the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RegistryFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(RegistryFaultTest, IsReportedWhereItIs) {
  const FaultCase& c = GetParam();
  // The collector takes the problems reported while it is alive, so it is created before the
  // builder. The count taken here proves at the end that nothing reached the registry itself,
  // where it would make the test of the program's own registrations fail.
  size_t before = Registry::Instance().Problems().size();
  ProblemCollector collector;
  ClassBuilder<CheckProbe> b("CheckProbe");
  b.Hidden();
  c.registration(b);
  // Looks at the first character, so an empty text takes the else branch. A faulty case must yield
  // exactly its one problem, since the whole list is compared. The front() below is evaluated only
  // when the expectation fails, that is, when the list has an entry.
  if (*c.problem)
    EXPECT_EQ(collector.Problems(), std::vector<std::string>{c.problem});
  else
    EXPECT_TRUE(collector.Problems().empty()) << collector.Problems().front();
  EXPECT_EQ(Registry::Instance().Problems().size(), before);
}

// The lambda at the end makes each case's name part of the test's name, so names must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Registrations, RegistryFaultTest,
    testing::Values(FaultCase{"Sound",
                              [](auto& b) {
                                // Only b has a default, so one of the two parameters stays
                                // required.
                                b.Method("Add", &CheckProbe::Add, {"a", {"b", 2}});
                                EXPECT_EQ(b.type().methods.back().requiredParams, 1u);
                              },
                              ""},
                    FaultCase{"NameCount",
                              [](auto& b) { b.Method("Add", &CheckProbe::Add, {"a"}); },
                              "CheckProbe.Add: 1 parameter names for 2 parameters"},
                    FaultCase{"RequiredAfterOptional",
                              [](auto& b) {
                                // Arguments are matched by position, so a call could not leave out
                                // a and still supply b.
                                b.Method("Add", &CheckProbe::Add, {{"a", 1}, "b"});
                              },
                              "CheckProbe.Add: required parameter 'b' after an optional one"},
                    FaultCase{"DefaultOfTheWrongKind",
                              [](auto& b) {
                                b.Method("Add", &CheckProbe::Add, {"a", {"b", "two"}});
                              },
                              "CheckProbe.Add: the default of 'b' is a string, not a int"},
                    FaultCase{"ModifierAfterNoField", [](auto& b) { b.ReadOnly(); },
                              "CheckProbe.ReadOnly: not after a field"},
                    FaultCase{"FieldModifierAfterAMethod",
                              [](auto& b) {
                                // The latest member is a method here, so a modifier meant for
                                // fields has nothing to apply to, even though a member does exist.
                                b.Method("Add", &CheckProbe::Add, {"a", "b"}).NotSerialized();
                              },
                              "CheckProbe.NotSerialized: not after a field"},
                    FaultCase{"ReachesScriptsBeforeAnyMember", [](auto& b) { b.ReachesScripts(); },
                              "CheckProbe.ReachesScripts: not after a member"}),
    [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

}  // namespace

// Members read and written, and methods called, through the registry.
namespace {

using namespace engine;

class Counter : public Component {
  GS_OBJECT(Counter, Component)

 public:
  int count = 0;
};

GS_REGISTRATION {
  reflect::ClassBuilder<Counter>("RegistryTestCounter").Field("count", &Counter::count);
}

class RegisteredMembersTest : public gstest::EngineTest {};

TEST_F(RegisteredMembersTest, MembersReadWriteAndReportMisuse) {
  GameObject* go = GameObject::Create("w");
  auto* w = go->AddComponent<Counter>();
  const reflect::TypeInfo& t = w->GetType();
  // Compares addresses, not contents: a type has a single TypeInfo, whether it is reached through
  // an object or through the C++ type.
  EXPECT_EQ(&t, &reflect::TypeOf<Counter>());
  EXPECT_TRUE(t.IsA(reflect::TypeOf<Component>()));
  const reflect::FieldInfo* count = t.FindField("count");
  ASSERT_NE(count, nullptr);
  Object* self = w;
  // The accessors work on an Object pointer and convert on the way: a 64-bit integer goes into an
  // int member and comes back equal to Value(9). A string is refused with ArgumentError, not
  // parsed.
  count->set(self, reflect::Value(int64_t(9)));
  EXPECT_EQ(count->get(self), reflect::Value(9));
  EXPECT_THROW(count->set(self, reflect::Value("nine")), reflect::ArgumentError);
  // Base members are found through the derived type.
  const reflect::FieldInfo* enabled = t.FindField("enabled");
  ASSERT_NE(enabled, nullptr);
  enabled->set(self, reflect::Value(false));
  EXPECT_FALSE(w->enabled());

  // The reference is made while the object is alive and used after its destruction. Converting it
  // back has to throw, not hand out a dangling pointer.
  reflect::Value ref = reflect::Convert<GameObject*>::To(go);
  Object::DestroyImmediate(go);
  EXPECT_THROW(reflect::Convert<GameObject*>::From(ref), reflect::DestroyedObjectError);
  // Only checks the message. If nothing were thrown this block would pass silently, which is why
  // the EXPECT_THROW above is needed too.
  try {
    reflect::Convert<GameObject*>::From(ref);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "object has been destroyed");
  }
}

TEST_F(RegisteredMembersTest, MethodsInvokeThroughTheRegistryAndCallablesBecomeFunctions) {
  const reflect::TypeInfo* goType = reflect::Registry::Instance().Find("GameObject");
  ASSERT_NE(goType, nullptr);
  // One registration; the name may be left out and then takes the default.
  auto news = goType->FindMethods("New");
  ASSERT_EQ(news.size(), 1u);
  const reflect::MethodInfo* byName = news[0];
  ASSERT_EQ(byName->params.size(), 1u);
  EXPECT_EQ(byName->requiredParams, 0u);
  ASSERT_NE(byName->DefaultOf(0), nullptr);
  EXPECT_EQ(*byName->DefaultOf(0), reflect::Value("New Game Object"));
  // New belongs to no instance, so the object argument is null. The result is a Value that must be
  // converted back to a pointer.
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
  // The Value passed in is a temporary, so the resulting function has to keep the Doubler alive by
  // itself. A call wraps 21 in a Value, Call returns 42 as a number, and that is converted back to
  // int.
  auto fn = reflect::Convert<std::function<int(int)>>::From(
      reflect::Value(reflect::CallablePtr(std::make_shared<Doubler>())));
  EXPECT_EQ(fn(21), 42);
}

}  // namespace
