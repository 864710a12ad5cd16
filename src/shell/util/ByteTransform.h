// The resource byte transform's engine: XORs each byte with the low 8 bits of
// t/d1 + t/d2 (t = index + value) without dividing per byte, so whole bundles stream at
// memory speed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace LuaFramework {

// In place over data[0, size). t = index + value wraps as 32-bit two's complement and the
// divisions truncate toward zero, as in 32-bit signed arithmetic. d1 and d2 must be >= 1.
void TransformBytes(uint8_t* data, size_t size, int32_t value, int32_t d1, int32_t d2);

}  // namespace LuaFramework
