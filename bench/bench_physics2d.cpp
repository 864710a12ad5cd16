// Point queries over 10,000 2D colliders (boxes, circles and polygons, turned and scaled, on
// a 100 x 100 board with some overlap): through the grid, beside a walk over every collider
// of the same scene in the same run; and the cost a query pays after a piece moved.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/runtime/Log.h"

namespace {

using namespace engine;

constexpr int kColliders = 10000;
constexpr int kPoints = 1024;

struct Board {
  std::vector<GameObject*> pieces;
  std::vector<Vector2> points;
};

// Builds the board on the first call and hands the same one to all three benchmarks; a filled
// piece list marks it as built. The fixed seed repeats the scene from run to run, as long as the
// order of the random draws is kept.
Board& Build() {
  static Board board;
  if (!board.pieces.empty()) return board;
  Log::SetConsole(false);
  World::Get().Reset();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int i = 0; i < kColliders; ++i) {
    GameObject* go = GameObject::Create("piece");
    Transform* t = go->transform();
    // A 100 × 100 lattice with up to half a unit of jitter: piece 4321 starts from (21, 43).
    // Braces evaluate left to right, so x is drawn before y.
    t->SetLocalPosition({float(i % 100) + unit(rng) * 0.5f, float(i / 100) + unit(rng) * 0.5f, 0});
    t->SetLocalEulerAngles({0, 0, unit(rng) * 360});
    // Scales run from 0.6 to 1.4 while neighbours stand about one unit apart, which is where the
    // overlap comes from.
    const float s = 0.6f + unit(rng) * 0.8f;
    t->SetLocalScale({s, s, 1});
    // The shapes alternate by index, giving 3,334 boxes, 3,333 circles and 3,333 polygons.
    switch (i % 3) {
      case 0: go->AddComponent<BoxCollider2D>(); break;
      case 1: go->AddComponent<CircleCollider2D>(); break;
      default:
        go->AddComponent<PolygonCollider2D>()->SetPoints(
            {{-0.5f, -0.4f}, {0.5f, -0.4f}, {0.6f, 0.1f}, {0, 0.5f}, {-0.6f, 0.1f}});
        break;
    }
    board.pieces.push_back(go);
  }
  for (int i = 0; i < kPoints; ++i) board.points.push_back({unit(rng) * 100, unit(rng) * 100});
  // Brings the index up to date here, so that the first timed query doesn't pay for 10,000 new
  // colliders.
  ColliderIndex::Get().Sync();
  return board;
}

void BM_OverlapPoint10000(benchmark::State& state) {
  gsbench::Row(state, {.section = "2D colliders",
                       .title = "point query (`Physics2D.OverlapPoint`) over 10,000 colliders",
                       .baseline = "BM_OverlapPointWalk10000",
                       .target = "value<=2",
                       .unit = "us"});
  Board& b = Build();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    Collider2D* c = Physics2D::OverlapPoint(b.points[i++ % kPoints]);
    // Counts the queries that found a collider. Their share is reported, so a board or point set
    // that mostly misses shows up beside the time.
    hits += c != nullptr;
    benchmark::DoNotOptimize(c);
  }
  state.counters["hit_share"] = double(hits) / double(state.iterations());
}

// The reference: every collider tested, same scene, same points.
void BM_OverlapPointWalk10000(benchmark::State& state) {
  Board& b = Build();
  size_t i = 0;
  for (auto _ : state) {
    Collider2D* c = ColliderIndex::Get().OverlapPointByWalk(b.points[i++ % kPoints]);
    benchmark::DoNotOptimize(c);
  }
}

void BM_QueryAfterOnePieceMoved(benchmark::State& state) {
  gsbench::Row(state, {.section = "2D colliders",
                       .title = "a piece of 10,000 moves, then a point query (sync included)",
                       .baseline = "BM_OverlapPoint10000",
                       .unit = "us"});
  Board& b = Build();
  size_t i = 0;
  for (auto _ : state) {
    // 7919 shares no factor with 10,000, so the walk jumps about the board and reaches every piece
    // once before repeating: 0, 7919, 5838 and so on.
    Transform* t = b.pieces[(i * 7919) % kColliders]->transform();
    Vector3 p = t->localPosition;
    p.x += (i & 1) ? 0.25f : -0.25f;
    t->SetLocalPosition(p);
    // No explicit sync precedes this query, so its time includes taking in the move just made.
    Collider2D* c = Physics2D::OverlapPoint(b.points[i++ % kPoints]);
    benchmark::DoNotOptimize(c);
  }
}

}  // namespace

BENCHMARK(BM_OverlapPoint10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapPointWalk10000)->Unit(benchmark::kMicrosecond);
// Benchmarks run in the order registered by default. This one shifts pieces of the shared board,
// so it comes last and the other two measure the board as built.
BENCHMARK(BM_QueryAfterOnePieceMoved)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
