#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Scene.h"
#include "engine/render/Display.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// What the recorded frame did, in order; nothing is written while it is off.
std::vector<std::string> gSteps;
bool gRecording = false;
void Mark(std::string step) {
  if (gRecording) gSteps.push_back(std::move(step));
}

// Preferences changed during a frame reach their file at its end: the first hook that sees
// the file marks the flush.
void MarkPrefsFlushed() {
  if (fs::exists(PlayerPrefs::FilePath()) &&
      std::find(gSteps.begin(), gSteps.end(), "prefs flushed") == gSteps.end())
    Mark("prefs flushed");
}

// A stepped clock of 0.02 s a frame (one fixed step each) that marks the pacing wait.
class PacingClock final : public Clock {
 public:
  double Now() override { return frames_ * 0.02; }
  void WaitUntil(double) override {
    MarkPrefsFlushed();
    Mark("pacing");
  }
  void BeginFrame() override { ++frames_; }

 private:
  long long frames_ = -1;
};

class RecordingRenderer final : public render::Renderer {
 public:
  std::string_view name() const override { return "recording"; }
  bool Draw(const render::DrawList&, render::PixelBuffer*) override {
    MarkPrefsFlushed();
    Mark("render");
    return true;
  }
  void PumpEvents() override { Mark("window events"); }
  // Every frame is drawn, so the draw's place shows even when nothing on screen changed.
  bool TakeRedrawRequest() override { return true; }
};

class Sizer : public Component, public ILayoutSelfController {
 public:
  void SetLayoutHorizontal() override { Mark("layout"); }
  void SetLayoutVertical() override {}
};

class Painted : public Graphic {
 protected:
  void OnPopulateMesh(VertexHelper& vh) override {
    Mark("mesh");
    Graphic::OnPopulateMesh(vh);
  }
};

class Starter : public Component {
 protected:
  void Awake() override { Mark(GetName() + ".Awake"); }
  void OnEnable() override { Mark(GetName() + ".OnEnable"); }
  void Start() override { Mark(GetName() + ".Start"); }
};

class Dying : public Component {
 protected:
  void OnDestroy() override { Mark(GetName() + ".OnDestroy"); }
};

Routine NextFrameRoutine() {
  co_await NextFrame();
  Mark("routine");
}

Routine EndOfFrameRoutine() {
  co_await EndOfFrame();
  Mark("end-of-frame routine");
}

// Drives the recorded frame from its own calls: the first frame starts a routine for the
// next one; the second asks for everything that waits for a later step.
class Driver : public Component {
 public:
  Sizer* sizer = nullptr;
  Painted* painted = nullptr;
  GameObject* doomed = nullptr;

 protected:
  void FixedUpdate() override { Mark("FixedUpdate"); }
  void Update() override {
    if (++frame_ == 1) {
      StartRoutine(NextFrameRoutine());
      return;
    }
    Mark("Update");
    StartRoutine(EndOfFrameRoutine());
    Object::Destroy(doomed);
    SceneManager::LoadScene("next");
    UISystem::MarkLayoutForRebuild(static_cast<RectTransform*>(sizer->transform()));
    painted->SetVerticesDirty();
    PlayerPrefs::SetInt("frame", 2);
  }
  void LateUpdate() override { Mark("LateUpdate"); }

 private:
  int frame_ = 0;
};

class FrameOrderTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FrameLoop::SetClock(std::make_unique<PacingClock>());
    Resources::SetFolder(res_.str());
    std::ofstream(res_.path() / "next.scene.json") << R"({"objects":[{"name":"fresh"}]})";
    render::Display::Use(std::make_unique<RecordingRenderer>());
    UISystem::Attach();
    gSteps.clear();
    gRecording = false;
  }
  void TearDown() override {
    gRecording = false;
    UISystem::Detach();
    render::Display::Shutdown();
    EngineTest::TearDown();
  }
  gstest::TempDir res_;
};

TEST_F(FrameOrderTest, EveryStepOfAFrameRunsInItsPlace) {
  GameObject* canvas = RectTransform::CreateUIObject("canvas", nullptr);
  canvas->AddComponent<Canvas>();
  Object::DontDestroyOnLoad(canvas);
  auto* sizer = static_cast<Sizer*>(RectTransform::CreateUIObject("sized", canvas->transform())
                                        ->AddComponent(std::make_unique<Sizer>()));
  auto* painted =
      static_cast<Painted*>(RectTransform::CreateUIObject("painted", canvas->transform())
                                ->AddComponent(std::make_unique<Painted>()));
  GameObject* host = GameObject::Create("driver");
  Object::DontDestroyOnLoad(host);
  auto* driver = static_cast<Driver*>(host->AddComponent(std::make_unique<Driver>()));
  driver->sizer = sizer;
  driver->painted = painted;
  driver->doomed = GameObject::Create("doomed");
  Object::DontDestroyOnLoad(driver->doomed);
  driver->doomed->AddComponent(std::make_unique<Dying>());
  // The scene load of the recorded frame ends the object that belongs to the scene.
  GameObject::Create("scene")->AddComponent(std::make_unique<Dying>());
  FrameLoop::AddSystem(FramePhase::HandOff, "hand-off", [] { Mark("hand-off"); });
  FrameLoop::AddSystem(FramePhase::Tween, "tween", [] { Mark("tween"); });
  Frames(1);

  // Work handed over from another thread before the frame: it adds a component, whose Start
  // is then pending.
  std::thread([] {
    MainThreadQueue::Post([] {
      Mark("queued item");
      GameObject* late = GameObject::Create("late");
      Object::DontDestroyOnLoad(late);
      late->AddComponent(std::make_unique<Starter>());
    });
  }).join();
  gRecording = true;
  Frames(1);
  gRecording = false;

  const std::vector<std::string> expected{
      "window events",   "queued item", "late.Awake",
      "late.OnEnable",   "hand-off",    "late.Start",
      "FixedUpdate",     "Update",      "routine",
      "LateUpdate",      "tween",       "doomed.OnDestroy",
      "layout",          "mesh",        "end-of-frame routine",
      "scene.OnDestroy", "render",      "prefs flushed",
      "pacing",
  };
  EXPECT_EQ(gSteps, expected);
  EXPECT_NE(GameObject::Find("fresh"), nullptr);
}

}  // namespace
