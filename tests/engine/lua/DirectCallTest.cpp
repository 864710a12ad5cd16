// Every registered member that scripts call straight through the FFI gives what the general
// path gives: the same results, the same errors and the same state afterwards, compiled and
// interpreted. Arguments come from each member's parameter types.
#include <gtest/gtest.h>

#include <functional>
#include <lua.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/ValueTypes.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"

namespace {

using engine::lua::LuaState;
namespace reflect = engine::reflect;

// Runs `expr` (S: the instance, or nil) in a loop long enough to be compiled, or with the
// compiler off for it, and describes the outcomes: the first and the last (values, errors),
// how often it changed, then the instance's readable variables and the class's static ones.
const char* kHarness = R"LUA(
local function show(v)
  if type(v) == "table" then
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = tostring(k) end
    table.sort(keys)
    for i, k in ipairs(keys) do
      local x = v[k]
      keys[i] = k .. "=" .. (type(x) == "number" and ("%.17g"):format(x) or tostring(x))
    end
    return "{" .. table.concat(keys, ",") .. "}" .. tostring(getmetatable(v) and getmetatable(v).__name)
  end
  if type(v) == "number" then return ("%.17g"):format(v) end
  return type(v) .. ":" .. tostring(v)
end
local function state(S, cls, fields, statics)
  local out = {}
  for _, f in ipairs(fields) do
    local ok, v = pcall(function() return S[f] end)
    out[#out + 1] = f .. "=" .. (ok and show(v) or "error")
  end
  for _, f in ipairs(statics) do
    local ok, v = pcall(function() return cls[f] end)
    out[#out + 1] = f .. "=" .. (ok and show(v) or "error")
  end
  return table.concat(out, " ")
end
local function destroy(x)
  if type(x) == "userdata" then pcall(function() Object.DestroyImmediate(x.gameObject or x) end) end
end
-- O: the objects the case passes as arguments, made once for the case.
function OUTCOME(expr, makeSelf, cls, fields, statics, compiled, makeArgs)
  local f = assert(loadstring("local S, O = ... " .. expr, "=case"))
  if not compiled then jit.off(f) end
  local S = assert(loadstring("return " .. makeSelf, "=self"))()
  local O = assert(loadstring("return " .. makeArgs, "=args"))()
  local C = assert(loadstring("return " .. cls, "=class"))()
  local first, last, changes
  for _ = 1, compiled and 60 or 3 do
    local r = {pcall(f, S, O)}
    for i = 1, #r do r[i] = show(r[i]) end
    local text = table.concat(r, " ")
    if last and text ~= last then changes = (changes or 0) + 1 end
    first, last = first or text, text
  end
  local text = first .. " .. " .. last .. " (" .. (changes or 0) .. " changes) | " ..
               state(S, C, fields, statics)
  -- The next case starts from the same scene on both sides.
  destroy(S)
  for _, o in pairs(O) do destroy(o) end
  return text
end
)LUA";

std::string Arg(const reflect::TypeRef& t) {
  using reflect::Kind;
  switch (t.kind) {
    case Kind::Bool: return "true";
    case Kind::Enum:
      return t.type && !t.type->enumInfo.values.empty()
                 ? std::to_string(t.type->enumInfo.values.back().second)
                 : "0";
    case Kind::Vector2: return "Vector2(1.5, -2)";
    case Kind::Vector3: return "Vector3(1.5, -2, 3)";
    case Kind::Vector4: return "Vector4(1.5, -2, 3, 4)";
    case Kind::Color: return "Color(0.5, 0.25, 1, 0.75)";
    case Kind::Rect: return "Rect(1, 2, 30, 40)";
    case Kind::Quaternion: return "Quaternion(0, 0.6, 0, 0.8)";
    case Kind::String: return "'di\\0rect'";
    default: return "3";
  }
}

bool HasLanes(reflect::Kind k) {
  using reflect::Kind;
  return k == Kind::Bool || k == Kind::Int || k == Kind::Int64 || k == Kind::Float ||
         k == Kind::Double || k == Kind::Enum || k == Kind::Object || k == Kind::String ||
         reflect::ValueTypeOf(k);
}

// An object a member gives must be the one proxy of that object, whether the proxy cache
// still holds it (the same twice in a row) or let it go (a collection in between).
void AddObjectChecks(const std::string& read, std::vector<std::string>& exprs) {
  exprs.push_back("local a = " + read + " return rawequal(a, " + read + "), a");
  exprs.push_back("collectgarbage() local a = " + read + " collectgarbage() return " + read +
                  " == a, a");
}

struct Case {
  std::string member;  // "Transform:GetSiblingIndex"
  std::string expr;
  std::string self;  // Lua expression making the instance ("nil" for statics)
  const reflect::TypeInfo* type;
  std::string args = "{}";  // Lua expression making the table O of object arguments
};

// An expression making a script-visible instance of t (or of a class derived from it), empty
// when there is none to make; `destroyed`: of an engine object destroyed at once.
std::string MakeInstance(const reflect::TypeInfo& t, bool destroyed) {
  for (const reflect::TypeInfo* d : reflect::Registry::Instance().Types()) {
    if (!d->registered || !d->scriptVisible || !d->IsA(t)) continue;
    std::string q = d->QualifiedName();
    if (d->kind == reflect::TypeKind::Component && d->newComponent) {
      std::string make = "GameObject.New('direct'):AddComponent('" + q + "')";
      if (!destroyed) return make;
      return "(function() local c = " + make +
             " Object.DestroyImmediate(c.gameObject) return c end)()";
    }
    if (q == "GameObject")
      return destroyed ? "(function() local g = GameObject.New('gone') "
                         "Object.DestroyImmediate(g) return g end)()"
                       : "GameObject.New('direct')";
    if (destroyed) continue;
    for (const reflect::MethodInfo& c : d->constructors)
      if (c.requiredParams == 0) return q + ".New()";
  }
  return {};
}

// The objects one call passes, O[1], O[2]...: each made once for the case, live, destroyed,
// of a class the parameter does not take, or nil.
class ObjectArgs {
 public:
  std::string Arg(const reflect::TypeRef& t) {
    if (t.kind != reflect::Kind::Object) return ::Arg(t);
    live_.push_back(t.type ? MakeInstance(*t.type, false) : "");
    gone_.push_back(t.type ? MakeInstance(*t.type, true) : "");
    // A component where a GameObject is expected and a game object anywhere else.
    other_.push_back(t.type && t.type->name == "GameObject" ? "GameObject.New('other').transform"
                                                            : "GameObject.New('other')");
    return "O[" + std::to_string(live_.size()) + "]";
  }
  bool Any() const { return !live_.empty(); }
  // Whether every parameter has an object to pass (none destroyed is needed).
  bool Complete() const {
    for (const std::string& l : live_)
      if (l.empty()) return false;
    return true;
  }
  std::string Live() const { return Table(live_); }
  std::string Destroyed() const { return Table(gone_); }
  std::string OtherClass() const { return Table(other_); }
  // Userdata that is no engine object's proxy: a bare one and a file.
  std::string NotProxies() const {
    std::vector<std::string> items(live_.size(), "newproxy(true)");
    items[0] = "io.stdout";
    return Table(items);
  }
  std::string Nil() const { return "{}"; }

 private:
  static std::string Table(const std::vector<std::string>& items) {
    std::string out = "{";
    for (const std::string& i : items) out += (i.empty() ? "nil" : i) + ",";
    return out + "}";
  }
  std::vector<std::string> live_, gone_, other_;
};

std::vector<Case> DirectCases(std::set<std::string>& members, int& unreachable) {
  std::vector<Case> cases;
  for (const reflect::TypeInfo* t : reflect::Registry::Instance().Types()) {
    if (!t->registered || !t->scriptVisible || t->kind == reflect::TypeKind::Enum) continue;
    const std::string q = t->QualifiedName();
    const std::string live = MakeInstance(*t, false), gone = MakeInstance(*t, true);
    auto add = [&](const std::string& member, bool instance, const std::string& expr,
                   const std::string& args = "{}") {
      if (instance && live.empty()) {
        ++unreachable;
        return;
      }
      members.insert(member);
      cases.push_back({member, expr, instance ? live : "nil", t, args});
      if (instance && !gone.empty()) cases.push_back({member, expr, gone, t, args});
    };
    for (const reflect::MethodInfo& m : t->methods) {
      if (!(m.flags & reflect::kScript) || !m.fast || (m.flags & reflect::kReachesScripts))
        continue;
      int same = 0;
      for (const reflect::MethodInfo& o : t->methods) same += o.name == m.name;
      if (same != 1) continue;  // overloads take the general path
      std::string call = m.isStatic ? q + "." + m.name + "(" : "S:" + m.name + "(";
      std::string args, wrong;
      ObjectArgs objects;
      for (size_t i = 0; i < m.params.size(); ++i) {
        const std::string arg = objects.Arg(m.params[i]);
        args += (i ? ", " : "") + arg;
        wrong += i ? ", " : "";
        wrong +=
            i == 0 ? std::string(m.params[0].kind == reflect::Kind::String ? "{}" : "'x'") : arg;
      }
      std::string member = q + (m.isStatic ? "." : ":") + m.name;
      if (!objects.Complete()) {
        ++unreachable;
        continue;
      }
      add(member, !m.isStatic, "return " + call + args + ")", objects.Live());
      // Objects that must not go in as they are: destroyed, of another class, nil, and a
      // number where text is expected (the general path turns it into text).
      if (objects.Any()) {
        add(member, !m.isStatic, "return " + call + args + ")", objects.Destroyed());
        add(member, !m.isStatic, "return " + call + args + ")", objects.OtherClass());
        add(member, !m.isStatic, "return " + call + args + ")", objects.NotProxies());
        add(member, !m.isStatic, "return " + call + args + ")", objects.Nil());
      }
      if (args.find("'di") != std::string::npos) {
        std::string numbers = args;
        for (size_t at; (at = numbers.find("'di\\0rect'")) != std::string::npos;)
          numbers.replace(at, 10, "42");
        add(member, !m.isStatic, "return " + call + numbers + ")", objects.Live());
      }
      if (m.result.kind == reflect::Kind::Object) {
        std::vector<std::string> exprs;
        AddObjectChecks(call + args + ")", exprs);
        for (const std::string& e : exprs) add(member, !m.isStatic, e);
      }
      if (!m.params.empty()) {
        add(member, !m.isStatic, "return " + call + wrong + ")", objects.Live());
        add(member, !m.isStatic, "return " + call + ")");
        add(member, !m.isStatic, "return " + call + args + ", 1)", objects.Live());
      }
    }
    for (const reflect::FieldInfo& f : t->fields) {
      if (!(f.flags & reflect::kScript) || (f.flags & reflect::kReachesScripts) ||
          !HasLanes(f.type.kind) || !(f.fastGet || f.fastSet))
        continue;
      const bool instance = !f.IsStatic();
      std::string at = instance ? "S." + f.name : q + "." + f.name;
      std::string member = q + "." + f.name;
      add(member, instance, "return " + at);
      if (f.flags & reflect::kSetterReachesScripts) continue;  // written through the general path
      if (f.type.kind == reflect::Kind::Object) {
        std::vector<std::string> exprs;
        AddObjectChecks(at, exprs);
        for (const std::string& e : exprs) add(member, instance, e);
        ObjectArgs objects;
        const std::string write = at + " = " + objects.Arg(f.type) + " return " + at;
        if (!objects.Complete()) continue;
        for (const std::string& o : {objects.Live(), objects.Destroyed(), objects.OtherClass(),
                                     objects.NotProxies(), objects.Nil()})
          add(member, instance, write, o);
        add(member, instance, at + " = 'x'");
        continue;
      }
      add(member, instance, at + " = " + Arg(f.type) + " return " + at);
      add(member, instance, at + " = " + (f.type.kind == reflect::Kind::String ? "{}" : "'x'"));
      if (f.type.kind == reflect::Kind::String) add(member, instance, at + " = 42 return " + at);
    }
  }
  return cases;
}

// The readable variables of t's instances and of t itself that state() reports.
void Variables(const reflect::TypeInfo& t, std::string& fields, std::string& statics) {
  std::set<std::string> seen;
  for (const reflect::TypeInfo* k = &t; k; k = k->base)
    for (const reflect::FieldInfo& f : k->fields) {
      if (!(f.flags & reflect::kScript) || !reflect::CanRead(f.scriptAccess)) continue;
      if (!seen.insert((f.IsStatic() ? "s:" : "i:") + f.name).second) continue;
      (f.IsStatic() ? statics : fields) += "'" + f.name + "',";
    }
}

// Members whose figures are clock readings, identities or random draws, different on each
// call by nature: only the shape of their outcomes (digits masked) is compared.
bool Varies(const std::string& member) {
  static const std::set<std::string> varying = {
      "LuaFramework.Util.GetTime",   "LuaFramework.Util.GetIntervelTime",
      "Object:GetInstanceID",        "Time.realtimeSinceStartup",
      "Time.unscaledTime",           "Time.time",
      "LuaFramework.Util.RandomInt", "LuaFramework.Util.RandomFloat"};
  return varying.count(member) > 0;
}

// Every number ("0", "1.5", "2.8e-05") becomes "#".
std::string MaskNumbers(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] < '0' || s[i] > '9') {
      out += s[i++];
      continue;
    }
    out += '#';
    while (i < s.size() && std::string_view("0123456789.e-+").find(s[i]) != std::string::npos) ++i;
  }
  return out;
}

std::string Outcome(LuaState& lua, const Case& c, bool compiled) {
  std::string fields, statics;
  Variables(*c.type, fields, statics);
  lua_State* L = lua.L();
  lua_getglobal(L, "OUTCOME");
  lua_pushstring(L, c.expr.c_str());
  lua_pushstring(L, c.self.c_str());
  lua_pushstring(L, c.type->QualifiedName().c_str());
  luaL_loadstring(L, ("return {" + fields + "}, {" + statics + "}").c_str());
  lua_call(L, 0, 2);
  lua_pushboolean(L, compiled);
  lua_pushstring(L, c.args.c_str());
  std::string text;
  if (lua_pcall(L, 7, 1, 0) != 0) text = "harness: ";
  text += lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return Varies(c.member) ? MaskNumbers(text) : text;
}

// The cases write every writable static variable scripts reach (the shell's settings among
// them), and Util.CallAndroidMarket hands its address to the desktop's opener: the fixture
// puts the variables back as they were and keeps the opener to itself, so the tests that
// run after these in one process find the process as it was.
class DirectCallTest : public gstest::EngineTest {
 protected:
  struct Kept {
    const reflect::FieldInfo* field;
    reflect::Value value;
  };
  void SetUp() override {
    EngineTest::SetUp();
    opener_ = std::exchange(engine::Application::UrlOpener(), [](const std::string&) {});
    for (const reflect::TypeInfo* t : reflect::Registry::Instance().Types())
      for (const reflect::FieldInfo& f : t->fields)
        if (f.IsStatic() && f.get && f.set && f.type.kind != reflect::Kind::Object &&
            HasLanes(f.type.kind))
          kept_.push_back({&f, f.get(nullptr)});
  }
  void TearDown() override {
    for (const Kept& k : kept_) k.field->set(nullptr, k.value);
    engine::Application::UrlOpener() = std::move(opener_);
    EngineTest::TearDown();
  }
  std::vector<Kept> kept_;
  std::function<void(const std::string&)> opener_;
};

TEST_F(DirectCallTest, EveryDirectMemberGivesWhatTheGeneralPathGives) {
  engine::Log::SetConsole(false);
  LuaState direct, general(LuaState::Calls::GeneralOnly);
  for (LuaState* lua : {&direct, &general}) ASSERT_FALSE(lua->Run(kHarness, "=harness"));
  std::set<std::string> members;
  int unreachable = 0;
  std::vector<Case> cases = DirectCases(members, unreachable);
  for (const char* m :
       {"Time.frameCount", "Transform:GetSiblingIndex", "RectTransform.anchoredPosition",
        "Transform.childCount", "Transform:GetChild", "Component.gameObject",
        "GameObject.transform", "Object.name"})
    EXPECT_EQ(members.count(m), 1u) << m;
  EXPECT_GT(members.size(), 100u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member + ": " + c.expr + " on " + c.self);
    for (bool compiled : {true, false}) {
      std::string fast = Outcome(direct, c, compiled);
      EXPECT_EQ(fast, Outcome(general, c, compiled));
      EXPECT_EQ(fast.find("harness"), std::string::npos) << fast;
    }
  }
  RecordProperty("members", int(members.size()));
  RecordProperty("unreachable", unreachable);
}

// Text read through the direct call keeps every byte, however long, and a long text read
// before does not change a short one read after; an object's proxy stays the one proxy of
// it through destruction. Both machines must describe the same outcome.
TEST_F(DirectCallTest, TextAndObjectResultsMatchTheGeneralPath) {
  engine::Log::SetConsole(false);
  const char* script = R"LUA(
    local long = "a\0b" .. string.rep("x", 70000)
    local go = GameObject.New(long)
    local child = GameObject.New("child")
    child.transform:SetParent(go.transform, false)
    local out = {}
    for i = 1, 60 do
      local n = go.name
      if i == 1 or i == 60 then out[#out + 1] = tostring(#n) .. tostring(n == long) end
    end
    go.name = "short\0name"
    for i = 1, 60 do
      local n = go.name
      if i == 60 then out[#out + 1] = #n .. (n == "short\0name" and "same" or "other") end
    end
    local t = go.transform
    for i = 1, 60 do
      local c = t:GetChild(0)
      if i == 60 then out[#out + 1] = tostring(rawequal(c, child.transform)) .. tostring(c) end
    end
    Object.DestroyImmediate(child)
    out[#out + 1] = tostring(pcall(function() return t:GetChild(0) end))
    out[#out + 1] = tostring(select(2, pcall(function() return child.transform end)))
    Object.DestroyImmediate(go)
    return table.concat(out, " ")
  )LUA";
  std::string outcome[2];
  int i = 0;
  for (LuaState::Calls calls : {LuaState::Calls::Fast, LuaState::Calls::GeneralOnly}) {
    LuaState lua(calls);
    lua_State* L = lua.L();
    ASSERT_EQ(luaL_loadstring(L, script), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    outcome[i++] = lua_tostring(L, -1);
  }
  EXPECT_EQ(outcome[0], outcome[1]);
  EXPECT_EQ(outcome[0].substr(0, 30), "70003true 70003true 10same tru") << outcome[0];
}

// Restart makes a new machine: objects and text go in through the new machine's wrappers,
// which know only its own proxies; what the machine before made is gone with it.
TEST_F(DirectCallTest, ObjectAndTextArgumentsWorkInTheMachineARestartMakes) {
  engine::Log::SetConsole(false);
  const char* script = R"LUA(
    local root = GameObject.New("restart root").transform
    local child = GameObject.New("restart child"):AddComponent("RectTransform")
    child:SetParent(root, false)
    local found, rect = 0, 0
    for i = 1, 60 do
      if root:Find("restart child") == child then found = found + 1 end
      rect = rect + LuaFramework.Util.CalculateRelativeRect(root, child).width
    end
    local ok = pcall(LuaFramework.Util.CalculateRelativeRect, root, io.stdout)
    Object.DestroyImmediate(root.gameObject)
    return found .. " " .. rect .. " " .. tostring(ok)
  )LUA";
  std::vector<std::string> outcomes;
  for (int machine = 0; machine < 2; ++machine) {
    LuaState lua;
    lua_State* L = lua.L();
    ASSERT_EQ(luaL_loadstring(L, script), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    outcomes.push_back(lua_tostring(L, -1));
  }
  EXPECT_EQ(outcomes[0], "60 6000 false");
  EXPECT_EQ(outcomes[1], outcomes[0]);
}

}  // namespace
