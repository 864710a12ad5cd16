// Taps on 2D pieces seen through a camera: the press on the frame a touch begins, the click
// on the frame it ends over the same piece, the 10-pixel drop, touches the interface takes,
// and the touch phases the helper follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/object/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/render/Camera.h"
#include "engine/ui/widgets/WidgetTestSupport.h"
#include "shell/input/PointClick2DHelper.h"

using namespace engine;
using engine::input::PointerPhase;

namespace {

// 800×600 screen, orthographic size 5: 60 pixels a world unit. The camera looks at (10, 5),
// so the screen's centre (400, 300) is the world point (10, 5).
class PointClick2DHelperTest : public wtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    GameObject* cam = GameObject::Create("Camera");
    camera = cam->AddComponent<Camera>();
    cam->transform()->SetLocalPosition({10, 5, -10});
    helper = PointClick2DHelper::Get(cam);
    Piece("A", 10, 5);  // screen x 370..430
    Piece("B", 11, 5);  // 430..490
    Piece("C", 13, 5);  // 550..610
  }
  void Piece(const char* name, float x, float y) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetLocalPosition({x, y, 0});
    go->AddComponent<BoxCollider2D>();
  }
  void Listen() {
    helper->onClickDownEvent = [this](GameObject* go, Vector2 at) {
      log.push_back("down:" + go->GetName());
      points.push_back(at);
    };
    helper->onClickEvent = [this](GameObject* go, Vector2, bool third) {
      log.push_back("click:" + go->GetName());
      EXPECT_FALSE(third);
    };
  }
  Camera* camera = nullptr;
  PointClick2DHelper* helper = nullptr;
  std::vector<std::string> log;
  std::vector<Vector2> points;
};

TEST_F(PointClick2DHelperTest, ScreenPointsFindThePieceUnderThemThroughTheCamera) {
  EXPECT_EQ(helper->ThisCamera(), camera);
  EXPECT_EQ(PointClick2DHelper::Physics2DRaycast(camera, {400, 300, 10})->GetName(), "A");
  EXPECT_EQ(PointClick2DHelper::Physics2DRaycast(camera, {580, 300, 10})->GetName(), "C");
  EXPECT_EQ(PointClick2DHelper::Physics2DRaycast(camera, {100, 100, 10}), nullptr);
  EXPECT_THROW(PointClick2DHelper::Physics2DRaycast(nullptr, {}), std::invalid_argument);
}

TEST_F(PointClick2DHelperTest, ATouchPressesOnItsFirstFrameAndClicksWhereItEnds) {
  struct Move {
    PointerPhase phase;
    float x;
    int framesAfter = 0;  // frames of a resting finger after the event
  };
  struct Case {
    const char* name;
    std::vector<Move> moves;
    std::vector<std::string> expected;  // after each move, everything so far
  };
  const Case cases[] = {
      {"tap", {{PointerPhase::Down, 400}, {PointerPhase::Up, 400}}, {"down:A", "down:A,click:A"}},
      {"held, resting",
       {{PointerPhase::Down, 400, 20}, {PointerPhase::Up, 400}},
       {"down:A", "down:A,click:A"}},
      {"moved less than 10 px",
       {{PointerPhase::Down, 400}, {PointerPhase::Move, 409}, {PointerPhase::Up, 409}},
       {"down:A", "down:A", "down:A,click:A"}},
      {"moved 10 px: dropped",
       {{PointerPhase::Down, 400}, {PointerPhase::Move, 410}, {PointerPhase::Up, 400}},
       {"down:A", "down:A", "down:A"}},
      {"released over another piece",
       {{PointerPhase::Down, 425}, {PointerPhase::Move, 433}, {PointerPhase::Up, 433}},
       {"down:A", "down:A", "down:A"}},
      {"cancelled over it",
       {{PointerPhase::Down, 400}, {PointerPhase::Cancel, 400}},
       {"down:A", "down:A,click:A"}},
      {"on no piece", {{PointerPhase::Down, 200}, {PointerPhase::Up, 400}}, {"", ""}},
  };
  Listen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    ASSERT_EQ(c.moves.size(), c.expected.size());
    for (size_t i = 0; i < c.moves.size(); ++i) {
      Step(0, c.moves[i].phase, c.moves[i].x, 300);
      Frames(c.moves[i].framesAfter);
      std::string got;
      for (const std::string& s : log) got += (got.empty() ? "" : ",") + s;
      EXPECT_EQ(got, c.expected[i]) << "after move " << i;
    }
    Frames(2);  // the lifted finger is gone
    EXPECT_EQ(helper->fingerId, -1);
    EXPECT_EQ(helper->clickDownObj.Get(), nullptr);
  }
  ASSERT_FALSE(points.empty());
  EXPECT_NEAR(points.front().x, 10, 1e-4) << "the hit point is in the world";
  EXPECT_NEAR(points.front().y, 5, 1e-4);
}

TEST_F(PointClick2DHelperTest, TouchesOverTheInterfaceAreLeftToItUntilTheyMoveOff) {
  Listen();
  MakeImage(canvas->transform(), "Button", 0, 200, 300, 200);  // over x 0..300
  RectTransform* overA = RT(MakeImage(canvas->transform(), "Over A", 390, 290, 20, 20));
  Step(0, PointerPhase::Down, 400, 300);  // lands on the image over A
  Step(0, PointerPhase::Up, 400, 300);
  EXPECT_TRUE(log.empty());
  Object::DestroyImmediate(overA->gameObject());
  Frames(2);

  // Down over the interface, then off it onto A with no finger followed: a press there.
  Step(0, PointerPhase::Down, 250, 300);
  EXPECT_TRUE(log.empty());
  Step(0, PointerPhase::Move, 400, 300);
  EXPECT_EQ(log, std::vector<std::string>{"down:A"});
  Step(0, PointerPhase::Up, 400, 300);
  EXPECT_EQ(log, (std::vector<std::string>{"down:A", "click:A"}));
}

TEST_F(PointClick2DHelperTest, WithoutAClickCallbackNothingIsWatched) {
  helper->onClickDownEvent = [this](GameObject* go, Vector2) { log.push_back(go->GetName()); };
  Step(0, PointerPhase::Down, 400, 300);
  Step(0, PointerPhase::Up, 400, 300);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(helper->fingerId, -1);
  // A helper on an object without a camera does nothing either.
  auto* lone = PointClick2DHelper::Get(GameObject::Create("no camera"));
  lone->onClickEvent = [this](GameObject*, Vector2, bool) { log.push_back("click"); };
  Step(0, PointerPhase::Down, 400, 300);
  Step(0, PointerPhase::Up, 400, 300);
  EXPECT_TRUE(log.empty());
}

}  // namespace
