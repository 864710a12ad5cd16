// Material and Shader for interface graphics: a material names a shader, and the shader
// decides how the renderer combines texels and vertex colours. Known shaders: "UI/Default",
// "Sprites/Default", "UI/Default Font" (the default look) and "Sprites/GrayImage" (gray).
#pragma once

#include <memory>
#include <string>

#include "engine/render/DrawList.h"

namespace engine {

class Shader {
 public:
  explicit Shader(std::string name = {}, render::Shader look = render::Shader::Default)
      : name_(std::move(name)), look_(look) {}
  const std::string& name() const { return name_; }
  render::Shader look() const { return look_; }

  // A known shader by name; null for names nobody registered.
  static std::shared_ptr<Shader> Find(const std::string& name);
  // Makes a shader name known (bundled content naming its own shaders).
  static void Register(const std::string& name, render::Shader look);

 private:
  std::string name_;
  render::Shader look_;
};

class Material {
 public:
  Material() = default;
  explicit Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {}
  // By shader name; an unknown name draws with the default look (logged once per name).
  explicit Material(const std::string& shaderName);

  const std::shared_ptr<Shader>& shader() const { return shader_; }
  void SetShader(std::shared_ptr<Shader> s) { shader_ = std::move(s); }
  std::string name;

  // How graphics with this material are drawn.
  render::Shader look() const { return shader_ ? shader_->look() : render::Shader::Default; }

 private:
  std::shared_ptr<Shader> shader_;
};

}  // namespace engine
