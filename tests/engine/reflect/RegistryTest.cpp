// The registry's own checks of registrations, and the program's registrations passing them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/reflect/Bind.h"

namespace {

using engine::reflect::ClassBuilder;
using engine::reflect::ProblemCollector;
using engine::reflect::Registry;

struct CheckProbe {
  int count = 0;
  static int Add(int a, int b) { return a + b; }
};

TEST(RegistryTest, TheProgramsRegistrationsHaveNoProblems) {
  std::string all;
  for (const std::string& p : Registry::Instance().Problems()) all += p + "\n";
  EXPECT_TRUE(all.empty()) << all;
}

struct FaultCase {
  const char* name;
  std::function<void(ClassBuilder<CheckProbe>&)> registration;
  const char* problem;  // "" when the registration is sound
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RegistryFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(RegistryFaultTest, IsReportedWhereItIs) {
  const FaultCase& c = GetParam();
  size_t before = Registry::Instance().Problems().size();
  ProblemCollector collector;
  ClassBuilder<CheckProbe> b("CheckProbe");
  b.Hidden();
  c.registration(b);
  if (*c.problem)
    EXPECT_EQ(collector.Problems(), std::vector<std::string>{c.problem});
  else
    EXPECT_TRUE(collector.Problems().empty()) << collector.Problems().front();
  EXPECT_EQ(Registry::Instance().Problems().size(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Registrations, RegistryFaultTest,
    testing::Values(FaultCase{"Sound",
                              [](auto& b) {
                                b.Method("Add", &CheckProbe::Add, {"a", {"b", 2}});
                                EXPECT_EQ(b.type().methods.back().requiredParams, 1u);
                              },
                              ""},
                    FaultCase{"NameCount",
                              [](auto& b) { b.Method("Add", &CheckProbe::Add, {"a"}); },
                              "CheckProbe.Add: 1 parameter names for 2 parameters"},
                    FaultCase{"RequiredAfterOptional",
                              [](auto& b) {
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
                                b.Method("Add", &CheckProbe::Add, {"a", "b"}).NotSerialized();
                              },
                              "CheckProbe.NotSerialized: not after a field"},
                    FaultCase{"LeafAfterAField",
                              [](auto& b) { b.Field("count", &CheckProbe::count).Leaf(); },
                              "CheckProbe.Leaf: not a method"}),
    [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

}  // namespace
