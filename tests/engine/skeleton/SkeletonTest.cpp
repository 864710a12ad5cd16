// Skeletons: bone world transforms, timelines at sample times, mixing, tracks and their
// completions and events, empty animations, skins, bad files, and the drawing of a posed
// skeleton (opacity reaching the vertices, pixels of the offscreen rasteriser).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/SoftwareRasterizer.h"
#include "engine/runtime/Screen.h"
#include "engine/skeleton/SkeletonPlayer.h"

using namespace engine;
using namespace engine::skeleton;

namespace {

std::unique_ptr<SkeletonAsset> Read(const std::string& json) {
  auto d = SkeletonAsset::Parse(json);
  EXPECT_TRUE(d) << d.error();
  return d ? std::move(*d) : nullptr;
}

// A body with an arm, two skins, a hit event and three animations.
constexpr const char* kHero = R"({
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "x": 10, "rotation": 0}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "box"},
    {"name": "arm", "bone": "arm", "attachment": "stick", "color": [1, 1, 1, 1]}
  ],
  "skins": {
    "default": {"body": {"box": {"width": 4, "height": 4}, "flat": {"width": 4, "height": 2}},
                "arm": {"stick": {"width": 2, "height": 2}}},
    "red": {"body": {"box": {"width": 4, "height": 4, "color": [1, 0, 0, 1]}}}
  },
  "events": {"hit": {"int": 3, "string": "pow"}},
  "animations": {
    "idle": {"duration": 1, "bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}}},
    "attack": {"bones": {"arm": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 0.5, "x": 10, "y": 0}]}},
               "events": [{"time": 0, "name": "hit"}, {"time": 0.25, "name": "hit"}]},
    "wave": {"duration": 1, "bones": {"root": {"rotate": [{"time": 0, "value": 40}]}}}
  }
})";

struct PointCase {
  const char* name;
  const char* bones;  // the "bones" list
  const char* bone;
  float px, py;  // a point in that bone
  float wx, wy;  // where it lands in skeleton space
};

TEST(SkeletonPose, BoneWorldTransformsComposeParentsFirst) {
  const PointCase cases[] = {
      {"translated root", R"([{"name":"r","x":3,"y":4}])", "r", 1, 0, 4, 4},
      {"rotated root", R"([{"name":"r","rotation":90}])", "r", 1, 0, 0, 1},
      {"child of a rotated parent",
       R"([{"name":"r","rotation":90},{"name":"c","parent":"r","x":10}])", "c", 1, 0, 0, 11},
      {"scaled parent stretches the child's offset",
       R"([{"name":"r","scaleX":2},{"name":"c","parent":"r","x":5}])", "c", 1, 0, 12, 0},
      {"shear turns the y axis", R"([{"name":"r","shearY":45}])", "r", 0, 1, -0.70711f, 0.70711f},
      {"parent listed after its child", R"([{"name":"c","parent":"r","x":1},{"name":"r","y":2}])",
       "c", 0, 0, 1, 2},
      {"three levels of turns add up",
       R"([{"name":"a","rotation":30},{"name":"b","parent":"a","rotation":30},{"name":"c","parent":"b","rotation":30}])",
       "c", 2, 0, 0, 2},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Read(std::string(R"({"bones":)") + c.bones + "}");
    ASSERT_TRUE(d);
    Skeleton sk(*d);
    const Bone& b = sk.bones()[size_t(d->FindBone(c.bone))];
    EXPECT_NEAR(b.a * c.px + b.b * c.py + b.worldX, c.wx, 1e-4);
    EXPECT_NEAR(b.c * c.px + b.d * c.py + b.worldY, c.wy, 1e-4);
  }
}

struct SampleCase {
  const char* name;
  const char* animation;  // timelines of one animation on the hero
  float at;
  float armRotation, armX;
  Rgba armColor;
  const char* bodyAttachment;  // "" none
  int firstDrawn;              // the slot drawn first
};

TEST(SkeletonPose, TimelinesSampleBetweenTheirKeys) {
  const Rgba white;
  const SampleCase cases[] = {
      {"linear rotate half way",
       R"({"bones":{"arm":{"rotate":[{"time":0,"value":0},{"time":2,"value":90}]}}})", 1, 45, 10,
       white, "box", 0},
      {"stepped holds",
       R"({"bones":{"arm":{"rotate":[{"time":0,"value":0,"curve":"stepped"},{"time":2,"value":90}]}}})",
       1.9f, 0, 10, white, "box", 0},
      // x(s) = s^3, y(s) = 1 - (1-s)^3: at x = 1/8, s = 1/2 and y = 7/8.
      {"bezier",
       R"({"bones":{"arm":{"rotate":[{"time":0,"value":0,"curve":[0,1,0,1]},{"time":1,"value":80}]}}})",
       0.125f, 70, 10, white, "box", 0},
      {"translate adds to the setup position",
       R"({"bones":{"arm":{"translate":[{"time":0,"x":4,"y":0}]}}})", 3, 0, 14, white, "box", 0},
      {"colour",
       R"({"slots":{"arm":{"color":[{"time":0,"color":[0,0,0,0]},{"time":1,"color":[1,0.5,0,1]}]}}})",
       0.5f,
       0,
       10,
       {0.5f, 0.25f, 0, 0.5f},
       "box",
       0},
      {"attachment switches and hides",
       R"({"slots":{"body":{"attachment":[{"time":0,"name":"flat"},{"time":1,"name":null}]}}})",
       0.5f, 0, 10, white, "flat", 0},
      {"attachment hidden after its key",
       R"({"slots":{"body":{"attachment":[{"time":0,"name":"flat"},{"time":1,"name":null}]}}})", 1,
       0, 10, white, "", 0},
      {"draw order", R"({"drawOrder":[{"time":0.5,"order":["arm","body"]}]})", 0.6f, 0, 10, white,
       "box", 1},
      {"draw order before its first key is the setup one",
       R"({"drawOrder":[{"time":0.5,"order":["arm","body"]}]})", 0.4f, 0, 10, white, "box", 0},
  };
  auto hero = Read(kHero);
  ASSERT_TRUE(hero);
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string doc = kHero;
    doc.replace(doc.find(R"("idle": {)"), 0, std::string(R"("probe": )") + c.animation + ",\n    ");
    auto d = Read(doc);
    ASSERT_TRUE(d);
    Skeleton sk(*d);
    ApplyAnimation(*d->FindAnimation("probe"), sk, c.at, 1, true);
    const Bone& arm = sk.bones()[1];
    EXPECT_NEAR(arm.rotation, c.armRotation, 1e-3);
    EXPECT_NEAR(arm.x, c.armX, 1e-4);
    const Rgba& col = sk.slots()[1].color;
    EXPECT_NEAR(col.r, c.armColor.r, 1e-4);
    EXPECT_NEAR(col.g, c.armColor.g, 1e-4);
    EXPECT_NEAR(col.a, c.armColor.a, 1e-4);
    const Attachment* body = sk.slots()[0].attachment;
    EXPECT_EQ(body ? body->name : "", c.bodyAttachment);
    EXPECT_EQ(sk.drawOrder()[0], c.firstDrawn);
  }
}

struct Notes {
  std::vector<std::string> lines;
  void Watch(AnimationTracks& s) {
    s.AddCompleteHandler([this](const TrackPlay& e) {
      lines.push_back("complete " + e.animation->name + " " + std::to_string(e.track));
    });
    s.AddEventHandler([this](const TrackPlay& e, const EventDef& ev) {
      lines.push_back(ev.name + " " + e.animation->name + " " + std::to_string(ev.intValue) + " " +
                      ev.stringValue);
    });
  }
};

TEST(SkeletonState, MixingCrossFadesByTheMixWeight) {
  std::string doc = kHero;
  doc.insert(doc.rfind('}'), R"(, "crossFades": [{"from": "idle", "to": "wave", "seconds": 0.4}])");
  auto d = Read(doc);
  ASSERT_TRUE(d);
  Skeleton sk(*d);
  AnimationTracks s(*d);
  s.Play(0, *d->FindAnimation("idle"), true);
  s.Update(0.5f);  // the arm at 45°
  s.Play(0, *d->FindAnimation("wave"), true);
  s.Update(0.1f);  // a quarter of the way into the mix; idle itself has moved on to 0.6 s
  s.Apply(sk);
  // The arm is keyed only by idle: it fades towards its setup rotation (0) by the weight.
  EXPECT_NEAR(sk.bones()[1].rotation, 0.75f * 54, 1e-3);
  // The root is keyed only by wave: it fades in from its setup rotation.
  EXPECT_NEAR(sk.bones()[0].rotation, 0.25f * 40, 1e-3);
  s.Update(0.3f);  // the mix is over
  s.Apply(sk);
  EXPECT_EQ(s.Current(0)->fadingFrom, nullptr);
  EXPECT_NEAR(sk.bones()[1].rotation, 0, 1e-4);
  EXPECT_NEAR(sk.bones()[0].rotation, 40, 1e-4);

  // Without a mix named for the pair, the default mix (0 here) switches at once.
  s.Play(0, *d->FindAnimation("idle"), true);
  EXPECT_EQ(s.Current(0)->fadingFrom, nullptr);

  // Angles cross-fade the short way round: from 170° to -170° passes 180°, not 0°.
  auto turn = Read(R"({"bones": [{"name": "r"}], "crossFade": 1, "animations": {
      "a": {"bones": {"r": {"rotate": [{"time": 0, "value": 170}]}}},
      "b": {"bones": {"r": {"rotate": [{"time": 0, "value": -170}]}}}}})");
  ASSERT_TRUE(turn);
  Skeleton tsk(*turn);
  AnimationTracks ts(*turn);
  ts.Play(0, *turn->FindAnimation("a"), true);
  ts.Update(0.1f);
  ts.Play(0, *turn->FindAnimation("b"), true);
  ts.Update(0.5f);
  ts.Apply(tsk);
  EXPECT_NEAR(std::fmod(tsk.bones()[0].rotation + 360, 360), 180, 1e-3);
}

TEST(SkeletonState, TracksLayerCompleteAndFireEvents) {
  auto d = Read(kHero);
  ASSERT_TRUE(d);
  Skeleton sk(*d);
  AnimationTracks s(*d);
  Notes notes;
  notes.Watch(s);
  s.Play(0, *d->FindAnimation("idle"), true);
  s.Play(1, *d->FindAnimation("attack"), false)->SetTimeScale(2);
  s.Update(0.2f);  // attack at 0.4 of its 0.5 s: both of its events have passed
  s.Apply(sk);
  EXPECT_NEAR(sk.bones()[1].rotation, 18, 1e-3);  // track 0 still turns the arm
  EXPECT_NEAR(sk.bones()[1].x, 18, 1e-3);         // track 1 moves it
  EXPECT_EQ(notes.lines, (std::vector<std::string>{"hit attack 3 pow", "hit attack 3 pow"}));
  notes.lines.clear();
  s.Update(0.9f);  // idle completes its first cycle at 1 s, attack its only one at 0.5 s
  s.Update(1);     // idle's second cycle; the one-shot does not complete again
  EXPECT_EQ(notes.lines,
            (std::vector<std::string>{"complete idle 0", "complete attack 1", "complete idle 0"}));
  s.Apply(sk);
  EXPECT_NEAR(sk.bones()[1].x, 20, 1e-3);  // a finished one-shot holds its last pose
  s.Clear(1);
  s.Apply(sk);
  EXPECT_NEAR(sk.bones()[1].x, 10, 1e-4);
  // A stalled frame reports a bounded number of cycles.
  notes.lines.clear();
  s.Update(1e6f);
  EXPECT_EQ(notes.lines.size(), size_t(AnimationTracks::kMaxCyclesPerStep));
  EXPECT_THROW(s.Play(-1, *d->FindAnimation("idle"), true), std::invalid_argument);
  EXPECT_THROW(s.Current(0)->SetTimeScale(NAN), std::invalid_argument);
}

TEST(SkeletonState, EmptyAnimationFadesOutCompletesAndLeavesTheTrack) {
  auto d = Read(kHero);
  ASSERT_TRUE(d);
  Skeleton sk(*d);
  AnimationTracks s(*d);
  Notes notes;
  notes.Watch(s);
  s.Play(0, *d->FindAnimation("wave"), true);
  s.Update(0.1f);
  s.PlayEmpty(0, 0.5f);
  s.Update(0.25f);
  s.Apply(sk);
  EXPECT_NEAR(sk.bones()[0].rotation, 20, 1e-3);  // half way back to the setup pose
  EXPECT_TRUE(notes.lines.empty());
  s.Update(0.25f);
  EXPECT_EQ(notes.lines, (std::vector<std::string>{"complete <empty> 0"}));
  EXPECT_EQ(s.Current(0), nullptr);
  s.Apply(sk);
  EXPECT_NEAR(sk.bones()[0].rotation, 0, 1e-4);
  // A handler that replaces the entry it is told about keeps the entry alive while it runs.
  s.Play(0, *d->FindAnimation("attack"), false);
  s.AddCompleteHandler([&](const TrackPlay& e) {
    if (e.animation->name == "attack") s.Play(0, *d->FindAnimation("idle"), true);
  });
  s.Update(1);
  EXPECT_EQ(s.Current(0)->animation->name, "idle");
}

TEST(SkeletonPose, SkinsReplaceWhatTheyHoldAndFallBackToDefault) {
  auto d = Read(kHero);
  ASSERT_TRUE(d);
  Skeleton plain(*d), red(*d, "red");
  EXPECT_EQ(plain.slots()[0].attachment->color.g, 1);
  EXPECT_EQ(red.slots()[0].attachment->color.g, 0);
  // The red skin has no arm: the default skin's stick is shown.
  ASSERT_NE(red.slots()[1].attachment, nullptr);
  EXPECT_EQ(red.slots()[1].attachment->name, "stick");
  EXPECT_EQ(red.AttachmentFor(0, "flat"), plain.AttachmentFor(0, "flat"));
  EXPECT_THROW(Skeleton(*d, "blue"), std::invalid_argument);
}

struct BadCase {
  const char* name;
  std::string json;
  int line, column;  // where the offending member's key (or element) starts
  const char* says;
};

TEST(SkeletonFile, BadFilesFailWithTheirPlace) {
  std::string million = R"({"bones":[)";
  for (int i = 0; i < 1000000; ++i) million += i ? ",{}" : "{}";
  million += "]}";
  const BadCase cases[] = {
      {"not JSON", "{\"bones\": [\n  {\"name\" \"a\"}]}", 2, 11, "not valid JSON"},
      {"a slot's missing bone",
       "{\"bones\":[{\"name\":\"a\"}],\n \"slots\":[{\"name\":\"s\",\"bone\":\"b\"}]}", 2, 23,
       "no bone named \"b\""},
      {"a missing parent", "{\"bones\":[{\"name\":\"a\",\"parent\":\"x\"}]}", 1, 23,
       "no bone named \"x\""},
      {"a cycle",
       "{\"bones\":[{\"name\":\"r\"},\n{\"name\":\"a\",\"parent\":\"b\"},\n{\"name\":\"b\","
       "\"parent\":\"a\"}]}",
       2, 13, "a cycle"},
      {"a missing setup attachment",
       "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\",\"attachment\":"
       "\"x\"}]}",
       1, 57, "no attachment \"x\""},
      {"a timeline of a missing slot",
       "{\"bones\":[{\"name\":\"a\"}],\"animations\":{\"go\":{\"slots\":{\"s\":{}}}}}", 1, 54,
       "no slot named \"s\""},
      {"an attachment key of a missing attachment",
       "{\"bones\":[{\"name\":\"a\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"a\"}],\n"
       "\"animations\":{\"go\":{\"slots\":{\"s\":{\"attachment\":[{\"time\":0,\"name\":\"x\"}]}}}}"
       "}",
       2, 59, "no skin has an attachment \"x\""},
      {"keys out of order",
       "{\"bones\":[{\"name\":\"a\"}],\"animations\":{\"go\":{\"bones\":{\"a\":{\"rotate\":[{"
       "\"time\":1},{\"time\":0}]}}}}}",
       1, 81, "time order"},
      {"a NaN-like huge number", "{\"bones\":[{\"name\":\"a\",\"x\":1e300}]}", 1, 23, "finite"},
      {"a million bones", million, 1, 2, "more than the 1024"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReadFailure where;
    auto d = SkeletonAsset::Parse(c.json, &where);
    ASSERT_FALSE(d);
    EXPECT_NE(where.message.find(c.says), std::string::npos) << where.message;
    EXPECT_EQ(where.line, c.line) << d.error();
    EXPECT_EQ(where.column, c.column) << d.error();
    EXPECT_EQ(d.error().rfind("line " + std::to_string(c.line) + ", column ", 0), 0u);
  }
}

// A 10 × 10 target where one world unit is one pixel and the world origin is pixel (5, 5).
class SkeletonDrawTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Screen::SetSize(10, 10);
    auto* camGo = GameObject::Create("Camera");
    camGo->transform()->localPosition = {0, 0, -10};
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographicSize = 5;
    cam->backgroundColor = {0, 0, 0, 1};
    tex_.width = 2;
    tex_.height = 1;
    tex_.pixels = {255, 0, 0, 255, 0, 255, 0, 255};  // red, green
    sprite_.texture = &tex_;
    sprite_.rect = {0, 0, 2, 1};
    // Two slots drawing the same sprite: a 2 × 2 box on the root and a 2 × 2 box on a bone
    // turned half round, 3 units to the right (pixels per unit 1).
    data_ = Read(R"({"pixelsPerUnit": 1,
      "bones": [{"name": "root"}, {"name": "turned", "parent": "root", "x": 3, "rotation": 180}],
      "slots": [{"name": "a", "bone": "root", "attachment": "box"},
                {"name": "b", "bone": "turned", "attachment": "box"}],
      "skins": {"default": {"a": {"box": {"sprite": "rg", "width": 2, "height": 2}},
                            "b": {"box": {"sprite": "rg", "width": 2, "height": 2}}}}})");
    data_->BindSprite("rg", &sprite_);
    auto* go = GameObject::Create("skeleton");
    player_ = go->AddComponent<SkeletonPlayer>();
    player_->SetSkeletonAsset(data_.get());
    renderer_ = go->GetComponent<SkeletonMeshRenderer>();
  }
  render::PixelBuffer Draw(render::DrawList* out = nullptr) {
    render::DrawList list;
    render::BuildFrame(list, 10, 10);
    render::PixelBuffer img;
    render::SoftwareRasterizer().Draw(list, img);
    if (out) *out = list;
    return img;
  }
  static uint32_t Rgb(int r, int g, int b) { return uint32_t(r | g << 8 | b << 16) | 0xff000000u; }

  Texture2D tex_;
  Sprite sprite_;
  std::unique_ptr<SkeletonAsset> data_;
  SkeletonPlayer* player_ = nullptr;
  SkeletonMeshRenderer* renderer_ = nullptr;
};

TEST_F(SkeletonDrawTest, APosedSkeletonDrawsItsAttachmentsWhereItsBonesAre) {
  ASSERT_NE(renderer_, nullptr);
  render::PixelBuffer img = Draw();
  // Box a covers world x -1..1, y -1..1: pixels 4..5, rows 4..5; red on the left.
  EXPECT_EQ(img.At(4, 4), Rgb(255, 0, 0));
  EXPECT_EQ(img.At(5, 5), Rgb(0, 255, 0));
  // Box b, turned half round about x = 3, shows green on the left.
  EXPECT_EQ(img.At(7, 4), Rgb(0, 255, 0));
  EXPECT_EQ(img.At(8, 5), Rgb(255, 0, 0));
  EXPECT_EQ(img.At(6, 4), Rgb(0, 0, 0));
  EXPECT_EQ(img.At(4, 3), Rgb(0, 0, 0));

  // The object's transform carries the whole skeleton.
  player_->transform()->localPosition = {-3, 2, 0};
  img = Draw();
  EXPECT_EQ(img.At(1, 2), Rgb(255, 0, 0));
  EXPECT_EQ(img.At(4, 2), Rgb(0, 255, 0));
  EXPECT_EQ(img.At(4, 4), Rgb(0, 0, 0));
}

TEST_F(SkeletonDrawTest, MeshAttachmentsDrawTheirTrianglesOnly) {
  renderer_->SetEnabled(false);
  // One triangle of the 2 × 2 square about the origin: below its diagonal from (-1,-1) to (1,1).
  auto mesh = Read(R"({"pixelsPerUnit": 1, "bones": [{"name": "root"}],
      "slots": [{"name": "m", "bone": "root", "attachment": "tri"}],
      "skins": {"default": {"m": {"tri": {"type": "mesh", "sprite": "rg",
        "vertices": [-1, -1, 1, -1, 1, 1], "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2]}}}}})");
  ASSERT_TRUE(mesh);
  mesh->BindSprite("rg", &sprite_);
  GameObject::Create("mesh")->AddComponent<SkeletonPlayer>()->SetSkeletonAsset(mesh.get());
  render::DrawList list;
  render::PixelBuffer img = Draw(&list);
  EXPECT_EQ(list.indices.size(), 3u);
  EXPECT_EQ(img.At(5, 5), Rgb(0, 255, 0));  // world (0.5, -0.5): inside, the sprite's right half
  EXPECT_EQ(img.At(4, 4), Rgb(0, 0, 0));    // world (-0.5, 0.5): above the diagonal
}

TEST_F(SkeletonDrawTest, AlphaOfThePropertyBlockReachesTheVertexColours) {
  ShaderValues block;
  block.SetFloat("_Alpha", 0.5f);
  renderer_->SetShaderValues(block);
  render::DrawList list;
  render::PixelBuffer img = Draw(&list);
  ASSERT_EQ(list.vertices.size(), 8u);
  for (const render::Vertex& v : list.vertices) EXPECT_EQ(v.color >> 24, 128u);
  EXPECT_EQ(img.At(4, 4), Rgb(128, 0, 0));
  block.SetFloat("_Alpha", 0);
  renderer_->SetShaderValues(block);
  Draw(&list);
  EXPECT_TRUE(list.vertices.empty());
  // A disabled renderer draws nothing, and without renderers the pass stands still.
  renderer_->SetEnabled(false);
  std::vector<uint64_t> a, b;
  render::FrameRevisions(a);
  render::FrameRevisions(b);
  EXPECT_EQ(a, b);
}

}  // namespace
