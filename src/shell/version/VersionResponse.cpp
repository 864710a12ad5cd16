/*
 * Turns the update service's JSON body into an action for the caller. ParseAnswer starts from an
 * answer that means failure and returns it untouched for an empty or unparsable body; otherwise
 * the type picks the kind, and the package lists are filled only for a new build or a content
 * update.
 */
#include "shell/version/VersionResponse.h"

#include <memory>

#include "engine/reflect/Bind.h"
#include "shell/util/JsonRecord.h"

namespace VersionSpace {

VersionAnswer VersionResponse::ParseAnswer(std::string_view body) {
  VersionAnswer answer;
  if (body.empty()) return answer;
  auto parsed = LuaFramework::ParseJsonRecord(engine::reflect::TypeOf<VersionResponse>(), body);
  if (!parsed) return answer;
  // The cast relies on the parser having been given this same type above.
  const auto& response = *std::static_pointer_cast<VersionResponse>(parsed.value());
  switch (response.type) {
    case -1: return answer;
    case 0: answer.kind = VersionAnswer::kUpToDate; return answer;
    case 1: answer.kind = VersionAnswer::kNewBuild; break;
    // For example, type 7 with size 500 becomes kContentUpdate with a total of 500 and one
    // package.
    default: answer.kind = VersionAnswer::kContentUpdate; break;
  }
  answer.size = response.size;
  answer.urls.push_back(response.url);
  answer.sizes.push_back(response.size);
  // The three lists grow together, so one index describes one package.
  answer.sha256s.push_back(response.sha256.value_or(""));
  return answer;
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<VersionResponse>("VersionResponse")
      .Module("VersionSpace")
      .Hidden()
      .Doc("The update service's JSON answer")
      .Constructor<>()
      .Doc("An empty answer (type -1)")
      .Field("serverstatus", &VersionResponse::serverstatus)
      .Doc("The service's status code")
      .Field("type", &VersionResponse::type)
      .Doc("0 up to date, 1 a new application build, any other a content update")
      .Field("url", &VersionResponse::url)
      .Doc("The new build's page or the package to download")
      .Field("size", &VersionResponse::size)
      .Doc("The package's size in bytes")
      .Field("sha256", &VersionResponse::sha256)
      .Doc("The package's SHA-256 in lowercase hex, when announced");
}

}  // namespace VersionSpace
