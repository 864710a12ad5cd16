/*
 * Null-tolerant helpers over scene objects, plus the registration that gives scripts the same
 * functions by name. No state is kept here: each call reads what it needs from the object's
 * transform or components and writes the result straight back. A null object or transform ends a
 * call early, with a zero size, false or no effect, so callers need no check of their own.
 */
#include "shell/sdk/GameUtil.h"

#include "engine/assets/Asset.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/CanvasGroup.h"

// A sprite 200 by 100 pixels at 100 pixels per unit gives (2, 1). A pixelsPerUnit of zero or less
// counts as no sprite, which keeps the division from yielding infinite or negative sizes.
engine::Vector2 GameUtil::GetSpriteSize(engine::Sprite* sprite) {
  if (!sprite || sprite->pixelsPerUnit <= 0) return {0, 0};
  return {sprite->rect.width / sprite->pixelsPerUnit, sprite->rect.height / sprite->pixelsPerUnit};
}

void GameUtil::SetPosition(engine::GameObject* go, float x, float y, float z) {
  if (go) go->transform()->SetPosition({x, y, z});
}

void GameUtil::SetPosition(engine::GameObject* go, float x, float y) {
  if (!go) return;
  // The present position is read first because the transform takes all three coordinates at once.
  engine::Vector3 p = go->transform()->position();
  go->transform()->SetPosition({x, y, p.z});
}

void GameUtil::AddPosition(engine::GameObject* go, float x, float y, float z) {
  if (!go) return;
  engine::Vector3 p = go->transform()->position();
  go->transform()->SetPosition({p.x + x, p.y + y, p.z + z});
}

// The scale keeps its sign: a 64 pixel wide sprite under a world x scale of -2 gives a width of
// -128.
engine::Vector2 GameUtil::GetSpritePixelSize(engine::GameObject* go) {
  if (!go) return {0, 0};
  auto* r = go->GetComponent<engine::SpriteRenderer>();
  engine::Sprite* s = r ? r->sprite() : nullptr;
  if (!s) return {0, 0};
  engine::Vector3 scale = go->transform()->lossyScale();
  return {s->rect.width * scale.x, s->rect.height * scale.y};
}

bool GameUtil::SetGameObjectActive(engine::GameObject* go, bool active) {
  if (!go) return false;
  bool was = go->activeSelf();
  // SetActive is skipped when the state already matches, so a repeated call does not touch the
  // object.
  if (was != active) go->SetActive(active);
  return was;
}

void GameUtil::SetTransformAlpha(engine::Transform* transform, float value) {
  if (!transform) return;
  engine::GameObject* go = transform->gameObject();
  auto* group = go->GetComponent<engine::CanvasGroup>();
  // The added group stays on the object, so the next call finds it and adds no second one.
  if (!group) group = go->AddComponent<engine::CanvasGroup>();
  group->SetAlpha(value);
}

// SetPosition is overloaded, so each of its entries needs the cast to choose one function. Each
// Doc describes the entry just before it, so the two must stay together.
GS_REGISTRATION {
  using engine::GameObject;
  engine::reflect::ClassBuilder<GameUtil>("GameUtil")
      .Doc("Static helpers for scene objects: sprite sizes, world positions, activity, fading")
      .Method("GetSpriteSize", &GameUtil::GetSpriteSize, {"sprite"})
      .Doc("The sprite's bounds (width, height) in world units; (0, 0) without a sprite")
      .Method("SetPosition",
              static_cast<void (*)(GameObject*, float, float, float)>(&GameUtil::SetPosition),
              {"go", "x", "y", "z"})
      .Doc("Sets the object's world position")
      .Method("SetPosition",
              static_cast<void (*)(GameObject*, float, float)>(&GameUtil::SetPosition),
              {"go", "x", "y"})
      .Doc("Sets the object's world x and y, keeping its z")
      .Method("AddPosition", &GameUtil::AddPosition, {"go", "x", "y", "z"})
      .Doc("Adds to the object's world position")
      .Method("GetSpritePixelSize", &GameUtil::GetSpritePixelSize, {"go"})
      .Doc(
          "The pixel size of the sprite of the object's SpriteRenderer times the object's world "
          "scale; (0, 0) when the object, the renderer or the sprite is missing")
      .Method("SetGameObjectActive", &GameUtil::SetGameObjectActive, {"go", "active"})
      .ReachesScripts()
      .Doc(
          "The object's own active state before the call (false for a missing object); the "
          "state changes only when it differs")
      .Method("SetTransformAlpha", &GameUtil::SetTransformAlpha, {"transform", "value"})
      .Doc("Sets the alpha of the object's CanvasGroup, adding one when there is none");
}
