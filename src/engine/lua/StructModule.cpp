// "struct": binary records packed to and unpacked from Lua strings.
//   ">" big endian, "<" little endian, "=" native, "![n]" alignment (n or the native maximum)
//   "x" pad byte, "b"/"B" char, "h"/"H" short, "l"/"L" long (8 bytes), "T" size_t,
//   "i[n]"/"I[n]" integer of n bytes (default 4), "f" float, "d" double,
//   "s" zero-terminated string, "c[n]" n chars (c0: the whole string / the length unpacked last)
#include <cstdint>
#include <cstring>
#include <lua.hpp>
#include <string>

#include "engine/lua/NativeModules.h"

namespace engine::lua {

namespace {

// Bounds "i" and "I", and sizes the buffer in PutInteger; it matches the 8 bytes of the uint64_t
// that carries each integer.
constexpr int kMaxIntSize = 8;
// The alignment a bare "!" selects; an explicit "!n" may be larger.
constexpr size_t kMaxAlign = 8;

// Settings made by the format string. Each call starts with a fresh one, and a change holds for
// the items after it.
struct Header {
  bool little = true;  // x86_64 is little endian
  size_t align = 1;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads decimal digits and moves fmt past them; without a digit fmt stays put and dflt is
// returned. The limit is tested before each multiplication, so n stays far from overflowing.
size_t ReadNumber(lua_State* L, const char** fmt, size_t dflt) {
  if (!IsDigit(**fmt)) return dflt;
  size_t n = 0;
  while (IsDigit(**fmt)) {
    if (n > 100000000) luaL_error(L, "struct: size in format too large");
    n = n * 10 + size_t(*(*fmt)++ - '0');
  }
  return n;
}

// The size of the next item, or 0 for items that are not fixed ("s", "c0") or set options.
size_t OptSize(lua_State* L, char opt, const char** fmt) {
  switch (opt) {
    case 'B':
    case 'b': return 1;
    case 'H':
    case 'h': return 2;
    case 'L':
    case 'l': return 8;
    case 'T': return sizeof(size_t);
    case 'f': return sizeof(float);
    case 'd': return sizeof(double);
    case 'x': return 1;
    // A bare "c" is one char, while "c0" gives 0, which the callers treat as a variable length.
    case 'c': return ReadNumber(L, fmt, 1);
    case 'i':
    case 'I': {
      size_t sz = ReadNumber(L, fmt, 4);
      if (sz == 0 || sz > kMaxIntSize)
        luaL_error(L, "struct: integral size %d is not in [1,%d]", int(sz), kMaxIntSize);
      return sz;
    }
    // Unknown letters also end up here, so callers must reject them themselves.
    default: return 0;
  }
}

// Padding needed before an item, aligned to the smaller of its size and the "!" setting. At pos 5
// with size 4 and alignment 8, align is 4 and the gap is (4 - 1) & 3 = 3, giving pos 8; the last
// mask turns a full 4 into 0. Sizes that are not a power of 2, such as "c3" under "!8", get no
// padding.
size_t Gap(size_t pos, size_t size, const Header& h) {
  size_t align = size < h.align ? size : h.align;
  if (align <= 1 || (align & (align - 1)) != 0) return 0;
  return (align - (pos & (align - 1))) & (align - 1);
}

// Returns true when the option only changed settings or was a space, so the caller moves on
// without consuming a value or data.
bool Control(lua_State* L, char opt, const char** fmt, Header& h) {
  switch (opt) {
    case ' ': return true;
    case '>': h.little = false; return true;
    case '<': h.little = true; return true;
    case '=': h.little = true; return true;
    case '!': {
      size_t a = ReadNumber(L, fmt, kMaxAlign);
      if (a == 0 || (a & (a - 1)) != 0)
        luaL_error(L, "struct: alignment %d is not a power of 2", int(a));
      h.align = a;
      return true;
    }
    default: return false;
  }
}

// Takes the lowest byte first and places it from the front or the back. Higher bytes that do not
// fit are dropped, so 300 packed as "B" becomes 44.
void PutInteger(luaL_Buffer* b, uint64_t v, bool little, size_t size) {
  char buf[kMaxIntSize];
  for (size_t i = 0; i < size; ++i) {
    buf[little ? i : size - 1 - i] = char(v & 0xff);
    v >>= 8;
  }
  luaL_addlstring(b, buf, size);
}

// Reads from the most significant byte down, whichever end that is.
uint64_t GetInteger(const char* p, bool little, size_t size, bool isSigned) {
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte = uint8_t(p[little ? size - 1 - i : i]);
    v = (v << 8) | byte;
  }
  if (isSigned && size < 8) {
    // Extends the sign bit: for two bytes 0xFFFE the mask is 0x8000, the xor gives 0x7FFE, and
    // subtracting the mask wraps to -2. Eight bytes already fill the type.
    uint64_t mask = uint64_t(1) << (size * 8 - 1);
    v = (v ^ mask) - mask;
  }
  return v;
}

// Copies the value's bytes in memory order, which is little endian here, and mirrors them for big
// endian. size is at most 8.
void PutFloatBytes(luaL_Buffer* b, const void* src, size_t size, bool little) {
  char buf[8];
  std::memcpy(buf, src, size);
  if (!little)
    for (size_t i = 0; i < size / 2; ++i) std::swap(buf[i], buf[size - 1 - i]);
  luaL_addlstring(b, buf, size);
}

int Pack(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  Header h;
  int arg = 2;
  size_t total = 0;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (*fmt) {
    char opt = *fmt++;
    if (Control(L, opt, &fmt, h)) continue;
    size_t size = OptSize(L, opt, &fmt);
    // Offsets count from the start of the packed string, so total must include padding as well as
    // items.
    size_t gap = Gap(total, size, h);
    total += gap;
    while (gap--) luaL_addchar(&b, '\0');
    switch (opt) {
      case 'b':
      case 'B':
      case 'h':
      case 'H':
      case 'l':
      case 'L':
      case 'T':
      case 'i':
      case 'I': {
        lua_Number n = luaL_checknumber(L, arg++);
        // Written so that NaN fails too: only a number an integer can hold is converted.
        luaL_argcheck(L, n >= -0x1p63 && n < 0x1p64, arg - 1, "integer out of range");
        // Negative numbers go through int64_t because converting a negative double straight to an
        // unsigned type is undefined. Fractions are cut toward zero.
        uint64_t v = n < 0 ? uint64_t(int64_t(n)) : uint64_t(n);
        PutInteger(&b, v, h.little, size);
        break;
      }
      case 'x': luaL_addchar(&b, '\0'); break;
      case 'f': {
        float f = float(luaL_checknumber(L, arg++));
        PutFloatBytes(&b, &f, sizeof f, h.little);
        break;
      }
      case 'd': {
        double d = luaL_checknumber(L, arg++);
        PutFloatBytes(&b, &d, sizeof d, h.little);
        break;
      }
      case 'c':
      case 's': {
        size_t len = 0;
        const char* s = luaL_checklstring(L, arg++, &len);
        if (opt == 's') {
          luaL_addlstring(&b, s, len);
          luaL_addchar(&b, '\0');
          size = len + 1;
        } else {
          // "c0" writes the whole string without its length; the format must pack that separately.
          // With "cn" a longer string is cut to n chars and a shorter one is an error.
          if (size == 0) size = len;
          luaL_argcheck(L, len >= size, arg - 1, "string too short");
          luaL_addlstring(&b, s, size);
        }
        break;
      }
      default: return luaL_error(L, "struct: invalid format option '%c'", opt);
    }
    total += size;
  }
  luaL_pushresult(&b);
  return 1;
}

int Unpack(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  size_t len = 0;
  const char* data = luaL_checklstring(L, 2, &len);
  lua_Number start = luaL_optnumber(L, 3, 1);
  // Written so that NaN fails too: a number becomes a size only once it is known to fit.
  luaL_argcheck(L, start >= 1, 3, "offset must be 1 or greater");
  luaL_argcheck(L, start <= lua_Number(len) + 1, 3, "offset past the end of the data");
  // Lua offsets start at 1 and pos at 0. A start of len + 1 is allowed and leaves nothing to read.
  size_t pos = size_t(start) - 1;
  Header h;
  int n = 0;
  while (*fmt) {
    char opt = *fmt++;
    if (Control(L, opt, &fmt, h)) continue;
    size_t size = OptSize(L, opt, &fmt);
    pos += Gap(pos, size, h);
    // pos is compared first so that len - pos cannot wrap below zero. Items of variable size pass
    // with 0 and check their own length.
    if (pos > len || size > len - pos) return luaL_error(L, "struct: data string too short");
    // Room for this item's result and for the final position.
    luaL_checkstack(L, 2, "too many results");
    switch (opt) {
      case 'b':
      case 'h':
      case 'l':
      case 'i':
        lua_pushnumber(L, lua_Number(int64_t(GetInteger(data + pos, h.little, size, true))));
        ++n;
        break;
      case 'B':
      case 'H':
      case 'L':
      case 'T':
      case 'I':
        lua_pushnumber(L, lua_Number(GetInteger(data + pos, h.little, size, false)));
        ++n;
        break;
      case 'x': break;
      case 'f': {
        char buf[4];
        std::memcpy(buf, data + pos, 4);
        if (!h.little) std::swap(buf[0], buf[3]), std::swap(buf[1], buf[2]);
        float f;
        std::memcpy(&f, buf, 4);
        lua_pushnumber(L, f);
        ++n;
        break;
      }
      case 'd': {
        char buf[8];
        std::memcpy(buf, data + pos, 8);
        if (!h.little)
          for (int i = 0; i < 4; ++i) std::swap(buf[i], buf[7 - i]);
        double d;
        std::memcpy(&d, buf, 8);
        lua_pushnumber(L, d);
        ++n;
        break;
      }
      case 'c': {
        if (size == 0) {
          // The length is the number unpacked just before.
          if (n == 0 || !lua_isnumber(L, -1))
            return luaL_error(L, "struct: format 'c0' needs a previous size");
          lua_Number ln = lua_tonumber(L, -1);
          // The length is used up and is not a result: "Bc0" on a byte 3 followed by "abc" returns
          // "abc" and 5.
          lua_pop(L, 1);
          --n;
          // Unpacked bytes may hold NaN or infinity: only a length in range becomes a size.
          if (!(ln >= 0 && ln <= lua_Number(len - pos)))
            return luaL_error(L, "struct: length %f is not within the data", double(ln));
          size = size_t(ln);
        }
        lua_pushlstring(L, data + pos, size);
        ++n;
        break;
      }
      case 's': {
        const void* end = std::memchr(data + pos, '\0', len - pos);
        if (!end) return luaL_error(L, "struct: unfinished string in data");
        // Counts the terminator so that pos moves past it, while the pushed string leaves it out.
        size = size_t(static_cast<const char*>(end) - (data + pos)) + 1;
        lua_pushlstring(L, data + pos, size - 1);
        ++n;
        break;
      }
      default: return luaL_error(L, "struct: invalid format option '%c'", opt);
    }
    pos += size;
  }
  // The last result is the 1-based offset after the data read, ready to be passed as the start of
  // the next unpack.
  lua_pushnumber(L, lua_Number(pos + 1));
  return n + 1;
}

// Adds up sizes and padding as Pack does: "bi" is 5, and "!bi" is 8 because the integer moves from
// offset 1 to 4.
int Size(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  Header h;
  size_t pos = 0;
  while (*fmt) {
    char opt = *fmt++;
    if (Control(L, opt, &fmt, h)) continue;
    size_t size = OptSize(L, opt, &fmt);
    if (opt == 's' || (opt == 'c' && size == 0))
      return luaL_argerror(L, 1, "variable-size format in struct.size");
    // The variable-size items are already refused, so a size of 0 here means an unknown letter.
    if (size == 0) return luaL_error(L, "struct: invalid format option '%c'", opt);
    pos += Gap(pos, size, h) + size;
  }
  lua_pushnumber(L, lua_Number(pos));
  return 1;
}

}  // namespace

int luaopen_struct(lua_State* L) {
  static const luaL_Reg fns[] = {
      {"pack", Pack}, {"unpack", Unpack}, {"size", Size}, {nullptr, nullptr}};
  lua_newtable(L);
  // With a null name the functions go into the table on top of the stack and no global is set;
  // that table is the result.
  luaL_register(L, nullptr, fns);
  return 1;
}

}  // namespace engine::lua
