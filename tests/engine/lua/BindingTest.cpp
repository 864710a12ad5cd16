// The generated binding, exercised through the real machine with probe classes registered
// here.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <stdexcept>

#include "TestSupport.h"
#include "engine/lua/Binding.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"

namespace bindprobe {

// The values leave a gap, so reading angry by its position in the list would give 1 instead of 7.
enum class Mood { calm = 0, angry = 7 };

// A class outside the engine's object tree whose members cover the shapes the binding converts:
// overloads, bytes, shared pointers, callbacks, lists and default arguments. The tests check the
// initial values set here, so changing one changes what they expect.
class Probe {
 public:
  Probe() = default;
  Probe(int v, std::string n) : value(v), name(std::move(n)) {}
  int value = 1;
  std::string name = "probe";
  std::string secret;
  // One value for the whole process; a script sets it to 9 and the C++ side then reads it back.
  static inline int counter = 0;
  static inline const std::string kind = "probe-kind";

  static double Add(double a, double b) { return a + b; }
  // Each overload returns its own word, so a script can tell which one ran.
  static std::string Which(int) { return "int"; }
  static std::string Which(std::string) { return "string"; }
  static std::string Which(int, int) { return "two"; }
  int Twice() const { return value * 2; }
  std::string Echo(const engine::reflect::Bytes& b) { return b.data; }
  // The length is given because a string built from the literal alone would stop at the zero byte.
  engine::reflect::Bytes Raw() const { return engine::reflect::Bytes{std::string("a\0b", 3)}; }
  void Fail() { throw std::runtime_error("probe failed"); }
  // Hands back the same pointer, which must reach the script as the proxy it already holds.
  std::shared_ptr<Probe> Self(const std::shared_ptr<Probe>& p) { return p; }
  // Starts at 7 rather than 0, so a read that merely gave zero would be noticed.
  Mood mood = Mood::angry;
  std::function<int(int)> callback;
  // Without a callback the result is -1, which keeps that case apart from the 0 that a failing
  // callback gives.
  int Fire(int x) { return callback ? callback(x) : -1; }
  std::vector<int> List() const { return {3, 4, 5}; }
  int Sum(const std::vector<int>& xs) {
    int s = 0;
    for (int x : xs) s += x;
    return s;
  }
  engine::Vector3 Scale(engine::Vector3 v) { return v * 2.0f; }
  // The loop starts at 1 because out already holds one copy: "a", 3, "+" gives "a+a+a". With times
  // at 1 or below the result is just a.
  std::string Join(const std::string& a, int times, const std::string& sep) const {
    std::string out = a;
    for (int i = 1; i < times; ++i) out += sep + a;
    return out;
  }

  struct Inner {
    int depth = 3;
  };
};

// Being a component, it is destroyed with its game object while a script may still hold it; the
// handle test relies on this.
class ProbeComponent : public engine::Component {
  GS_OBJECT(ProbeComponent, engine::Component)
 public:
  int hits = 0;
  void Hit() { ++hits; }
};

// Marks such as ReadOnly, WriteOnly, ReachesScripts and Doc apply to the member named just before
// them, so a member inserted in between would take the mark over. The casts on Which pick one
// overload, since its plain address is ambiguous. In the list for Join, a bare name is a required
// parameter and a name with a value is one that may be left out.
GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  ClassBuilder<Mood>("Mood").Module("LuaTest").Enum("calm", Mood::calm).Enum("angry", Mood::angry);
  ClassBuilder<Probe>("Probe")
      .Module("LuaTest")
      .Constructor<>()
      .Constructor<int, std::string>()
      .Field("value", &Probe::value)
      .Field("name", &Probe::name)
      .ReadOnly()
      .Field("secret", &Probe::secret)
      .WriteOnly()
      .Field("mood", &Probe::mood)
      .Field("callback", &Probe::callback)
      .StaticField("counter", &Probe::counter)
      .StaticField("kind", &Probe::kind)
      .ReadOnly()
      .Method("Add", &Probe::Add)
      .Method("Which", static_cast<std::string (*)(int)>(&Probe::Which))
      .Method("Which", static_cast<std::string (*)(std::string)>(&Probe::Which))
      .Method("Which", static_cast<std::string (*)(int, int)>(&Probe::Which))
      .Method("Twice", &Probe::Twice)
      .Method("Echo", &Probe::Echo)
      .Method("Raw", &Probe::Raw)
      .Method("Fail", &Probe::Fail)
      .Method("Self", &Probe::Self)
      .Method("Fire", &Probe::Fire)
      .ReachesScripts()  // it calls the stored script callback
      .Method("List", &Probe::List)
      .Method("Sum", &Probe::Sum)
      .Method("Scale", &Probe::Scale)
      .Method("Join", &Probe::Join, {"a", {"times", 2}, {"sep", "-"}})
      .Doc("a repeated times times, sep between");
  ClassBuilder<Probe::Inner>("Inner").Outer<Probe>().Constructor<>().Field("depth",
                                                                           &Probe::Inner::depth);
  ClassBuilder<ProbeComponent>("ProbeComponent")
      .Base<engine::Component>()
      .Field("hits", &ProbeComponent::hits)
      .Method("Hit", &ProbeComponent::Hit);
}

// The same members registered for direct calls (Leaf = true) and, marked as reaching scripts,
// for the general path, so their results and errors can be compared.
template <bool Leaf>
struct MathProbe {
  // Each setting of Leaf has its own counter, so direct and general calls are counted apart.
  static inline int touched = 0;
  static double Add(double a, double b) { return a + b; }
  // The body does nothing; what is tested is how a fraction or a number beyond 31 bits is turned
  // into an int on the way in.
  static int Trunc(int a) { return a; }
  // Takes 64 bits, so 2^53 has to pass without being cut to an int.
  static int64_t Wide(int64_t a) { return a; }
  static bool Not(bool b) { return !b; }
  static void Touch(double d) { touched += int(d); }
  // Has a numeric signature like its neighbours but throws, so the direct path must also carry an
  // exception back to the script.
  static double Boom(double) { throw std::runtime_error("boom"); }
  // With the registered defaults 2.5 and 2, Scale(3) is 3 * 2.5 * 2 = 15. A negative times returns
  // -a, so Scale(3, 4, -1) gives -3 and proves that the third argument arrived.
  static double Scale(double a, double by, int times) { return times < 0 ? -a : a * by * times; }
  static bool Either(bool a, bool b) { return a || b; }
};

// The same numeric members with defaults, taking the general path: a second overload of each
// name keeps them off the fast one.
struct GeneralMath {
  // Calls the probe's own formula, so a difference in results can come only from the path taken.
  static double Scale(double a, double by, int times) {
    return MathProbe<false>::Scale(a, by, times);
  }
  static bool Either(bool a, bool b) { return a || b; }
  // Registered as the second overload of both Scale and Either. It takes a list, so calls with
  // numbers or booleans still go to the first one.
  static size_t Count(const std::vector<int>& xs) { return xs.size(); }
};

// Leaf changes nothing in the body. It only makes two distinct types, so that each can be
// registered under its own name and path.
template <bool Leaf>
class CounterProbe : public engine::Component {
  GS_OBJECT(CounterProbe, engine::Component)
 public:
  int hits = 0;
  double scale = 1.5;
  // 200 does not fit a signed byte, so a read with the wrong sign would give -56.
  uint8_t level = 200;
  bool on = true;
  // Returns the running total, so repeated calls give the same result only when n is 0.
  int Hit(int n) { return hits += n; }
  // The result depends on the argument alone, so repeated calls agree, but the new value stays in
  // on for later reads.
  bool Flip(bool b) { return on = !b; }
  double Fail() { throw std::runtime_error("counter failed"); }
};

// Registers both probe classes for one setting of Leaf. Keeping the two settings in one function
// gives them the same members and defaults, without which their outcomes could not be compared.
template <bool Leaf>
void RegisterLeafProbes(const char* math, const char* counter) {
  using engine::reflect::ClassBuilder;
  using M = MathProbe<Leaf>;
  using C = CounterProbe<Leaf>;
  // ReachesScripts is repeated because it holds for one member. With Leaf true it gets false and
  // the member stays open to direct calls; with Leaf false it sends the member down the general
  // path.
  ClassBuilder<M>(math)
      .Module("LuaTest")
      .Method("Add", &M::Add)
      .ReachesScripts(!Leaf)
      .Method("Trunc", &M::Trunc)
      .ReachesScripts(!Leaf)
      .Method("Wide", &M::Wide)
      .ReachesScripts(!Leaf)
      .Method("Not", &M::Not)
      .ReachesScripts(!Leaf)
      .Method("Touch", &M::Touch)
      .ReachesScripts(!Leaf)
      .Method("Boom", &M::Boom)
      .ReachesScripts(!Leaf)
      .Method("Scale", &M::Scale, {"a", {"by", 2.5}, {"times", 2}})
      .ReachesScripts(!Leaf)
      .Method("Either", &M::Either, {{"a", false}, {"b", true}})
      .ReachesScripts(!Leaf);
  // Kept in a variable because the branches below add the data members in two different ways.
  ClassBuilder<C> c(counter);
  // The template keyword is required here because the type of c depends on Leaf.
  c.template Base<engine::Component>()
      .Method("Hit", &C::Hit)
      .ReachesScripts(!Leaf)
      .Method("Flip", &C::Flip)
      .ReachesScripts(!Leaf)
      .Method("Fail", &C::Fail)
      .ReachesScripts(!Leaf);
  if constexpr (Leaf) {
    // Plain fields can be read directly, which is what the getters in the other branch are
    // compared with.
    c.Field("hits", &C::hits)
        .Field("scale", &C::scale)
        .Field("level", &C::level)
        .Field("on", &C::on);
  } else {  // through getters on the general path
    // Only hits gets a setter; the comparison cases just read these properties, so getters are
    // enough for the rest.
    c.Property(
         "hits", [](C& x) { return x.hits; }, [](C& x, int v) { x.hits = v; })
        .ReachesScripts()
        .Property("scale", [](C& x) { return x.scale; })
        .ReachesScripts()
        .Property("level", [](C& x) { return x.level; })
        .ReachesScripts()
        .Property("on", [](C& x) { return x.on; })
        .ReachesScripts();
  }
}

// Both settings must be registered before any script compares them. GeneralMath repeats the
// defaults 2.5, 2, false and true from RegisterLeafProbes; changing them in one place only would
// make the comparison of left-out arguments fail.
GS_REGISTRATION {
  RegisterLeafProbes<true>("LeafMath", "LeafCounter");
  RegisterLeafProbes<false>("PlainMath", "PlainCounter");
  engine::reflect::ClassBuilder<GeneralMath>("GeneralMath")
      .Module("LuaTest")
      .Method("Scale", &GeneralMath::Scale, {"a", {"by", 2.5}, {"times", 2}})
      .Method("Scale", &GeneralMath::Count, {"xs"})
      .Method("Either", &GeneralMath::Either, {{"a", false}, {"b", true}})
      .Method("Either", &GeneralMath::Count, {"xs"});
}

}  // namespace bindprobe

namespace {

using engine::LogLevel;
using engine::lua::LuaState;

// Each test gets its own machine, and globals set by one script stay visible to later scripts of
// the same test. The machine is a member, so it is built before SetUp and closed after TearDown.
class BindingTest : public gstest::EngineTest {
 protected:
  void Ok(const char* code) {
    // The "=" makes Lua use the rest of the chunk name as it is, so messages start with "test:1:",
    // which some tests look for.
    auto err = lua.Run(code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  // Runs code that must raise; returns the message.
  std::string Fails(const std::string& code) {
    auto err = lua.Run(
        "local ok, e = pcall(function() " + code + " end)\nassert(not ok, 'no error')\nLAST = e",
        "=test");
    EXPECT_FALSE(err) << *err;
    lua_State* L = lua.L();
    lua_getglobal(L, "LAST");
    // The text is copied before the pop because the pointer belongs to Lua. An error value that is
    // neither string nor number gives a null pointer, which becomes an empty message.
    std::string m = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return m;
  }
  LuaState lua;
};

TEST_F(BindingTest, StaticAndInstanceMembersAndConstructors) {
  Ok(R"LUA(
    local P = LuaTest.Probe
    assert(P.Add(2, 3.5) == 5.5)
    local p = P.New()
    assert(p.value == 1 and p:Twice() == 2)
    p.value = 21
    assert(p:Twice() == 42)
    local q = P(5, "five")             -- the class table is callable
    assert(q.value == 5 and q.name == "five")
    assert(P.kind == "probe-kind")
    P.counter = 9
    assert(P.counter == 9)
    assert(LuaTest.Probe.Inner.New().depth == 3)
  )LUA");
  // The script's write must land in the C++ static itself, not in a field of the class table that
  // hides it.
  EXPECT_EQ(bindprobe::Probe::counter, 9);
}

// The first two calls have the same number of arguments and differ only in kind, while the third
// is told apart by its count.
TEST_F(BindingTest, OverloadsChosenByCountAndKinds) {
  Ok(R"LUA(
    local P = LuaTest.Probe
    assert(P.Which(1) == "int")
    assert(P.Which("x") == "string")
    assert(P.Which(1, 2) == "two")
  )LUA");
  // A boolean fits no overload, and the error has to name the member, the kinds passed and every
  // candidate.
  std::string m = Fails("LuaTest.Probe.Which(true)");
  EXPECT_NE(m.find("LuaTest.Probe.Which"), std::string::npos) << m;
  EXPECT_NE(m.find("(boolean)"), std::string::npos) << m;
  EXPECT_NE(m.find("Which(int) or Which(string) or Which(int, int)"), std::string::npos) << m;
}

// Arguments fill from the left and the rest take their defaults: Join("a") runs with 2 and "-",
// and Join("a", 3) replaces only the count.
TEST_F(BindingTest, LeftOutParametersTakeTheirDefaults) {
  Ok(R"LUA(
    local p = LuaTest.Probe.New()
    assert(p:Join("a") == "a-a")
    assert(p:Join("a", 3) == "a-a-a")
    assert(p:Join("a", 3, "+") == "a+a+a")
  )LUA");
  // The first parameter has no default, so an empty call fails, and the signature in the message
  // shows the optional ones in brackets with their values.
  std::string m = Fails("LuaTest.Probe.New():Join()");
  EXPECT_NE(m.find("Join(string a, [int times = 2], [string sep = \"-\"])"), std::string::npos)
      << m;
  const auto* t = engine::reflect::Registry::Instance().Find("LuaTest.Probe");
  // Stops the test here, since the next line dereferences t.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->FindMethods("Join").at(0)->description, "a repeated times times, sep between");
}

TEST_F(BindingTest, AccessMarksAreEnforced) {
  // Writing a write-only field must succeed; only the read further down may fail.
  Ok("local p = LuaTest.Probe.New(); p.secret = 's'");
  EXPECT_NE(
      Fails("local p = LuaTest.Probe.New(); p.name = 'x'").find("LuaTest.Probe.name: is read-only"),
      std::string::npos);
  std::string m = Fails("local p = LuaTest.Probe.New(); local x = p.secret");
  // The script position comes before the member's name, so the error leads back to the calling
  // line.
  EXPECT_NE(m.find("test:1: LuaTest.Probe.secret: is write-only"), std::string::npos) << m;
  EXPECT_NE(Fails("LuaTest.Probe.kind = 'y'").find("is read-only"), std::string::npos);
  EXPECT_NE(
      Fails("local p = LuaTest.Probe.New(); p.value = 'str'").find("int expected, got string"),
      std::string::npos);
  // Assigning an unknown name raises an error instead of adding a field to the proxy, so
  // misspelled names do not pass silently.
  EXPECT_NE(Fails("local p = LuaTest.Probe.New(); p.nothing = 1").find("no such variable"),
            std::string::npos);
}

// Enum values cross as plain numbers in both directions: the field reads as 7 at first, and
// storing calm makes it read as 0.
TEST_F(BindingTest, EnumsAreReadOnlyIntegers) {
  Ok(R"LUA(
    assert(LuaTest.Mood.calm == 0 and LuaTest.Mood.angry == 7)
    local p = LuaTest.Probe.New()
    assert(p.mood == LuaTest.Mood.angry)
    p.mood = LuaTest.Mood.calm
    assert(p.mood == 0)
  )LUA");
  EXPECT_NE(Fails("LuaTest.Mood.calm = 3").find("read-only"), std::string::npos);
}

// rawequal is used beside == because a metamethod could make two different proxies compare equal.
// The byte strings hold a zero in the middle, so a conversion that stopped there would lose their
// end.
TEST_F(BindingTest, OneProxyPerInstanceAndBytesAsStrings) {
  Ok(R"LUA(
    local p = LuaTest.Probe.New()
    assert(p:Self(p) == p and rawequal(p:Self(p), p))
    assert(LuaTest.Probe.New() ~= p)
    local raw = p:Raw()
    assert(#raw == 3 and raw:byte(2) == 0)
    assert(p:Echo("x\0y") == "x\0y")
  )LUA");
}

TEST_F(BindingTest, CppExceptionsBecomeLuaErrorsNamingTheMember) {
  std::string m = Fails("LuaTest.Probe.New():Fail()");
  EXPECT_NE(m.find("LuaTest.Probe:Fail: probe failed"), std::string::npos) << m;
  EXPECT_NE(m.find("test:1:"), std::string::npos) << m;
  // Called with a dot, so 42 takes the place of self and has to be refused before it is used as a
  // Probe.
  m = Fails("LuaTest.Probe.Twice(42)");
  EXPECT_NE(m.find("self must be a LuaTest.Probe"), std::string::npos) << m;
}

// Lists become tables counted from 1, so l[1] is the first element, 3. Scaling (1, 2, 3) gives (2,
// 4, 6), and adding one makes x 3. Turning forward by 90 degrees about y gives the x axis, checked
// with a small tolerance because the rotation is computed in floats.
TEST_F(BindingTest, ListsTablesAndValueTypes) {
  Ok(R"LUA(
    local p = LuaTest.Probe.New()
    local l = p:List()
    assert(#l == 3 and l[1] == 3 and l[3] == 5)
    assert(p:Sum({1, 2, 3}) == 6)
    local v = p:Scale(Vector3.New(1, 2, 3))
    assert(getmetatable(v) == Vector3)
    assert(v == Vector3(2, 4, 6))
    assert((v + Vector3.one).x == 3 and (v * 0.5).z == 3 and (2 * v).y == 8)
    assert(math.abs(Vector2(3, 4).magnitude - 5) < 1e-6)
    assert(tostring(Vector2(1, 2)) == "(1.00, 2.00)")
    local q = Quaternion.Euler(0, 90, 0)
    local r = q * Vector3.forward
    assert(math.abs(r.x - 1) < 1e-5 and math.abs(r.z) < 1e-5)
    assert(Color.New(1, 0, 0, 1) == Color.red)
    assert(Rect.New(0, 0, 10, 20).yMax == 20)
  )LUA");
}

// Each value type reaches scripts as a table of its fields under its prelude metatable and
// comes back equal; fields a table leaves out read as the type's defaults.
TEST_F(BindingTest, ValueTypesCrossAsTablesOfTheirFields) {
  lua_State* L = lua.L();
  for (const engine::reflect::ValueTypeInfo& t : engine::reflect::ValueTypes()) {
    SCOPED_TRACE(t.name);
    // Four numbers are enough only while no value type has more fields. These halves are exact in
    // a float, so they compare equal to Lua's doubles without a tolerance.
    const float given[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    engine::reflect::Value v = engine::reflect::MakeValueType(t, given);
    engine::lua::PushValue(L, v);
    for (size_t i = 0; i < t.count; ++i) {
      // The field is pushed above the table and popped again, so the table is back at index -1 for
      // the next round.
      lua_getfield(L, -1, t.fields[i]);
      EXPECT_EQ(lua_tonumber(L, -1), given[i]) << t.fields[i];
      lua_pop(L, 1);
    }
    ASSERT_TRUE(lua_getmetatable(L, -1));
    // The stack now holds the value, its metatable and the global of the same name; the pop after
    // the comparison removes the upper two and leaves the value.
    lua_getglobal(L, t.name);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    EXPECT_EQ(engine::lua::ToValue(L, -1), v);
    lua_pop(L, 1);
    lua_newtable(L);
    // An empty table has no metatable to tell its type, so the wanted kind is passed along with
    // it.
    engine::reflect::TypeRef expected(t.kind);
    float read[4];
    // Compared by address: the very entry of the type list must come back, not an equal copy.
    EXPECT_EQ(engine::reflect::ValueTypeFields(engine::lua::ToValue(L, -1, &expected), read), &t);
    for (size_t i = 0; i < t.count; ++i) EXPECT_EQ(read[i], t.defaults[i]) << t.fields[i];
    lua_pop(L, 1);
  }
}

TEST_F(BindingTest, ScriptFunctionsBecomeCallbacksAndErrorsInThemAreLogged) {
  // Has to be in place before the script runs, or the error logged by the callback would not be
  // captured.
  engine::LogCapture cap;
  // An error in the callback does not reach the calling script: Fire goes on with the default 0.
  // Assigning nil clears the stored function, so the last call gives -1 instead.
  Ok(R"LUA(
    local p = LuaTest.Probe.New()
    p.callback = function(x) return x * 10 end
    assert(p:Fire(4) == 40)
    p.callback = function(x) error("inside callback") end
    assert(p:Fire(1) == 0)
    p.callback = nil
    assert(p:Fire(1) == -1)
  )LUA");
  // One error line has to hold both the message and the traceback; finding them in two separate
  // lines does not count.
  bool logged = false;
  for (const auto& l : cap.Lines())
    if (l.level == LogLevel::Error && l.text.find("inside callback") != std::string::npos &&
        l.text.find("stack traceback") != std::string::npos)
      logged = true;
  EXPECT_TRUE(logged);
}

TEST_F(BindingTest, CallablesOfOneScriptFunctionAreTheSame) {
  // f and g name one function, while each call of make creates a new closure.
  Ok("function f() end; g = f; function make() return function() end end; h1 = make(); h2 = "
     "make()");
  auto f = lua.GetFunction("f"), g = lua.GetFunction("g"), f2 = lua.GetFunction("f");
  auto h1 = lua.GetFunction("h1"), h2 = lua.GetFunction("h2");
  ASSERT_TRUE(f && g && f2 && h1 && h2);
  // Asking twice gives two separate callables, so comparing pointers cannot tell whether they wrap
  // the same function; SameAs has to.
  EXPECT_NE(f.get(), f2.get());
  EXPECT_TRUE(f->SameAs(*f2));
  EXPECT_TRUE(f->SameAs(*g));
  EXPECT_FALSE(h1->SameAs(*h2));  // two closures of one function body are two functions
  // The other machine defines a function of the same name and body, which still must not count as
  // the same one.
  LuaState other;
  auto err = other.Run("function f() end", "=other");
  ASSERT_FALSE(err);
  EXPECT_FALSE(f->SameAs(*other.GetFunction("f")));
}

// The callback is stored by the main thread but called while a coroutine runs, so the call has to
// work on another Lua stack than the one it was set from. Fire(1) gives 1 + 1 = 2.
TEST_F(BindingTest, CallbacksRunInsideCoroutines) {
  Ok(R"LUA(
    local p = LuaTest.Probe.New()
    p.callback = function(x) return x + 1 end
    local co = coroutine.create(function() return p:Fire(1) end)
    local ok, r = coroutine.resume(co)
    assert(ok and r == 2, tostring(r))
  )LUA");
}

TEST_F(BindingTest, EngineObjectsHeldAsHandles) {
  // PROBE keeps the component's proxy in a global, so the calls after this script use a handle
  // whose object is already destroyed.
  Ok(R"LUA(
    local go = GameObject.New("probe")
    assert(go.name == "probe" and go.activeSelf)
    local c = go:AddComponent("ProbeComponent")
    assert(c.gameObject == go and go:GetComponent("ProbeComponent") == c)
    c:Hit(); c:Hit()
    assert(c.hits == 2)
    assert(GameObject.Find("probe") == go)
    go:SetActive(false)
    assert(not go.activeSelf)
    PROBE = c
    Object.DestroyImmediate(go)
  )LUA");
  // Both a method call and a field read must find out that the object is gone before they touch
  // it.
  std::string m = Fails("PROBE:Hit()");
  EXPECT_NE(m.find("object has been destroyed"), std::string::npos) << m;
  m = Fails("local x = PROBE.hits");
  EXPECT_NE(m.find("object has been destroyed"), std::string::npos) << m;
}

// Every case runs in a loop long enough for the JIT to compile it, against the leaf and the
// plain registration; the outcomes (values or error texts, class names aside) must agree.
TEST_F(BindingTest, LeafMembersGiveWhatTheGeneralPathGives) {
  // OUTCOME compiles the expression once as a function of M, C and D, where D belongs to a
  // destroyed object. It then runs it 120 times and writes each result as type and value, so
  // M.Add(2, 3.5) gives "boolean:true number:5.5". A round that differs from the one before
  // returns "unstable", which catches compiled code that disagrees with interpreted code.
  Ok(R"LUA(
    local function counter(name, kind)
      local go = GameObject.New(name)
      return go, go:AddComponent(kind)
    end
    local _, leafC = counter("leaf", "LeafCounter")
    local _, plainC = counter("plain", "PlainCounter")
    local leafGone, leafD = counter("leaf gone", "LeafCounter")
    local plainGone, plainD = counter("plain gone", "PlainCounter")
    Object.DestroyImmediate(leafGone)
    Object.DestroyImmediate(plainGone)
    SIDES = {
      leaf = {M = LuaTest.LeafMath, C = leafC, D = leafD},
      plain = {M = LuaTest.PlainMath, C = plainC, D = plainD},
    }
    function OUTCOME(side, expr)
      local f = assert(loadstring("local M, C, D = ... return " .. expr, "=case"))
      local env, seen = SIDES[side], nil
      for _ = 1, 120 do
        local r = {pcall(f, env.M, env.C, env.D)}
        for i = 1, #r do r[i] = type(r[i]) .. ":" .. tostring(r[i]) end
        local text = table.concat(r, " "):gsub("Leaf", ""):gsub("Plain", "")
        if seen and text ~= seen then return "unstable: " .. seen .. " then " .. text end
        seen = text
      end
      return seen
    end
  )LUA");
  // Besides good calls there are missing, extra and wrongly typed arguments, a wrong self, an
  // unknown member and a destroyed object. C:Hit adds 0 because a growing total would be reported
  // as unstable. The order matters as well: the flips come before C.on and decide what it reads,
  // on both sides alike.
  const char* cases[] = {
      "M.Add(2, 3.5)",  "M.Add(1)",     "M.Add(1, 2, 3)", "M.Add('1', 2)",
      "M.Add(true, 1)", "M.Trunc(2.7)", "M.Trunc(-2.7)",  "M.Trunc(2^31 + 5)",
      "M.Wide(2^53)",   "M.Not(true)",  "M.Not(false)",   "M.Not(0)",
      "M.Touch(1)",     "M.Boom(1)",    "C:Hit(0)",       "C:Hit()",
      "C:Hit('x')",     "C.Hit(C, 0)",  "C.Hit(42, 1)",   "C:Flip(true)",
      "C:Flip(1)",      "C:Fail()",     "C.hits",         "C.scale",
      "C.level",        "C.on",         "C.nothing",      "D:Hit(1)",
      "D:Flip(false)",  "D.hits",       "D.on",
  };
  // Counted from here: every script-visible member is reachable by tests that ran before.
  bindprobe::MathProbe<true>::touched = 0;
  bindprobe::MathProbe<false>::touched = 0;
  lua_State* L = lua.L();
  // Runs one case on one side and returns its text. An error in OUTCOME itself is marked "harness:
  // " to set it apart from an error of the case.
  auto outcome = [&](const char* side, const char* expr) {
    lua_getglobal(L, "OUTCOME");
    lua_pushstring(L, side);
    lua_pushstring(L, expr);
    std::string text;
    // The call leaves exactly one value, a result or an error message, so one pop restores the
    // stack either way.
    if (lua_pcall(L, 2, 1, 0) != 0) text = "harness: ";
    text += lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
  };
  for (const char* expr : cases) {
    SCOPED_TRACE(expr);
    std::string leaf = outcome("leaf", expr);
    EXPECT_EQ(leaf, outcome("plain", expr));
    // Checked separately because two sides that are unstable in the same way would still compare
    // equal.
    EXPECT_EQ(leaf.find("unstable"), std::string::npos) << leaf;
  }
  // Each case ran 120 times on each side.
  EXPECT_EQ(bindprobe::MathProbe<true>::touched, 120);
  // Touch(1) adds 1 per round, so 120 shows that no call was dropped or repeated once the loop was
  // compiled.
  EXPECT_EQ(bindprobe::MathProbe<false>::touched, 120);
}

// Engine members whose trailing arguments may be left out behave as their C++ defaults.
TEST_F(BindingTest, EngineMembersLeftOutArgumentsTakeTheHeaderDefaults) {
  // Under a parent at x = 10, kept holds its world x of 1 and so gets local -9, while moved keeps
  // local 1 and lands at 11. Copies of kept take the local -9: at the root that is x = -9, under
  // other at 100 it is 91, and with true the world x stays 1. The child search counts the parent's
  // own transform, kept and moved, which makes 3, and the inactive hidden only when asked for.
  Ok(R"LUA(
    assert(GameObject.New().name == "New Game Object")
    assert(GameObject.New("named").name == "named")

    assert(PlayerPrefs.GetInt("absent") == 0 and PlayerPrefs.GetInt("absent", 7) == 7)
    assert(PlayerPrefs.GetFloat("absent") == 0 and PlayerPrefs.GetFloat("absent", 1.5) == 1.5)
    assert(PlayerPrefs.GetString("absent") == "" and PlayerPrefs.GetString("absent", "d") == "d")

    local parent = GameObject.New("parent")
    parent.transform.localPosition = Vector3(10, 0, 0)
    local kept, moved = GameObject.New("kept"), GameObject.New("moved")
    kept.transform.localPosition = Vector3(1, 0, 0)
    moved.transform.localPosition = Vector3(1, 0, 0)
    kept.transform:SetParent(parent.transform)         -- the world position stays
    moved.transform:SetParent(parent.transform, false) -- the local position stays
    assert(kept.transform.position == Vector3(1, 0, 0))
    assert(moved.transform.position == Vector3(11, 0, 0))

    local hidden = GameObject.New("hidden")
    hidden.transform:SetParent(parent.transform)
    hidden:SetActive(false)
    assert(#parent:GetComponentsInChildren("Transform") == 3)
    assert(#parent:GetComponentsInChildren("Transform", true) == 4)

    -- Copies take the original's local placement unless asked to keep the world one.
    local other = GameObject.New("other")
    other.transform.localPosition = Vector3(100, 0, 0)
    local atRoot = Object.Instantiate(kept)
    assert(atRoot.transform.parent == nil and atRoot.transform.position == Vector3(-9, 0, 0))
    local under = Object.Instantiate(kept, other.transform)
    assert(under.transform.parent == other.transform)
    assert(under.transform.position == Vector3(91, 0, 0))
    local placed = Object.Instantiate(kept, other.transform, true)
    assert(placed.transform.position == Vector3(1, 0, 0))

    Object.Destroy(atRoot)
    Object.Destroy(under, 10)
    GONE, LATER = atRoot, under
  )LUA");
  // Destroy without a delay takes effect by the end of this frame; the copy given a delay of 10
  // must still be there.
  Frames(1);
  Ok("assert(LATER.transform.parent ~= nil)");  // its delay has not run out
  std::string m = Fails("local x = GONE.name");
  EXPECT_NE(m.find("object has been destroyed"), std::string::npos) << m;
}

// Numeric members with defaults keep their fast paths (the leaf's FFI call, the closure's
// numeric call) when trailing arguments are left out; what they give must be what the
// general path gives (errors compared up to their list of expected signatures, which names
// the general side's second overload too).
TEST_F(BindingTest, LeftOutNumbersTakeTheirDefaultsOnEveryPath) {
  // The general side is the reference for the other two. Class names and the list of expected
  // signatures are cut from the texts, since these differ by design. The closing asserts pin real
  // values, because three sides could agree on a wrong one: Scale(3, 4) is 3 * 4 * 2 = 24, and
  // Either() is false or true.
  Ok(R"LUA(
    local sides = {LuaTest.LeafMath, LuaTest.PlainMath, LuaTest.GeneralMath}
    local cases = {"M.Scale(3)", "M.Scale(3, 4)", "M.Scale(3, 4, -1)", "M.Scale(3, nil, 3)",
                   "M.Scale()", "M.Scale(3, 'x')", "M.Either()", "M.Either(false)",
                   "M.Either(false, false)", "M.Either(1)"}
    for _, expr in ipairs(cases) do
      local f = assert(loadstring("local M = ... return " .. expr, "=case"))
      local texts = {}
      for s, M in ipairs(sides) do
        for _ = 1, 120 do
          local r = {pcall(f, M)}
          for i = 1, #r do r[i] = type(r[i]) .. ":" .. tostring(r[i]) end
          local text = table.concat(r, " "):gsub("%a+Math[.:]Scale", "Scale")
                                           :gsub("%a+Math[.:]Either", "Either")
                                           :gsub("; expected .*", "")
          assert(texts[s] == nil or texts[s] == text, expr .. " unstable: " .. text)
          texts[s] = text
        end
      end
      assert(texts[1] == texts[3] and texts[2] == texts[3],
             expr .. ": " .. texts[1] .. " / " .. texts[2] .. " / " .. texts[3])
    end
    assert(LuaTest.PlainMath.Scale(3) == 15 and LuaTest.LeafMath.Scale(3, 4) == 24)
    assert(LuaTest.LeafMath.Either() == true and LuaTest.PlainMath.Either(false, false) == false)
  )LUA");
}

TEST_F(BindingTest, EngineTypesScriptsNeed) {
  // Three frames run first, so the script finds a frame count of 3 and a time above zero.
  Frames(3);
  Ok(R"LUA(
    assert(Time.frameCount == 3)
    assert(Time.deltaTime > 0 and Time.time > 0)
    Time.timeScale = 0.5
    assert(Time.timeScale == 0.5)
    Time.timeScale = 1
    assert(type(Application.version) == "string")
    Debug.Log("from debug")
  )LUA");
}

}  // namespace

namespace {

// Uses no fixture because the machine has to close halfway through the test. It lives in the inner
// block, while f and probe are declared outside and outlive it.
TEST(BindingLifetime, CallbacksOutlivingTheMachineAreHarmless) {
  engine::reflect::CallablePtr f;
  std::shared_ptr<bindprobe::Probe> probe;
  {
    engine::lua::LuaState lua;
    ASSERT_TRUE(lua.DoString("P = LuaTest.Probe.New(); P.callback = function(x) return x + 1 end"));
    ASSERT_TRUE(lua.DoString("function Inc(x) return x + 1 end"));
    f = lua.GetFunction("Inc");
    engine::reflect::Value args[] = {1};
    EXPECT_EQ(f->Call(args), engine::reflect::Value(2));
    engine::reflect::Value r;
    ASSERT_TRUE(lua.DoString("function GetP() return P end"));
    ASSERT_TRUE(lua.CallFunction("GetP", {}, &r));
    // Takes a shared pointer out of the script's value, so the C++ side keeps the object alive
    // after the machine and its proxy are gone.
    probe = engine::reflect::Convert<std::shared_ptr<bindprobe::Probe>>::From(r);
    EXPECT_EQ(probe->Fire(1), 2);
  }
  engine::reflect::Value args[] = {1};
  EXPECT_TRUE(f->Call(args).IsNil()) << "the machine is gone";
  // The stored function is still set, so the result is 0 and not the -1 of an empty callback.
  EXPECT_EQ(probe->Fire(1), 0) << "a callback of a closed machine gives the default";
  // Released here so that dropping the callbacks is also tried with the machine closed.
  f.reset();
  probe.reset();
}

TEST(BindingLifetime, ProxiesComeBackAfterCollectionWithTheSameIdentityRules) {
  // There is no fixture to clear the world, so the test does it before and after; an object left
  // over under the same name could otherwise be found instead.
  engine::World::Get().Reset();
  engine::lua::LuaState lua;
  // Dropping go leaves the object alive in the world while its proxy may be collected. The
  // collection runs twice because Lua finalizes a userdata in one cycle and frees it in a later
  // one. The proxy made afterwards must show the same instance id, and a further lookup must equal
  // it.
  auto err = lua.Run(R"LUA(
    local go = GameObject.New("kept")
    local id = go:GetInstanceID()
    go = nil
    collectgarbage(); collectgarbage()
    local again = GameObject.Find("kept")
    assert(again:GetInstanceID() == id)
    assert(GameObject.Find("kept") == again)
  )LUA",
                     "=gc");
  EXPECT_FALSE(err) << *err;
  engine::World::Get().Reset();
}

}  // namespace
