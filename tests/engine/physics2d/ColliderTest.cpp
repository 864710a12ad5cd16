/*
 * Places box, circle and polygon colliders in the world and asks Physics2D which of them lie at a
 * point, along a ray or under a screen position. Queries are answered from ColliderIndex, which
 * has to follow transforms, parents, offsets, enabling and destruction without being told by the
 * test. OverlapPointByWalk looks at the colliders one after another and serves as the reference
 * for the faster lookup. The last test reaches the same queries from a loaded layout and from Lua.
 */
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/object/Transform.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/render/Camera.h"

namespace {

using engine::BoxCollider2D;
using engine::CircleCollider2D;
using engine::Collider2D;
using engine::ColliderIndex;
using engine::GameObject;
using engine::Object;
using engine::Physics2D;
using engine::PolygonCollider2D;
using engine::Vector2;
using engine::Vector3;

// The random test casts 0, 1 or 2 to this type, so the values must stay consecutive from 0, and a
// new kind needs a wider range there.
enum class Kind { Box, Circle, Polygon };

// Gives null for a value outside the enum, which callers here don't check.
Collider2D* AddCollider(GameObject* go, Kind kind) {
  switch (kind) {
    case Kind::Box: return go->AddComponent<BoxCollider2D>();
    case Kind::Circle: return go->AddComponent<CircleCollider2D>();
    case Kind::Polygon: {
      // An L: the notch at the top right is outside.
      auto* p = go->AddComponent<PolygonCollider2D>();
      // Both arms are 2 long and 1 wide, so the square from (1, 1) to (2, 2) is the notch.
      p->SetPoints({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
      return p;
    }
  }
  return nullptr;
}

class ColliderTest : public gstest::EngineTest {
 protected:
  // Sets the transform before adding the collider and the offset after, so the collider's shape
  // changes once when it is already on the object. Degrees turn about z.
  GameObject* Place(Kind kind, Vector3 at, float degrees = 0, Vector3 scale = {1, 1, 1},
                    Vector2 offset = {}) {
    GameObject* go = GameObject::Create("piece");
    go->transform()->SetLocalPosition(at);
    go->transform()->SetLocalEulerAngles({0, 0, degrees});
    go->transform()->SetLocalScale(scale);
    AddCollider(go, kind)->SetOffset(offset);
    return go;
  }
};

TEST_F(ColliderTest, PointsInsideEachShapeFollowTheTransformAndOffset) {
  struct Case {
    const char* what;
    Kind kind;
    // The point (7, 3) of the last case shows how these values combine: taking away the position
    // gives (6, 2), dividing by the scale 2 gives (3, 1), and taking away the offset (1, 1) gives
    // (2, 0), a corner of the L, which counts as inside.
    Vector3 at;
    // The box turned by 45 degrees reaches 0.707 along the x axis, so 0.69 is in. Its sides are
    // still 0.5 from the centre, and (0.45, 0.45) is 0.636 away, so that point is out.
    float degrees;
    Vector3 scale;
    // In the object's own space, so it is turned and scaled with it: (3, 0) turned by 90 degrees
    // lies at (0, 3), and scaled by 2 at (6, 0).
    Vector2 offset;
    // In world space. For the circle of radius 0.5, a step of 0.3 both ways is 0.424 from the
    // centre and in, while 0.4 both ways is 0.566 and out.
    Vector2 point;
    bool inside;
  } cases[] = {
      // Box of 1x1 centred on the object.
      {"box centre", Kind::Box, {5, 5, 0}, 0, {1, 1, 1}, {}, {5.4f, 4.6f}, true},
      {"box outside", Kind::Box, {5, 5, 0}, 0, {1, 1, 1}, {}, {5.6f, 5}, false},
      {"box scaled wide", Kind::Box, {5, 5, 0}, 0, {4, 1, 1}, {}, {6.9f, 5}, true},
      {"box scaled, not tall", Kind::Box, {5, 5, 0}, 0, {4, 1, 1}, {}, {5, 5.6f}, false},
      {"box turned 45: corner out", Kind::Box, {0, 0, 0}, 45, {1, 1, 1}, {}, {0.45f, 0.45f}, false},
      {"box turned 45: tip in", Kind::Box, {0, 0, 0}, 45, {1, 1, 1}, {}, {0.69f, 0}, true},
      {"box offset", Kind::Box, {0, 0, 0}, 0, {1, 1, 1}, {3, 0}, {3.2f, 0}, true},
      {"box offset leaves origin", Kind::Box, {0, 0, 0}, 0, {1, 1, 1}, {3, 0}, {0, 0}, false},
      {"box offset turned with it", Kind::Box, {0, 0, 0}, 90, {1, 1, 1}, {3, 0}, {0, 3}, true},
      {"box offset scaled with it", Kind::Box, {0, 0, 0}, 0, {2, 2, 1}, {3, 0}, {6, 0}, true},
      // Circle of radius 0.5, scaled by the larger scale.
      {"circle in", Kind::Circle, {-2, 1, 0}, 0, {1, 1, 1}, {}, {-2.3f, 1.3f}, true},
      {"circle out at the diagonal",
       Kind::Circle,
       {-2, 1, 0},
       0,
       {1, 1, 1},
       {},
       {-2.4f, 1.4f},
       false},
      {"circle larger scale", Kind::Circle, {0, 0, 0}, 0, {1, 3, 1}, {}, {1.4f, 0}, true},
      {"circle offset turned", Kind::Circle, {0, 0, 0}, 180, {1, 1, 1}, {1, 0}, {-1, 0}, true},
      {"circle offset turned, old side",
       Kind::Circle,
       {0, 0, 0},
       180,
       {1, 1, 1},
       {1, 0},
       {1, 0},
       false},
      // The L polygon.
      {"polygon arm", Kind::Polygon, {0, 0, 0}, 0, {1, 1, 1}, {}, {1.5f, 0.5f}, true},
      {"polygon notch", Kind::Polygon, {0, 0, 0}, 0, {1, 1, 1}, {}, {1.5f, 1.5f}, false},
      {"polygon edge counts", Kind::Polygon, {0, 0, 0}, 0, {1, 1, 1}, {}, {2, 0.5f}, true},
      {"polygon turned 90", Kind::Polygon, {0, 0, 0}, 90, {1, 1, 1}, {}, {-0.5f, 1.5f}, true},
      {"polygon turned 90, notch",
       Kind::Polygon,
       {0, 0, 0},
       90,
       {1, 1, 1},
       {},
       {-1.5f, 1.5f},
       false},
      {"polygon mirrored", Kind::Polygon, {0, 0, 0}, 0, {-1, 1, 1}, {}, {-1.5f, 0.5f}, true},
      {"polygon offset and scale", Kind::Polygon, {1, 1, 0}, 0, {2, 2, 1}, {1, 1}, {7, 3}, true},
  };
  for (const Case& c : cases) {
    GameObject* go = Place(c.kind, c.at, c.degrees, c.scale, c.offset);
    Collider2D* col = go->GetComponent<Collider2D>();
    Collider2D* want = c.inside ? col : nullptr;
    // Three ways to the same answer: the world query, the collider's own test and the plain walk.
    EXPECT_EQ(Physics2D::OverlapPoint(c.point), want) << c.what;
    EXPECT_EQ(col->OverlapPoint(c.point), c.inside) << c.what;
    EXPECT_EQ(ColliderIndex::Get().OverlapPointByWalk(c.point), want) << c.what;
    // Leaves the world empty, so the next case can't hit this collider.
    Object::DestroyImmediate(go);
  }
  EXPECT_EQ(ColliderIndex::Get().count(), 0);
}

TEST_F(ColliderTest, ParentMovesDisabledCollidersAndLayerMasks) {
  GameObject* board = GameObject::Create("board");
  GameObject* piece = Place(Kind::Box, {1, 0, 0});
  // Keeps (1, 0) as the local position, so the parent's later changes apply to it in full.
  piece->transform()->SetParent(board->transform(), false);
  Collider2D* col = piece->GetComponent<Collider2D>();
  EXPECT_EQ(Physics2D::OverlapPoint({1, 0}), col);

  // Only the parent moves, turns and grows: the child's collider follows.
  board->transform()->SetLocalPosition({10, 0, 0});
  board->transform()->SetLocalEulerAngles({0, 0, 90});
  board->transform()->SetLocalScale({2, 2, 1});
  EXPECT_EQ(Physics2D::OverlapPoint({1, 0}), nullptr);
  // Local (1, 0) is doubled to (2, 0), turned to (0, 2) and moved by (10, 0), which gives (10, 2).
  EXPECT_EQ(Physics2D::OverlapPoint({10, 2}), col);
  // The scaled box reaches 1 each way from (10, 2), so its corner is at (11, 3).
  EXPECT_EQ(Physics2D::OverlapPoint({10.9f, 2.9f}), col) << "2x2 after scaling";

  // A disabled collider and one under an inactive parent are both skipped, and enabling or
  // activating brings it back with no frame in between.
  col->SetEnabled(false);
  EXPECT_EQ(Physics2D::OverlapPoint({10, 2}), nullptr);
  col->SetEnabled(true);
  board->SetActive(false);
  EXPECT_EQ(Physics2D::OverlapPoint({10, 2}), nullptr);
  board->SetActive(true);

  piece->layer = 5;
  struct Case {
    int mask;
    // Bit n of the mask lets layer n through: -1 has all bits set, 0 has none, and the piece is on
    // layer 5.
    bool hit;
  } masks[] = {{-1, true}, {1 << 5, true}, {1 << 4, false}, {0, false}, {(1 << 5) | 1, true}};
  for (const Case& m : masks)
    EXPECT_EQ(Physics2D::OverlapPoint({10, 2}, m.mask) == col, m.hit) << m.mask;

  // Overlapping colliders: nearer the camera (smaller z) wins, then the one added last.
  GameObject* front = Place(Kind::Circle, {10, 2, -1});
  GameObject* back = Place(Kind::Circle, {10, 2, 3});
  EXPECT_EQ(Physics2D::OverlapPoint({10, 2}), front->GetComponent<Collider2D>());
  // All hits come in the order of z: -1, then the piece at 0, then 3.
  EXPECT_EQ(Physics2D::OverlapPointAll({10, 2}),
            (std::vector<Collider2D*>{front->GetComponent<Collider2D>(), col,
                                      back->GetComponent<Collider2D>()}));
}

TEST_F(ColliderTest, GridAgreesWithAWalkOverEveryColliderAsScenesChange) {
  // A fixed seed, so a failing round comes up again in the next run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-50, 50), unit(0, 1);
  std::vector<GameObject*> live;
  // Depth is 0, 1 or 2, so overlapping colliders often tie and the rule for equal depth is tested
  // as well.
  auto spawn = [&] {
    Kind kind = Kind(rng() % 3);
    GameObject* go = Place(kind, {pos(rng), pos(rng), float(rng() % 3)}, unit(rng) * 360,
                           {0.5f + unit(rng) * 3, 0.5f + unit(rng) * 3, 1},
                           {unit(rng) - 0.5f, unit(rng) - 0.5f});
    go->layer = int(rng() % 4);
    // Now and then one covers much of the world, or sits under another.
    if (rng() % 50 == 0) go->transform()->SetLocalScale({60, 60, 1});
    // The parent is picked before the new object joins the list, so it can't be its own parent.
    // True keeps it where it was placed.
    if (!live.empty() && rng() % 4 == 0)
      go->transform()->SetParent(live[rng() % live.size()]->transform(), true);
    live.push_back(go);
  };
  for (int i = 0; i < 300; ++i) spawn();
  for (int round = 0; round < 12; ++round) {
    for (int i = 0; i < 200; ++i) {
      Vector2 p{pos(rng), pos(rng)};
      // One query in three uses a random mask over bits 0 to 3, the layers that spawn gives out;
      // the others take all layers.
      int mask = (rng() % 3 == 0) ? int(rng() % 16) : -1;
      // Stops at the first difference, since one fault in the index would repeat at many points.
      ASSERT_EQ(Physics2D::OverlapPoint(p, mask), ColliderIndex::Get().OverlapPointByWalk(p, mask))
          << "round " << round << " at " << p.x << "," << p.y;
    }
    // Move, turn, disable, destroy and add some; the next round checks again.
    for (int i = 0; i < 40 && !live.empty(); ++i) {
      GameObject* go = live[rng() % live.size()];
      switch (rng() % 5) {
        // The values are local, so a child moves relative to its parent, and any children of the
        // object move along.
        case 0: go->transform()->SetLocalPosition({pos(rng), pos(rng), 0}); break;
        case 1: go->transform()->SetLocalEulerAngles({0, 0, unit(rng) * 360}); break;
        case 2: go->GetComponent<Collider2D>()->SetEnabled(rng() % 2 == 0); break;
        case 3: {
          // Destroying takes the whole tree, so its descendants must leave the list too. This
          // comes first because IsChildOf needs the objects alive.
          std::erase_if(live, [go](GameObject* g) {
            return g == go || g->transform()->IsChildOf(go->transform());
          });
          Object::DestroyImmediate(go);
          break;
        }
        default: spawn(); break;
      }
    }
    if (round == 6)
      for (int i = 0; i < 400; ++i) spawn();  // enough to lay the grid out again
  }
  int enabled = 0;
  // The index holds enabled colliders only. No object is deactivated in this test, so the
  // component's own flag decides.
  for (GameObject* go : live) enabled += go->GetComponent<Collider2D>()->enabled() ? 1 : 0;
  EXPECT_EQ(ColliderIndex::Get().count(), enabled);
}

TEST_F(ColliderTest, DestroyedObjectsLeaveNoCollidersBehind) {
  GameObject* a = Place(Kind::Box, {0, 0, 0});
  // The circle has no pointer kept to it and goes as part of the tree of a.
  Place(Kind::Circle, {0, 0, 0})->transform()->SetParent(a->transform());
  ASSERT_EQ(ColliderIndex::Get().count(), 2);
  Object::Destroy(a);
  EXPECT_NE(Physics2D::OverlapPoint({0, 0}), nullptr) << "destroys wait for the frame's end";
  Frames(1);
  EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
  EXPECT_EQ(ColliderIndex::Get().count(), 0);
  // A world reset, as a restart does, takes the rest with it.
  Place(Kind::Polygon, {0, 0, 0});
  engine::World::Get().Reset();
  // Reset empties the index at once, unlike Destroy above, which needed a frame.
  EXPECT_EQ(ColliderIndex::Get().count(), 0);
  EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 0.5f}), nullptr);
}

TEST_F(ColliderTest, RayAtAPointAndAlongADirection) {
  Collider2D* box = Place(Kind::Box, {4, 0, 0})->GetComponent<Collider2D>();
  Collider2D* ring = Place(Kind::Circle, {8, 0, 0})->GetComponent<Collider2D>();

  // A zero direction turns the ray into a test of the start point, and the hit reports that same
  // point.
  auto still = Physics2D::Raycast({4.2f, 0.1f}, {0, 0});
  EXPECT_EQ(still.collider, box);
  EXPECT_EQ(still.point, (Vector2{4.2f, 0.1f}));
  // Between the two shapes: the box ends at x = 4.5 and the circle begins at 7.5.
  EXPECT_FALSE(Physics2D::Raycast({6, 0}, {0, 0}));

  auto along = Physics2D::Raycast({0, 0}, {2, 0});
  EXPECT_EQ(along.collider, box);
  // Distance is in world units whatever the length of the direction: the box's near side is at 4 -
  // 0.5 = 3.5. Counted in steps of (2, 0) it would be 1.75.
  EXPECT_NEAR(along.distance, 3.5f, 1e-4f);
  EXPECT_NEAR(along.point.x, 3.5f, 1e-4f);
  auto back = Physics2D::Raycast({12, 0}, {-1, 0});
  EXPECT_EQ(back.collider, ring);
  // Coming from the right, the circle's near side is at 8.5, and 12 - 8.5 = 3.5.
  EXPECT_NEAR(back.distance, 3.5f, 1e-4f);
  // The limit of 3 ends the ray half a unit before the box.
  EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, 3)) << "too short";
  EXPECT_FALSE(Physics2D::Raycast({0, 0}, {0, 1})) << "passes beside";

  // Through a camera: the screen centre is the camera's x, y.
  engine::Screen::SetSize(400, 200);
  auto* cam = GameObject::Create("cam")->AddComponent<engine::Camera>();
  cam->transform()->SetLocalPosition({8, 0, -10});
  EXPECT_EQ(Physics2D::HitAtScreenPoint(*cam, {200, 100, 10}).collider, ring);
  // The view is 10 units tall and, at 400 by 200, 20 wide. The left edge is then at x = 8 - 10 =
  // -2, clear of both shapes.
  EXPECT_EQ(Physics2D::HitAtScreenPoint(*cam, {0, 100, 10}).collider, nullptr);
}

TEST_F(ColliderTest, LayoutsSetShapesAndScriptsQueryThem) {
  const char* doc = R"({"objects": [
    {"name": "Piece", "layer": 3, "components": [
      {"type": "Transform", "localPosition": [2, 0, 0]},
      {"type": "CircleCollider2D", "radius": 2, "offset": {"x": 1, "y": 0}}]},
    {"name": "Hex", "components": [
      {"type": "PolygonCollider2D", "points": [{"x": 10, "y": 0}, {"x": 12, "y": 0}, {"x": 11, "y": 2}]}]},
    {"name": "Wall", "components": [
      {"type": "BoxCollider2D", "size": {"x": 1, "y": 8}, "offset": {"x": -5, "y": 0}}]}]})";
  auto r = engine::Layout::Load(doc, "board.json");
  ASSERT_TRUE(r) << r.error();
  // The circle's centre is 2 + 1 = 3 and its radius 2, so it reaches x = 5.
  EXPECT_EQ(Physics2D::OverlapPoint({4.9f, 0})->gameObject()->GetName(), "Piece");
  EXPECT_EQ(Physics2D::OverlapPoint({11, 1})->gameObject()->GetName(), "Hex");
  // The wall is 8 tall around y = 0, so it ends at 4.
  EXPECT_EQ(Physics2D::OverlapPoint({-5, 3.9f})->gameObject()->GetName(), "Wall");

  engine::lua::LuaState lua;
  // The mask 8 is 1 << 3, the piece's layer, while 1 lets only layer 0 through. With radius 0.5
  // the circle spans 2.5 to 3.5, so 4.9 misses straight away. A failed assert in the script makes
  // DoString return false.
  EXPECT_TRUE(lua.DoString(R"(
    local hit = Physics2D.OverlapPoint(Vector2(4.9, 0), 8)
    assert(hit and hit.gameObject.name == "Piece")
    assert(Physics2D.OverlapPoint(Vector2(4.9, 0), 1) == nil)
    local c = hit.gameObject:GetComponent("CircleCollider2D")
    c.radius = 0.5
    assert(Physics2D.OverlapPoint(Vector2(4.9, 0)) == nil, "the new radius counts at once")
    assert(Physics2D.Raycast(Vector2(0, 0), Vector2(1, 0)).gameObject.name == "Piece")
    assert(#Physics2D.OverlapPointAll(Vector2(11, 1)) == 1)
  )"));
}

}  // namespace
