/*
 * Turns the live particles of the system on the same object into textured quads in a draw list.
 * Draw asks DrawnSprite for the sprite, derives texture coordinates and aspect from it, then
 * places, turns and colours four corners for each visible particle and adds one command covering
 * all their indices. The sprite found for an effect is cached between draws, keyed by the effect's
 * instance id.
 */
#include "engine/particles/ParticleSystemRenderer.h"

#include <cmath>

#include "engine/assets/AssetBundle.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/reflect/Bind.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Log.h"

namespace engine::particles {

ParticleSystem* ParticleSystemRenderer::System() const {
  return gameObject()->GetComponent<ParticleSystem>();
}

// Makes the same tests as the start of Draw, which may still add nothing when all particles are
// invisible.
bool ParticleSystemRenderer::drawsSomething() const {
  const ParticleSystem* p = System();
  return p && p->isActiveAndEnabled() && p->particleCount() > 0;
}

const Sprite* ParticleSystemRenderer::DrawnSprite() const {
  if (const Sprite* s = sprite_.Get()) return s;
  const ParticleSystem* p = System();
  const ParticleEffect* e = p ? p->effect() : nullptr;
  if (!e || e->settings.sprite.empty()) return nullptr;
  if (effectLookedUp_ != e->GetInstanceID()) {
    // The effect names a sprite of its own bundle; the content tool checks that it is there.
    effectLookedUp_ = e->GetInstanceID();
    effectSprite_ = nullptr;
    auto bundle = AssetBundle::FindLoaded(e->bundleName());
    Asset* a = bundle ? bundle->LoadAsset(e->settings.sprite, AssetKind::Sprite) : nullptr;
    effectSprite_ = dynamic_cast<Sprite*>(a);
    if (!effectSprite_.Get())
      Log::Error("particle effect '" + e->GetName() + "' of " + e->bundleName() +
                 ": sprite: no sprite '" + e->settings.sprite + "' in the bundle");
  }
  return effectSprite_.Get();
}

void ParticleSystemRenderer::Draw(const Camera& cam, render::DrawList& list) const {
  const ParticleSystem* p = System();
  if (!p || !p->isActiveAndEnabled() || p->particles().empty()) return;
  const ParticleSettings& s = p->settings;
  const Sprite* sp = DrawnSprite();
  const Texture2D* tex = sp ? sp->texture.Get() : nullptr;
  float u0 = 0, u1 = 1, vTop = 0, vBottom = 1, aspect = 1;
  if (tex && tex->width > 0 && tex->height > 0 && sp->rect.width > 0 && sp->rect.height > 0) {
    const float tw = float(tex->width), th = float(tex->height);
    u0 = sp->rect.x / tw, u1 = (sp->rect.x + sp->rect.width) / tw;
    // The rect's y counts up from the texture's bottom while v runs down: with height 100, y 20
    // and rect height 30, vBottom is 0.8 and vTop 0.5.
    vBottom = 1 - sp->rect.y / th, vTop = 1 - (sp->rect.y + sp->rect.height) / th;
    aspect = sp->rect.height / sp->rect.width;
  } else {
    // Without a usable texture and rect the defaults above stay, giving plain squares in the
    // particle's colour.
    tex = nullptr;
  }
  const bool local = s.simulationSpace == SimulationSpace::Local;
  const Transform* tr = transform();
  const float w = float(list.width), h = float(list.height);
  const float corners[4][4] = {{-0.5f, -0.5f, u0, vBottom},
                               {0.5f, -0.5f, u1, vBottom},
                               {0.5f, 0.5f, u1, vTop},
                               {-0.5f, 0.5f, u0, vTop}};
  const uint32_t first = uint32_t(list.indices.size());
  list.vertices.reserve(list.vertices.size() + p->particles().size() * 4);
  list.indices.reserve(list.indices.size() + p->particles().size() * 6);
  for (const Particle& pt : p->particles()) {
    // A zero lifetime counts as the end of life, which avoids dividing by zero.
    const float life = pt.lifetime > 0 ? pt.age / pt.lifetime : 1;
    const float size = pt.size * s.sizeOverLifetime.At(life);
    if (!(size > 0)) continue;
    const Color over = s.colorOverLifetime.At(life);
    const uint32_t color = render::PackColor(pt.color.r * over.r, pt.color.g * over.g,
                                             pt.color.b * over.b, pt.color.a * over.a);
    // The top byte is the alpha; fully transparent particles get no quad.
    if ((color >> 24) == 0) continue;
    const float rad = pt.rotation * (3.14159265358979f / 180.0f);
    const float c = std::cos(rad), sn = std::sin(rad);
    const uint32_t base = uint32_t(list.vertices.size());
    for (const auto& k : corners) {
      const float x = k[0] * size, y = k[1] * size * aspect;
      // The corner is turned about the particle's centre before the object's transform applies, so
      // local particles also rotate and scale with the object.
      Vector3 at{pt.position.x + x * c - y * sn, pt.position.y + x * sn + y * c, pt.position.z};
      if (local) at = tr->TransformPoint(at);
      const Vector3 vp = cam.WorldToViewportPoint(at);
      // Viewport y runs up and the list's y runs down: vp.y 0.75 at height 400 becomes 100.
      list.vertices.push_back({vp.x * w, (1 - vp.y) * h, k[2], k[3], color});
    }
    for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
  }
  // Every particle may have been skipped above; then no empty command is added.
  if (list.indices.size() == first) return;
  render::DrawCmd cmd;
  cmd.texture = tex;
  cmd.blend = blendMode;
  cmd.firstIndex = first;
  cmd.indexCount = uint32_t(list.indices.size()) - first;
  list.commands.push_back(cmd);
}

}  // namespace engine::particles

// The sprite goes through its accessors because it is held in a Handle; the other two are plain
// fields.
GS_REGISTRATION {
  using namespace engine;
  using namespace engine::particles;
  reflect::ClassBuilder<ParticleSystemRenderer>("ParticleSystemRenderer")
      .Doc("Draws the particles of the ParticleSystem on its object, in the scene's draw order")
      .Property("sprite", &ParticleSystemRenderer::sprite, &ParticleSystemRenderer::SetSprite)
      .Serialized()
      .Doc("The sprite each particle shows (nil: the effect's sprite, else a plain square)")
      .Field("blendMode", &ParticleSystemRenderer::blendMode)
      .Doc("Alpha: particles cover what is under them; Additive: they add light to it")
      .Field("maskInteraction", &ParticleSystemRenderer::maskInteraction)
      .Doc("How the particles relate to the sprite masks in their sorting range");
}
