/*
 * Boots the shell from small scene files and checks what stands afterwards: the managers on their
 * host, the registry that hands them out, the language fallbacks and a restart into a new system.
 * The fixture writes one scene with a Main component and one with a Restart, so loading a scene by
 * name and stepping frames runs the real sequence. The managers appear only once 0.1 s has passed,
 * so a test steps at least seven frames before it asks for them. The registry and the AppConst
 * values are shared by the whole process, so the fixture resets what the boot changes. The dump of
 * the script interface is checked at the end and needs no boot.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Scene.h"
#include "engine/object/Transform.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/reflect/ApiDump.h"
#include "engine/runtime/Clipboard.h"
#include "shell/boot/GameManager.h"
#include "shell/boot/Main.h"
#include "shell/core/Facade.h"
#include "shell/network/NetworkManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaManager.h"
#include "shell/settings/AppConst.h"
#include "shell/sound/SoundManager.h"

using namespace engine;
using namespace LuaFramework;

namespace {

class StartupTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Drops whatever registry an earlier test left. Instance() is used right after, so it has to
    // supply one on demand.
    AppFacade::SetInstance(nullptr);
    AppFacade::Instance()->Clear();
    std::filesystem::path res = app_.path() / "Resources";
    std::filesystem::create_directories(res);
    // The stream is a temporary that closes at the end of the statement, so the scene is fully on
    // disk before a test loads it.
    std::ofstream(res / "main.scene.json")
        << R"({"objects":[{"name":"GameManager","components":[{"type":"Main"}]}]})";
    std::ofstream(res / "Restart.scene.json")
        << R"({"objects":[{"name":"Restart","components":[{"type":"Restart"}]}]})";
    // Both must be set before a scene is loaded: the path is where "main" and "Restart" are found,
    // and Main reads the version as it starts.
    Application::SetDataPath(app_.str());
    Application::SetVersion("1.0.3");
  }
  void TearDown() override {
    // The engine goes first, while the registry its components were entered in still exists.
    EngineTest::TearDown();
    AppFacade::SetInstance(nullptr);
    // Main writes this on every boot and the restart test changes it by hand, so it is put back
    // for the tests that follow.
    AppConst::ResVerName = "v1";
  }
  // Being a member, it outlives TearDown, so the scene files are there for as long as the engine
  // may load them.
  gstest::TempDir app_;
};

TEST(ResVerName, IsTheMajorVersionWithAV) {
  struct Case {
    const char* version;
    const char* expected;
  } cases[] = {{"1.0.3", "v1"}, {"12.4.0", "v12"}, {"7", "v7"}, {"", "v"}};
  // The name is cut at the first dot, not after one digit: 12.4.0 gives v12. Without a dot the
  // whole text is taken.
  for (const Case& c : cases) EXPECT_EQ(Main::ResVerNameOf(c.version), c.expected) << c.version;
}

TEST_F(StartupTest, MainLogsAndAddsTheFiveManagersInOrderAfterATenthOfASecond) {
  Screen::SetSize(1080, 2340);
  // The log line ends with the lower and upper edge of this area: 80 and 80 + 2200 = 2280.
  Screen::SetSafeArea({0, 80, 1080, 2200});
  LogCapture cap;
  ASSERT_TRUE(SceneManager::LoadScene("main"));
  // Checked before any frame: Main sets the name during the load, and only the managers wait.
  EXPECT_EQ(AppConst::ResVerName, "v1");
  EXPECT_TRUE(cap.Has(LogLevel::Info, "version:1.0.3"));
  EXPECT_TRUE(cap.Has(LogLevel::Info,
                      "Screen:1080|2340|(x:0.00, y:80.00, width:1080.00, height:2200.00)|80|2280"));
  GameObject* host = GameObject::Find("GameManager");
  ASSERT_NE(host, nullptr);
  Frames(6);
  EXPECT_FALSE(cap.Has("[StartGame]"));
  // These two are there before the start, so the five managers take indices 2 to 6 below.
  EXPECT_EQ(host->components().size(), 2u);
  Frames(1);  // time reaches 0.1 s
  EXPECT_TRUE(cap.Has(LogLevel::Info, "[StartGame]"));
  const auto& comps = host->components();
  ASSERT_EQ(comps.size(), 7u);
  EXPECT_EQ(comps[2]->GetType().name, "SoundManager");
  EXPECT_EQ(comps[3]->GetType().name, "NetworkManager");
  EXPECT_EQ(comps[4]->GetType().name, "ResourceManager");
  EXPECT_EQ(comps[5]->GetType().name, "LuaManager");
  EXPECT_EQ(comps[6]->GetType().name, "GameManager");
  // The static handles must name the components just added, not ones from an earlier system.
  EXPECT_EQ(ResourceManager::main.Get(), comps[4].get());
  EXPECT_EQ(SoundManager::main.Get(), comps[2].get());
}

TEST_F(StartupTest, RegistryAddsOnceFallsBackToTheHostAndRemoves) {
  GameObject* host = GameObject::Create("GameManager");
  AppFacade* f = AppFacade::Instance();
  f->AddManager<GameManager>("GameManager");
  // The name is taken, so the second call must not put another component on the host.
  f->AddManager<GameManager>("GameManager");
  EXPECT_EQ(host->GetComponents(reflect::TypeOf<GameManager>()).size(), 1u);

  f->AddManager<NetworkManager>("NetworkManager");
  auto* net = f->GetManager<NetworkManager>("NetworkManager");
  ASSERT_NE(net, nullptr);
  EXPECT_THROW(f->GetManager<LuaManager>("GameManager"), std::logic_error)
      << "a name registered to another class";
  // Clear forgets the names but leaves the components where they are. A lookup then falls back to
  // searching the GameManager object by type, and gives null when that finds nothing.
  f->Clear();
  EXPECT_EQ(f->GetManager<NetworkManager>("NetworkManager"), net)
      << "found on the host after Clear";
  EXPECT_EQ(f->GetManager<LuaManager>("LuaManager"), nullptr);

  f->AddManager("Other", host->transform());  // an existing object under a free name
  // Were this to replace the first entry, the lookup as a Transform below would meet a GameObject
  // instead.
  f->AddManager("Other", host);               // taken: keeps the first
  EXPECT_EQ(f->GetManager<Transform>("Other"), host->transform());

  // Two components of the same type are about to share the host. The handle follows the older one,
  // so the test can tell which of them was removed.
  Handle<NetworkManager> h(net);
  f->AddManager<NetworkManager>("NetworkManager");  // Clear forgot the name: a second one is made
  EXPECT_EQ(host->GetComponents(reflect::TypeOf<NetworkManager>()).size(), 2u);
  f->RemoveManager("NetworkManager");
  // A destroy may wait for the end of the frame, so the components are counted after one.
  Frames(1);
  EXPECT_EQ(host->GetComponents(reflect::TypeOf<NetworkManager>()).size(), 1u);
  EXPECT_TRUE(h) << "only the registered one was destroyed";
}

TEST_F(StartupTest, BaseLooksManagersUpAgainAfterTheyAreDestroyed) {
  GameObject* host = GameObject::Create("GameManager");
  AppFacade* f = AppFacade::Instance();
  f->AddManager<ResourceManager>("ResourceManager");
  f->AddManager<GameManager>("GameManager");
  auto* gm = f->GetManager<GameManager>("GameManager");
  ResourceManager* first = gm->GetManager<ResourceManager>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(gm->GetManager<ResourceManager>(), first);
  EXPECT_EQ(gm->GetManager<LuaManager>(), nullptr);
  // gm has already looked this manager up, so an answer it remembered must not be returned once
  // the object is gone.
  Object::DestroyImmediate(first);
  // Added straight to the host and not through AddManager, so the lookup has to find it without a
  // new registration.
  auto* second =
      static_cast<ResourceManager*>(host->AddComponent(reflect::TypeOf<ResourceManager>()));
  EXPECT_EQ(gm->GetManager<ResourceManager>(), second);
  EXPECT_EQ(gm->facade(), AppFacade::Instance());
}

TEST(LanguageTable, LanBaseHasThreeFallbacks) {
  const auto& a = AppConst::lanBase();
  // The same table is returned on every call, so a reference to it can be kept.
  EXPECT_EQ(&a, &AppConst::lanBase());
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a.at(Language::tcn), Language::cn);
  EXPECT_EQ(a.at(Language::jap), Language::cn);
  EXPECT_EQ(a.at(Language::vn), Language::en);
  // These have no entry, so a lookup must allow for a language without a fallback.
  for (Language l : {Language::en, Language::cn, Language::none}) EXPECT_EQ(a.count(l), 0u);
  // Starts without a value, and is read only after a parse that succeeded.
  Language parsed;
  EXPECT_TRUE(ParseLanguage("tcn", &parsed));
  EXPECT_EQ(parsed, Language::tcn);
  EXPECT_FALSE(ParseLanguage("fr", &parsed));
}

TEST_F(StartupTest, RestartTearsDownAndBootsAFreshSystem) {
  ASSERT_TRUE(SceneManager::LoadScene("main"));
  // One frame more than the managers need, so the registry is filled before the restart.
  Frames(8);
  GameObject* host = GameObject::Find("GameManager");
  // A kept host survives a plain scene change, so its end below can only be the work of Restart.
  Object::DontDestroyOnLoad(host);  // as the game manager does with its host
  // Handles read as null once their target is destroyed, where raw pointers would dangle.
  Handle<GameObject> oldHost(host);
  Handle<Component> oldGame(AppFacade::Instance()->GetManager<GameManager>("GameManager"));
  // A marker: only another run of Main can turn it back into "v1".
  AppConst::ResVerName = "changed";
  // 2D colliders go with their objects: one under the kept host, one in the scene.
  auto* kept = GameObject::Create("piece")->AddComponent<engine::BoxCollider2D>();
  kept->transform()->SetParent(host->transform(), false);
  GameObject::Create("board")->AddComponent<engine::CircleCollider2D>();
  ASSERT_EQ(engine::ColliderIndex::Get().count(), 2);

  ASSERT_TRUE(SceneManager::LoadScene("Restart"));
  Frames(1);  // Restart destroys the host and asks for "main"; both happen at the frame's end
  EXPECT_FALSE(oldHost);
  EXPECT_FALSE(oldGame);
  EXPECT_EQ(engine::ColliderIndex::Get().count(), 0);
  EXPECT_EQ(engine::Physics2D::OverlapPoint({0, 0}), nullptr);
  EXPECT_EQ(AppConst::ResVerName, "v1") << "Main ran again";
  // The new system has its own tenth of a second to wait before its managers exist.
  Frames(7);
  GameObject* fresh = GameObject::Find("GameManager");
  ASSERT_NE(fresh, nullptr);
  auto* game = AppFacade::Instance()->GetManager<GameManager>("GameManager");
  ASSERT_NE(game, nullptr);
  // The registry must hold the new host's manager, not an entry left from the old one.
  EXPECT_EQ(game->gameObject(), fresh);
  EXPECT_EQ(GameObject::Find("Restart"), nullptr);
}

// The clipboard belongs to the device, not to the game: a Restart leaves its text.
TEST_F(StartupTest, TheClipboardOutlivesARestart) {
  ASSERT_TRUE(SceneManager::LoadScene("main"));
  Frames(8);
  engine::Clipboard::SetText("kept across");
  ASSERT_TRUE(SceneManager::LoadScene("Restart"));
  Frames(8);
  ASSERT_NE(AppFacade::Instance()->GetManager<GameManager>("GameManager"), nullptr);
  EXPECT_EQ(engine::Clipboard::GetText(), "kept across");
  // The text would outlive this test just as it outlived the restart.
  engine::Clipboard::SetText("");
}

}  // namespace

namespace {

// Searches the generated text for exact fragments, so a change to the dump's format fails here as
// much as a change to the interface. Hidden names must not occur anywhere in it.
TEST(ScriptInterface, DumpListsVisibleMembersWithTheirAccessOnly) {
  std::string md = engine::reflect::DumpApiMarkdown();
  EXPECT_NE(md.find("## LuaFramework.AppConst"), std::string::npos);
  EXPECT_NE(md.find("static `MD5FileNameKey`: string (r)"), std::string::npos);
  EXPECT_NE(md.find("static `language`: LuaFramework.Language (rw)"), std::string::npos);
  EXPECT_EQ(md.find("EncryptionValue"), std::string::npos)
      << "the transform value is not for scripts";
  EXPECT_EQ(md.find("## LuaFramework.Main"), std::string::npos) << "the entry component is hidden";
  EXPECT_NE(md.find("- `Editer` = 0"), std::string::npos);
  std::string lua = engine::reflect::DumpApiLuaAnnotations();
  EXPECT_NE(lua.find("---@class LuaFramework.Manager : LuaFramework.Base"), std::string::npos);
  // Pins the order too: parameter, return type, then the empty function, each on its own line.
  EXPECT_NE(
      lua.find("---@param name string\n---@return GameObject\nfunction GameObject.Find(name) end"),
      std::string::npos);
}

}  // namespace
