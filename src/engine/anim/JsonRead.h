// Reading clip and controller documents: members by name with the place in the document
// ("curves[2].keys[0].t") in every failure. Included only by this folder's .cpp files.
#pragma once

#include <rapidjson/document.h>

#include <cmath>
#include <string>

#include "engine/runtime/Result.h"

namespace engine::anim::json {

inline Result<const rapidjson::Value*> Member(const rapidjson::Value& obj, const char* name,
                                              const std::string& at) {
  // FindMember needs obj to be a JSON object, which the caller must have checked. The returned
  // pointer refers into the document, so it is good only while that document lives unchanged.
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd())
    return Result<const rapidjson::Value*>::Fail(at + ": \"" + name + "\" is missing");
  return &it->value;
}

inline Result<float> Float(const rapidjson::Value& v, const std::string& at) {
  if (!v.IsNumber()) return Result<float>::Fail(at + ": a number");
  double d = v.GetDouble();
  // A JSON number can be finite as a double yet too big for a float: 1e300 narrows to infinity.
  // That is why the check below looks at f and not at d.
  float f = float(d);
  if (!std::isfinite(f)) return Result<float>::Fail(at + ": a finite number");
  return f;
}

inline Result<std::string> OptString(const rapidjson::Value& obj, const char* name,
                                     const char* dflt, const std::string& at) {
  auto it = obj.FindMember(name);
  // Only an absent member takes the default; one that is present with another type, null included,
  // fails.
  if (it == obj.MemberEnd()) return std::string(dflt);
  if (!it->value.IsString()) return Result<std::string>::Fail(at + "." + name + ": a string");
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

inline Result<bool> OptBool(const rapidjson::Value& obj, const char* name, bool dflt,
                            const std::string& at) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return dflt;
  if (!it->value.IsBool()) return Result<bool>::Fail(at + "." + name + ": true or false");
  return it->value.GetBool();
}

}  // namespace engine::anim::json
