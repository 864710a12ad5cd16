// The whole script surface of the shell, walked as a game script reaches it: every class at
// its module, every function static or instance as listed, every variable with its access,
// every enumeration value; wrong arguments raise an error naming the member and its
// signature; and no shell class or member is visible beyond the list below.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/reflect/TypeInfo.h"

namespace {

// One row per class. Functions: ".Name" static, ":Name" instance, "new" the constructor.
// Variables: ".name=r" static, "name=rw" instance, with r, w or rw. Enumerations list
// "name=value". `make` is a script expression giving an instance, for rows whose instance
// members need one. Members named in `pending` belong to work not merged here: they are
// checked only when present (`reason` says whose they are); "*" marks the whole row.
struct Row {
  // The same text serves three lookups: the Lua side walks it from _G one dotted part at a time,
  // the registry is asked for it by qualified name, and the error texts of the class's functions
  // must contain it. "LuaFramework.Util" therefore means the table Util inside the table
  // LuaFramework.
  const char* cls;  // as scripts write it: "LuaFramework.Util", "IRawImage.RawSize"
  // Tokens are separated by whitespace and the first character decides the kind, so a name written
  // without "." or ":" would be taken for an instance function and lose its first letter. The one
  // exception is "new", which is looked up in Lua as "New".
  const char* functions;
  // Each token needs its "=", since the text before it is the name and the text after it the
  // access or value. Write access as "rw", not "wr": the check builds its answer with r first and
  // compares the two as plain text.
  const char* variables;
  // Evaluated as the right side of an assignment to SURFACE_OBJ. When it is empty the object is
  // nil: instance functions are then checked only for refusing a wrong self, and instance
  // variables pass without being looked at. Give an expression wherever instance variables are
  // listed.
  const char* make = "";
  // Tokens must be spelled as the walk reports them: functions with their "." or ":", variables
  // with a leading "." if static but without "=rw". Only absence is excused; a pending member that
  // is present and wrong still fails.
  const char* pending = "";
  // Goes in parentheses after the member's name in the log line for a pending member.
  const char* reason = "";
};

// Both tests read this table, so a new script-visible class or member needs an entry here, and one
// withdrawn from scripts must leave it. Adjacent literals are joined as they stand, so each piece
// but the last must end in a space. Without it ".AssetDir=r" and ".MD5FileNameKey=r" would fuse
// into one token, read as the variable AssetDir with the access "r.MD5FileNameKey=r".
const Row kSurface[] = {
    {"LuaFramework.AppConst", "",
     ".language=rw .VersionInfo=rw .ResVerName=rw .DebugMode=rw .StreamAssetsMode=rw "
     ".LuaConfigPath=r .AppName=r .LuaTempDir=r .AppPrefix=r .ExtName=r .AssetDir=r "
     ".MD5FileNameKey=r .RootUrl=rw .UserId=rw .SocketPort=rw .SocketAddress=rw .worldid=rw "
     ".BattleEditModel=rw .ResEncryption=rw .GameAssetPaths=r .platform=rw .clientType=rw "
     ".lanBase=r .FrameworkRoot=r"},
    {"LuaFramework.Language", "", "none=-1 cn=0 tcn=1 en=2 vn=3 jap=4"},
    {"LuaFramework.LoginType", "",
     "Editer=0 Tourist=1 Phone=2 Wechat=3 Facebook=4 Apple=5 Google=6"},
    {"LuaFramework.GameManager", ":Restart :DestroyUIStartUp", "luaBundleReady=rw",
     "GameObject.New('surface'):AddComponent('GameManager')"},
    {"LuaFramework.LuaHelper",
     ".GetGameManager .GetResManager .GetNetManager .GetSoundManager .OnCallLuaFunc "
     ".OnJsonCallFunc .GetGameObjectsByPressPosition",
     ""},
    {"LuaFramework.LuaBehaviour", ".AddBehaviour", "canvasGroup=r ParticleSystemEnable=w",
     "GameObject.New('surface'):AddComponent('LuaBehaviour')"},
    {"LuaObject", ".Bind .RemoveBind :CallLua", "luaclass=rw",
     "GameObject.New('surface'):AddComponent('LuaObject')"},
    {"ResourceManager",
     ":CreateGObjWithRes :CreateGameObject :LoadPrefab :LoadBundle :LoadRawImage :SetImage "
     ":SetSpriteRender :SetNetRawImage :SetRawImage :LoadConfig :UnloadAsset :AddBundleCount "
     ":Initialize :GetAB :GetABLoadProgress :LoadBytes :LoadScene",
     ".main=rw", "GameObject.New('surface'):AddComponent('ResourceManager')"},
    {"BundleObj", ".Add :SetABName", "abName=rw checkClone=rw",
     "GameObject.New('surface'):AddComponent('BundleObj')"},
    {"LuaFramework.ByteBuffer",
     "new :Close :WriteByte :WriteInt :WriteShort :WriteLong :WriteFloat :WriteDouble "
     ":WriteString :WriteBytes :WriteBuffer :ReadByte :ReadInt :ReadShort :ReadLong :ReadFloat "
     ":ReadDouble :ReadString :ReadBytes :ReadBuffer :ToBytes :Flush",
     "", "LuaFramework.ByteBuffer.New()"},
    {"LuaFramework.NetworkManager",
     ":Unload .CallMethod :SendConnect :SendMessage :Close :ManualDisconnect :LuaPOSTHttp "
     ":POSTHttp :LuaGetHttp :GetHttp",
     "", "GameObject.New('surface'):AddComponent('NetworkManager')"},
    {"VersionSpace.VersionConfig", "new :Compare .CompareVersion",
     "appName=rw versionChannel=rw version=rw buildInfo=rw openReporter=rw rootUrl=rw "
     "preloadLevel=rw resEncryption=rw languages=rw defaultLanguage=rw payWay=rw loginWay=rw "
     "bigChannel=rw verPub=rw verCdn=rw bundleCache=rw assetCache=rw clearMemory=rw "
     "bundleLog=rw versionUrl=rw tips=rw needUnpack=rw ignoreVersionCheck=rw "
     "googleAppBundle=rw VersionChannel=r VersionString=r AppChannel=r",
     "VersionSpace.VersionConfig.New()"},
    {"LuaFramework.Util",
     "new .GetTime .GetSizeStr .GetRootCanvas .Child .Peer .Clone .md5 .md5FileName .md5file "
     ".CreateDirectory .LuaMd5File .OpenFile .SaveFile .ClearChild .NonBreakingSpace "
     ".CopyTextToClipboard .GetClipboardData .ClearMemory .EncryptionOrDecryption "
     ".GetRelativePath .GetFileText .AppContentPath .Log .LogWarning .LogError .CallMethod "
     ".SetLineRenderPositions .SetLineRenderPosition .RandomInt .RandomFloat .GetByteLength "
     ".GetCharAt .SetObjectLayer .CopyLayer .SetEffectSpeed .SetParticleSystemSpeed "
     ".SetDontDestroyOnLoad .GetIntervelTime .ClearIntervelTime .Quit .QuitMiniProgram "
     ".CalWorldPositionToLocalRect .RectPositionToLocalRect .PlayParticleSystem "
     ".StopParticleSystem .SetParticleSystem .CallAndroidMarket .ShowModel .GetSetting "
     ".RequestSubscribeMessage .CleanAllFileCache .OnNeedPrivacyAuthorization "
     ".PrivacyAuthorizeResolve .GetPrivacySetting .OpenPrivacyContract .RequirePrivacyAuthorize "
     // Made visible beside the list: the rectangle helpers and the component check.
     ".CheckComponent .CalculateRelativeRect .UIIntersect",
     ".DataPath=r .DataPathNoVer=r .GetVersionConfigPath=r .NetAvailable=r .IsWifi=r"},
    {"LuaConfigReader", "new :GetData :Dispose", ""},
    {"LuaConfigWriter", "new :AddData :SaveToFile :Dispose", "", "LuaConfigWriter.New()"},
    {"AppSDK", ":CallSDK :SDKCallBack", ".sdk=rw sdkCallBack=rw .receivedSDKInitComplete=rw",
     "GameObject.New('surface'):AddComponent('AppSDK')"},
    {"AppUtil", "",
     ".deviceModel=r .processorType=r .screenWidth=r .screenHeight=r .deviceId=r "
     ".operatingSystem=r .wxScreenWidth=r .wxScreenHeight=r"},
    {"GameUtil",
     ".GetSpriteSize .SetPosition .AddPosition .GetSpritePixelSize .SetGameObjectActive "
     ".SetTransformAlpha",
     ""},
    {"SoundManager", ":Play :Stop :Pause :Resume :PlayLast :DisposeAll :DisposeAllSound",
     ".main=rw SingleMusicOnly=rw SoundVolume=rw MusicVolume=rw MusicMute=rw SoundMute=rw",
     "GameObject.New('surface'):AddComponent('SoundManager')"},
    {"EventListener",
     ".Get :AddOnClickEvent :SetOnClickEvent :RemoveOnClickEvent :AddOnClickParameterEvent "
     ":SetOnClickParameterEvent :RemoveOnClickParameterEvent :AddOnPressEvent :SetOnPressEvent "
     ":RemoveOnPressEvent :AddMouseEnterEvent :SetMouseEnterEvent :RemoveMouseEnterEvent "
     ":AddMouseExitEvent :SetMouseExitEvent :RemoveMouseExitEvent :AddOnDragEvent "
     ":SetOnDragEvent :RemoveOnDragEvent :AddOnDragBeginEvent :SetOnDragBeginEvent "
     ":RemoveOnDragBeginEvent :AddOnDragEndEvent :SetOnDragEndEvent :RemoveOnDragEndEvent "
     ":AddKeepPress :SetKeepPress :RemoveKeepPress :AddToggleEvent :SetToggleEvent "
     ":AddSliderEvent :SetSliderEvent :AddInputEvent :SetInputEvent :OnPointerClick "
     ":OnPointerDown :OnPointerUp :AddOnEnableEvent :SetOnEnableEvent :RemoveOnEnableEvent",
     "allowScale=rw", "GameObject.New('surface'):AddComponent('EventListener')"},
    {"PointClick2DHelper", ".Get .Physics2DRaycast",
     "onClickEvent=rw onClickDownEvent=rw ThisCamera=r",
     "GameObject.New('surface'):AddComponent('PointClick2DHelper')"},
    {"NoClickSound", "", "soundId=rw", "GameObject.New('surface'):AddComponent('NoClickSound')"},
    {"ScrollListHelper",
     ".Get :Init :IsCreated :ItemInsideView :UpdateCount :Clear :Refresh :MoveTo", "rectOffset=rw",
     "GameObject.New('surface'):AddComponent('ScrollListHelper')"},
    // The key chooser's callback type: made from a function, called with an index.
    {"ScrollListHelper.GetItemPrefabKey", "new :Invoke", ""},
    {"LoopScrollHelper", ".Get :Init :UpdateCount :Refresh :ResetPosition :Clear",
     "m_Padding=rw m_CellSize=rw m_Space=rw m_CacheCount=rw",
     "GameObject.New('surface'):AddComponent('LoopScrollHelper')"},
    {"ItemListHelper", ".Get :StartCreate :StartCreateByIndex :Refresh :Clear",
     "maxCreateCountOnStart=rw maxRefreshCountOnFrame=rw justCreateInsideViewOnStart=rw "
     "DataCount=w",
     "GameObject.New('surface'):AddComponent('ItemListHelper')"},
    {"UIDepth", "", "isOffset=rw order=rw isUI=rw Order=w",
     "GameObject.New('surface'):AddComponent('UIDepth')"},
    {"IStatus", ":AddItem :SetGrayImage",
     "contents=rw .setText=rw onStatusChanged=rw status=rw Uitype=rw Sprites=rw Length=r",
     "GameObject.New('surface'):AddComponent('IStatus')"},
    {"IText", "", ".setText=rw textKey=rw text=rw",
     "GameObject.New('surface'):AddComponent('IText')"},
    {"ILabel", "", "Type=r String=r Value=r", "GameObject.New('surface'):AddComponent('ILabel')"},
    {"IValue", "", "Number=r String=r", "GameObject.New('surface'):AddComponent('IValue')"},
    {"IImage", "", "textPath=rw", "GameObject.New('surface'):AddComponent('IImage')"},
    {"IRawImage", "", "textPath=rw isNativeSize=rw rawSize=rw",
     "GameObject.New('surface'):AddComponent('IRawImage')"},
    {"IRawImage.RawSize", "new", "lang=rw rect=rw", "IRawImage.RawSize.New()"},
    {"CountText", ".Get :Clear :ShowAll", "minCountShowAll=rw interval=rw endCall=rw Content=w",
     "GameObject.New('surface'):AddComponent('CountText')"},
    {"EmojiText.EmojiText", ".ClearStaticCache .GetText :CreateEmoji :CreateText",
     ".onClickEvent=rw .spriteLoad=rw text=w",
     "GameObject.New('surface'):AddComponent('EmojiText')"},
    {"UtilTween",
     ".DOUIAlpha .DOTextAlpha .DOImageAlpha .DOMove .DOScale .DOBackAway .DOBackIn "
     ".DoRawImageAlpha .DoGraphicAlpha .DoSprite2DAlpha .DoLoopTextFontSize "
     ".DoRectTransformSize .DOLocalMove .DOLocalRotate .DOJump .DOJumpBounce "
     ".DOJumpBounceLocal .DOLuaPathStringEaseMove .DOLuaPathMove .DOPathMove",
     ""},
    {"SpineAnimation",
     ".Get :SetDefaultAnim :SetAnimation :SetEmptyAnimation :ChangeSkin :ClearState "
     ":ClearTrack :SetAlpha :DOAlpha",
     "SkelAnim=r maskInteraction=rw", "GameObject.New('surface'):AddComponent('SpineAnimation')"},
    {"SpineUtil", ".SetAnimation .SetEmptyAnimation .ClearState .ClearTrack", ""},
    {"AnimationEventCall", ".Get :StopAnim", "eventCall=rw",
     "GameObject.New('surface'):AddComponent('AnimationEventCall')"},
    // The managers' bases sit in the module of their namespace, as the managers do.
    {"LuaFramework.Base", "", ""},
    {"LuaFramework.Manager", "", ""},
};

// Shell classes visible beside the list, each for a reason of its own.
// The types of listed members: scripts name their values, or make one to pass.
const std::map<std::string, const char*> kKeptClasses = {
    {"UIType", "the type of IStatus.Uitype, which scripts set by name"},
    {"LabelType", "the type of ILabel.Type, which scripts compare by name"},
    {"EmojiText.TagData", "the argument of EmojiText:CreateEmoji and CreateText"},
    {"EmojiText.TagType", "the type of TagData.Type"},
};
// Shell members visible beside the list: "Class.member" and why.
const std::map<std::string, const char*> kKeptMembers = {
    {"LuaFramework.ByteBuffer.Deliver",
     "the entry the game connection hands each message to (by name, from C++); the class's "
     "script side wraps it"},
    {"ResourceManager.PrintInfo",
     "the one diagnostic a script has for the bundles in use and their counts; the player's "
     "--exec checks print it"},
};

// Splits on runs of whitespace, so the trailing spaces that keep joined literals apart yield no
// empty words. An empty string gives an empty list, which is how a row with no functions or no
// variables skips that walk.
std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Every visible member checked through Lua, as the checks below return it: one line per
// problem, none when the row holds.
const char* kChecks = R"LUA(
function SURFACE_GET() return SURFACE_RESULT end
local co = coroutine.create(function() end)
local junk = {}
for i = 1, 17 do junk[i] = co end

local function resolve(path)
  local t = _G
  for part in path:gmatch("[^.]+") do
    if type(t) ~= "table" then return nil end
    t = rawget(t, part)
  end
  return t
end

local function err(f, ...)
  local ok, e = pcall(f, ...)
  if ok then return nil end
  return tostring(e)
end

-- kind: "s" static, "i" instance, "c" constructor. Returns "" when present and right, "absent"
-- when missing, else what is wrong.
function SURFACE_FUNCTION(cls, qname, name, kind, obj)
  local t = resolve(cls)
  if type(t) ~= "table" then return "absent" end
  local key = kind == "c" and "New" or name
  local f = rawget(t, key)
  if type(f) ~= "function" then return "absent" end
  local display = qname .. ((kind == "i") and ":" or ".") .. key
  local e = err(f, unpack(junk))
  if kind == "i" then
    if not e or not e:find("self must be a " .. qname, 1, true) then
      return "is not an instance function (" .. tostring(e) .. ")"
    end
    if obj == nil then return "" end
    e = err(f, obj, unpack(junk))
  end
  if not e then return "took 17 wrong arguments without an error" end
  if not e:find(display, 1, true) then return "error does not name " .. display .. ": " .. e end
  if not e:find("bad arguments", 1, true) or not e:find("expected " .. key .. "(", 1, true) then
    return "error does not give the expected signature: " .. e
  end
  return ""
end

-- Writing a value no variable accepts tells a writable one ("... expected") from a read-only
-- one without changing it.
function SURFACE_VARIABLE(cls, name, static, access, obj)
  local t = resolve(cls)
  if type(t) ~= "table" then return "absent" end
  local holder = static and t or obj
  if holder == nil then return "" end
  local old
  local readErr = err(function() old = holder[name] end)
  local writeErr = err(function() holder[name] = co end)
  if not writeErr then
    holder[name] = old  -- a variable of any kind took it: put the value back
  end
  if writeErr and writeErr:find("no such", 1, true) then return "absent" end
  -- A getter that raises (a derived text of an empty record) was reached all the same.
  local readable = readErr == nil or not readErr:find("is write-only", 1, true)
  local writable = writeErr == nil or not writeErr:find("is read-only", 1, true)
  local got = (readable and "r" or "") .. (writable and "w" or "")
  if got ~= access then return "access is " .. got .. ", expected " .. access end
  if not static and rawget(t, name) ~= nil then return "is reachable through the class table" end
  if not static then
    local e = err(function() t[name] = co end)
    if not e or not e:find("no such static variable", 1, true) then
      return "is also a static variable"
    end
  end
  return ""
end

function SURFACE_ENUM(cls, name, value)
  local t = resolve(cls)
  if type(t) ~= "table" then return "absent" end
  if t[name] == nil then return "absent" end
  if t[name] ~= value then return "is " .. tostring(t[name]) .. ", expected " .. value end
  if not err(function() t[name] = value + 1 end) then return "is writable" end
  return ""
end

-- The class is at its module and nowhere else at the top level.
function SURFACE_PLACE(cls)
  local t = resolve(cls)
  if type(t) ~= "table" then return "absent" end
  local short = cls:match("([^.]+)$")
  if cls:find(".", 1, true) and rawget(_G, short) == t then return "is also at the top level" end
  return ""
end
)LUA";

// Holds a Lua state with the check functions loaded, and the bridge that runs one of them and
// brings its answer back to C++. The checks report problems as text instead of raising them, so
// one bad member doesn't end the walk over the others.
class ScriptSurfaceTest : public gstest::EngineTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a state in which
  // the SURFACE_ functions are undefined.
  void SetUp() override {
    EngineTest::SetUp();
    // The chunk leaves its SURFACE_ functions as globals, which later chunks can call by name. Its
    // helpers and the table of 17 coroutines are locals of the chunk, reachable only through those
    // functions.
    auto err = lua.Run(kChecks, "=surface");
    ASSERT_FALSE(err) << *err;
  }
  // Runs one call of the checks above and gives back the text it returned.
  std::string Check(const std::string& call) {
    engine::reflect::Value out;
    // The answer is parked in a global and fetched by SURFACE_GET, which returns it into a
    // reflected value. For an enumeration value the chunk reads SURFACE_RESULT =
    // SURFACE_ENUM('LuaFramework.Language', 'cn', 0).
    auto err = lua.Run("SURFACE_RESULT = " + call, "=surface");
    // Must return before the fetch: when the call raises, the assignment never happens and
    // SURFACE_RESULT still holds the answer of the previous check. The text given back is neither
    // empty nor "absent", so it counts as a failure even for a pending member.
    if (err) return "the check failed: " + *err;
    lua.CallFunction("SURFACE_GET", {}, &out);
    // The pointer is null when the value holds no string, and that case is also turned into a
    // problem text, so a check that returns nothing can't pass for a success.
    const std::string* s = out.As<std::string>();
    return s ? *s : "the check returned nothing";
  }
  // Makes a Lua string literal without escaping anything, so it suits only text free of quotes,
  // backslashes and line breaks, as the names and access words in the table are.
  static std::string Q(const std::string& s) { return "'" + s + "'"; }
  // gtest builds a new fixture for each test, so globals such as SURFACE_OBJ and SURFACE_RESULT
  // don't carry over from one test to another.
  engine::lua::LuaState lua;
};

// Goes row by row: first the class's place, then its instance, then either its enumeration values
// or its functions and variables. Problems with members are non-fatal, so one run lists them all;
// a failure to make or drop an instance ends the test.
TEST_F(ScriptSurfaceTest, EveryListedClassAndMemberIsVisibleAsListed) {
  std::vector<std::string> pendingAbsent;
  for (const Row& row : kSurface) {
    // Names the row in failures that don't do so themselves, such as the assertion that the
    // instance could be made.
    SCOPED_TRACE(row.cls);
    // Built by a lambda called on the spot so that the set can be const. It is empty for a row
    // with nothing pending.
    const std::set<std::string> pendingNames = [&] {
      std::set<std::string> s;
      for (const std::string& w : Words(row.pending)) s.insert(w);
      return s;
    }();
    auto isPending = [&](const std::string& token) {
      return pendingNames.count("*") || pendingNames.count(token);
    };
    // Sorts the answer of a check three ways: empty text is a pass, "absent" for a pending token
    // is noted for the log, and anything else is a failure. The word "absent" must match what the
    // Lua checks return exactly.
    auto report = [&](const std::string& token, const std::string& problem) {
      if (problem.empty()) return;
      if (problem == "absent" && isPending(token)) {
        pendingAbsent.push_back(std::string(row.cls) + " " + token + " (" + row.reason + ")");
        return;
      }
      ADD_FAILURE() << row.cls << " " << token << ": " << problem;
    };
    const std::string qname = row.cls;
    // For a dotted name this also looks up the last part among the globals: LuaFramework.Util
    // fails if the global Util is the same table. A different global of that name is accepted, and
    // a name without a dot is only checked for being there.
    const std::string placed = Check("SURFACE_PLACE(" + Q(qname) + ")");
    // Reported under "*", so only a row whose pending text contains "*" may lack its class; naming
    // single members there doesn't excuse it.
    report("*", placed);
    // Without the class table each member would come back as "absent" too, burying the one real
    // problem. Any other placement problem lets the walk go on to the members.
    if (placed == "absent") continue;

    // The instance, when the row needs one.
    ASSERT_FALSE(
        lua.Run(std::string("SURFACE_OBJ = ") + (*row.make ? row.make : "nil"), "=surface"));

    // An enumeration row lists values.
    const engine::reflect::TypeInfo* type = engine::reflect::Registry::Instance().Find(qname);
    // The registry, not the row, decides whether the entries are enumeration values. A class name
    // the registry doesn't find gives a null type and is walked as an ordinary class.
    if (type && type->kind == engine::reflect::TypeKind::Enum) {
      for (const std::string& w : Words(row.variables)) {
        const size_t eq = w.find('=');
        // The value is put into the call unquoted, so Lua reads it as a number: "none=-1" splits
        // at index 4 into 'none' and -1. The check also tries to assign value + 1 and demands an
        // error, so a value that scripts could overwrite fails.
        report(w.substr(0, eq), Check("SURFACE_ENUM(" + Q(qname) + ", " + Q(w.substr(0, eq)) +
                                      ", " + w.substr(eq + 1) + ")"));
      }
      continue;
    }
    for (const std::string& w : Words(row.functions)) {
      // "new" has to be tested first, because by its first character it would pass for an instance
      // function.
      const char kind = w == "new" ? 'c' : w[0] == '.' ? 's' : 'i';
      const std::string name = kind == 'c' ? "New" : w.substr(1);
      // The function is called with 17 coroutines and must refuse them with an error that holds
      // "bad arguments", its full name ("Class.Name" or "Class:Name") and "expected Name(". An
      // instance function is called first with a coroutine as self, which must be refused by class
      // name, and then with the real object if there is one. The check thus relies on refusal: a
      // function that accepted the junk would really run, which matters for entries such as .Quit.
      report(w, Check("SURFACE_FUNCTION(" + Q(qname) + ", " + Q(qname) + ", " + Q(name) + ", '" +
                      kind + "', SURFACE_OBJ)"));
    }
    for (const std::string& w : Words(row.variables)) {
      const bool isStatic = w[0] == '.';
      const size_t eq = w.find('=');
      // The count passed to substr shrinks by one for a static variable because the dot is
      // skipped. For ".language=rw" the "=" is at 9, so 8 characters from index 1 give "language";
      // for "abName=rw" it is at 6, so 6 characters from index 0 give "abName".
      const std::string name = w.substr(isStatic ? 1 : 0, eq - (isStatic ? 1 : 0));
      // Access is found by trying: the variable is read, then a coroutine is assigned to it. "is
      // write-only" and "is read-only" in the errors take away r and w; any other error but "no
      // such" counts as reached. If the coroutine is accepted, the old value is put back. An
      // instance variable must also not be reachable through the class table.
      report(w.substr(0, eq),
             Check("SURFACE_VARIABLE(" + Q(qname) + ", " + Q(name) + ", " +
                   (isStatic ? "true" : "false") + ", " + Q(w.substr(eq + 1)) + ", SURFACE_OBJ)"));
    }
    // Drops the script's last global reference to the row's instance. Enumeration rows leave the
    // loop body earlier and skip this, but the next class found assigns SURFACE_OBJ anew before
    // using it.
    ASSERT_FALSE(lua.Run("SURFACE_OBJ = nil", "=surface"));
  }
  // What is still to come, for the reader of the log.
  for (const std::string& p : pendingAbsent) std::cout << "pending: " << p << "\n";
}

// The reverse walk: what the registry shows scripts of the shell's own classes is all in the
// list. Engine types are the engine's business.
TEST_F(ScriptSurfaceTest, NoShellClassOrMemberIsVisibleBeyondTheList) {
  // Holds bare names, without kind or access, because only visibility matters in this direction;
  // the forward test covers the rest. Indexing the map creates an entry even for a row without
  // members, so LuaFramework.Base counts as listed, with no member allowed.
  std::map<std::string, std::set<std::string>> listed;
  for (const Row& row : kSurface) {
    std::set<std::string>& names = listed[row.cls];
    // The constructor is stored as "New", the name under which the walk below asks for it.
    for (const std::string& w : Words(row.functions))
      names.insert(w == "new" ? "New" : w.substr(1));
    // Enumeration values come through here as well: "none=-1" adds "none", which is later compared
    // with the names in the type's enumInfo.
    for (const std::string& w : Words(row.variables)) {
      const size_t eq = w.find('=');
      names.insert(w.substr(w[0] == '.' ? 1 : 0, eq - (w[0] == '.' ? 1 : 0)));
    }
  }
  for (const engine::reflect::TypeInfo* t : engine::reflect::Registry::Instance().Types()) {
    // Both flags are needed: a type that is known but not registered, or registered but hidden
    // from scripts, needs no row.
    if (!t->registered || !t->scriptVisible) continue;
    // Looks for the directory anywhere in the recorded path, so what comes before it doesn't
    // matter. The slashes must be forward ones for a type to be counted as the shell's.
    if (t->registeredIn.find("src/shell/") == std::string::npos) continue;
    const std::string q = t->QualifiedName();
    auto row = listed.find(q);
    if (row == listed.end()) {
      // A class in kKeptClasses is accepted as a whole: the loop moves on without comparing its
      // members, so adding one to it needs no entry here.
      EXPECT_TRUE(kKeptClasses.count(q)) << q << " is visible to scripts but not listed";
      continue;
    }
    // A member passes if its row lists it or if kKeptMembers has it under the full key, such as
    // "ResourceManager.PrintInfo". Failures are non-fatal, so one run shows all the unlisted
    // members.
    auto check = [&](const std::string& member) {
      if (row->second.count(member) || kKeptMembers.count(q + "." + member)) return;
      ADD_FAILURE() << q << "." << member << " is visible to scripts but not listed";
    };
    // Enumeration values are compared without any flag test, so a value added to a visible shell
    // enumeration must be added to its row as well.
    if (t->kind == engine::reflect::TypeKind::Enum) {
      for (const auto& [name, v] : t->enumInfo.values) check(name);
      continue;
    }
    // Only fields and methods carrying the kScript flag are compared; those registered without it
    // may stay out of the table.
    for (const auto& f : t->fields)
      if (f.flags & engine::reflect::kScript) check(f.name);
    for (const auto& m : t->methods)
      if (m.flags & engine::reflect::kScript) check(m.name);
    // Constructors are not filtered by flag: a visible class with even one needs "new" in its row,
    // and several count as the single name "New".
    if (!t->constructors.empty()) check("New");
  }
}

}  // namespace
