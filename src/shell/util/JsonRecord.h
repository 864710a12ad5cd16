// JSON text <-> registered records: the members of a JSON object set the record's serialized
// fields by name (bases first, declaration order), and a record writes back the same way.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Result.h"

namespace LuaFramework {

// Throws std::runtime_error unless type is a registered, default-constructible record.
void RequireJsonRecordType(const engine::reflect::TypeInfo& type);

// A new record of type from strict UTF-8 JSON text holding one object. Unknown members are
// ignored, missing ones and nulls on fields that cannot be absent keep their defaults, and a
// member of another JSON type fails. Throws std::runtime_error when type is not a registered,
// default-constructible record (a programming error).
engine::Result<std::shared_ptr<void>> ParseJsonRecord(const engine::reflect::TypeInfo& type,
                                                      std::string_view text);

// The compact JSON object of a record: every serialized field in order, absent values as
// null. Throws std::runtime_error for a value that JSON cannot carry (invalid UTF-8 text, a
// non-finite number, an object reference).
std::string WriteJsonRecord(const engine::reflect::TypeInfo& type, const void* record);

}  // namespace LuaFramework
