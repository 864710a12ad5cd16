/*
 * Maps shader names to the renderer's built-in looks and builds materials from them. Find and
 * Register share one table, and the Material constructor that takes a name goes through Find, so a
 * name must be registered before a material asks for it to get its look.
 */
#include "engine/ui/Material.h"

#include <map>
#include <set>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {
// Being local to the function, the table is built on first use, so it exists even when Register
// runs during static initialisation.
std::map<std::string, render::Shader>& Known() {
  static std::map<std::string, render::Shader> known{
      {"UI/Default", render::Shader::Default},
      {"UI/Default Font", render::Shader::Default},
      {"Sprites/Default", render::Shader::Default},
      {"Sprites/GrayImage", render::Shader::Gray},
  };
  return known;
}
}  // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
  auto it = Known().find(name);
  if (it == Known().end()) return nullptr;
  // Each call makes a new object, so two finds of one name give different pointers.
  return std::make_shared<Shader>(name, it->second);
}

// An existing name, built-in ones included, gets the new look.
void Shader::Register(const std::string& name, render::Shader look) { Known()[name] = look; }

Material::Material(const std::string& shaderName) : name(shaderName) {
  shader_ = Shader::Find(shaderName);
  if (shader_) return;
  static std::set<std::string> reported;
  // insert reports whether the name is new, so each unknown name is logged once.
  if (reported.insert(shaderName).second)
    Log::Warning("Unknown shader '" + shaderName + "'; drawing with the default shader");
  shader_ = std::make_shared<Shader>(shaderName, render::Shader::Default);
}

GS_REGISTRATION {
  reflect::ClassBuilder<Shader>("Shader")
      .Doc("A named way of drawing interface graphics")
      .Property("name", &Shader::name)
      .Doc("The shader's name, e.g. \"UI/Default\"")
      .Method("Find", +[](std::string name) { return Shader::Find(name); }, {"name"})
      .Doc("A known shader by name, or nil");
  reflect::ClassBuilder<Material>("Material")
      .Doc("What a graphic draws with: a shader")
      .Constructor<std::shared_ptr<Shader>>({"shader"})
      .Doc("A material drawing with the shader")
      .Constructor<std::string>({"shaderName"})
      .Doc("A material drawing with the shader of that name (unknown: the default look)")
      .Field("name", &Material::name)
      .Doc("A name for the material")
      .Property("shader", &Material::shader, &Material::SetShader)
      .Doc("The shader it draws with");
}

}  // namespace engine
