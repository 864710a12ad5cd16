/*
 * Writes and reads game-server messages, twice over: the C++ ByteBuffer, and Lua code that does
 * the same work on a plain struct in script memory. A buffer is writing, reading or closed, and
 * its operations check that state first. A script's buffer stays a struct until a call needs the
 * C++ object; FromScript then copies its state over, and later calls go to that object. Received
 * messages take the opposite way, from HandToScripts to the script side's Deliver and on to
 * Network.OnSocket. Both sides must produce the same bytes, so a change of layout has to be made
 * in both.
 */
#include "shell/network/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "engine/lua/ClassScript.h"
#include "engine/reflect/Bind.h"
#include "shell/core/Facade.h"
#include "shell/network/Converter.h"
#include "shell/network/NetworkManager.h"
#include "shell/script/LuaManager.h"
#include "shell/script/UtilScript.h"

namespace LuaFramework {
namespace {

// Most messages are small; one allocation up front saves the doubling steps from zero.
constexpr size_t INITIAL_CAPACITY = 64;

// Converter has no 64-bit little-endian overload, and the wire needs one for longs.
constexpr int64_t LittleEndian64(int64_t v) {
  // The branch is picked at compile time. The same function serves writing and reading, because
  // swapping the bytes twice gives back the original value.
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    return Converter::swapByteOrder(v);
  }
}

}  // namespace

// A type of its own, so a caller can tell a message that ran out from misuse of the buffer, which
// throws a plain runtime_error.
ByteBuffer::EndOfData::EndOfData() : std::runtime_error("ByteBuffer: end of data") {}

// The vector is resized and not merely reserved: its size is the room available, and written_
// counts the bytes really in use. Code that wants the message must stop at written_.
ByteBuffer::ByteBuffer() : mode_(Mode::Write) { stream_.resize(INITIAL_CAPACITY); }

// In read mode the vector's size is the end of the message, with no spare room behind it, unlike
// in write mode.
ByteBuffer::ByteBuffer(std::vector<uint8_t> data) : stream_(std::move(data)), mode_(Mode::Read) {}

// Copies the bytes, so the caller's memory may go away or be reused as soon as the constructor
// returns.
ByteBuffer::ByteBuffer(std::span<const uint8_t> data)
    : stream_(data.begin(), data.end()), mode_(Mode::Read) {}

ByteBuffer::ByteBuffer(std::string_view bytes)
    : stream_(reinterpret_cast<const uint8_t*>(bytes.data()),
              reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()),
      mode_(Mode::Read) {}

// An absent value and an empty one differ: no vector gives a buffer for writing, while a vector of
// no bytes gives one for reading whose first read throws EndOfData.
ByteBuffer::ByteBuffer(std::optional<std::vector<uint8_t>> data) {
  if (data) {
    stream_ = std::move(*data);
    mode_ = Mode::Read;
  } else {
    stream_.resize(INITIAL_CAPACITY);
    mode_ = Mode::Write;
  }
}

// Names the operation and the state the buffer was found in, so op carries its own parentheses. A
// second Close, for example, reports "ByteBuffer: Close() after Close()".
void ByteBuffer::ThrowMisuse(const char* op) const {
  std::string text = "ByteBuffer: ";
  text += op;
  switch (mode_) {
    case Mode::Closed: text += " after Close()"; break;
    case Mode::Read: text += " on a read-mode buffer"; break;
    case Mode::Write: text += " on a write-mode buffer"; break;
  }
  throw std::runtime_error(text);
}

// Doubling keeps many small writes from reallocating each time, and the other bound covers a
// single write larger than that. With 64 bytes of room and 60 used, 10 more give max(128, 70) =
// 128, and 200 more give max(128, 260) = 260.
void ByteBuffer::Grow(size_t count) {
  stream_.resize(std::max(stream_.size() * 2, written_ + count));
}

// Shared by the array writers: a four-byte big-endian count, then the bytes. The size is checked
// before the prefix is written, so a refused array leaves the buffer as it was. Three bytes go out
// as 00 00 00 03 and the three bytes; an empty array is just four zero bytes.
void ByteBuffer::AppendArray(const void* bytes, size_t count, const char* op) {
  if (count > static_cast<size_t>(INT32_MAX)) {
    // The length prefix is a signed 32-bit field; a wrong prefix would desync the stream.
    throw std::runtime_error(std::string("ByteBuffer: ") + op + " of " + std::to_string(count) +
                             " bytes does not fit a 32-bit length");
  }
  WriteInt(static_cast<int32_t>(count));
  if (count != 0) Append(bytes, count);
}

// Returns the value in wire order, so each caller converts it. The bytes are copied with memcpy
// because a field can start at an address that is not aligned for T.
template <typename T>
T ByteBuffer::Take(const char* op) {
  RequireRead(op);
  // Compares what is left with the width, which cannot wrap because position_ stays within the
  // stream. The throw comes before position_ moves: with three bytes left, an int read fails and
  // those three can still be read one at a time.
  if (stream_.size() - position_ < sizeof(T)) [[unlikely]]
    throw EndOfData();
  T v;
  std::memcpy(&v, stream_.data() + position_, sizeof(T));
  position_ += sizeof(T);
  return v;
}

// Gives what there is when the message is shorter than asked: with 5 bytes left and a count of 8
// it returns 5 and does not throw. The span points into stream_, so callers copy it before the
// buffer changes. It makes no mode check of its own; callers read a length through Take first,
// which does.
std::span<const uint8_t> ByteBuffer::TakeUpTo(size_t count) {
  const size_t n = std::min(count, stream_.size() - position_);
  std::span<const uint8_t> body(stream_.data() + position_, n);
  position_ += n;
  return body;
}

// The sign is tested before the conversion to size_t, where -1 would turn into a huge count and
// make TakeUpTo swallow the rest of the message. The prefix has already been consumed when this
// throws.
size_t ByteBuffer::TakeArrayLength(const char* op) {
  const int32_t length = Converter::GetBigEndian(Take<int32_t>(op));
  if (length < 0) {
    throw std::runtime_error(std::string("ByteBuffer: ") + op + " read a negative length " +
                             std::to_string(length));
  }
  return static_cast<size_t>(length);
}

void ByteBuffer::WriteByte(uint8_t v) {
  RequireWrite("WriteByte()");
  Append(&v, 1);
}

// Little-endian, unlike WriteInt: 0x0102 goes out as 02 01.
void ByteBuffer::WriteShort(int16_t v) {
  RequireWrite("WriteShort()");
  const int16_t wire = Converter::GetLittleEndian(v);
  Append(&wire, sizeof wire);
}

// Big-endian: 0x01020304 goes out as 01 02 03 04. ReadInt expects the other order, since the two
// serve opposite directions of the connection, so a value written here does not come back through
// ReadInt. The array prefixes are big-endian both ways.
void ByteBuffer::WriteInt(int32_t v) {
  RequireWrite("WriteInt()");
  const int32_t wire = Converter::GetBigEndian(v);
  Append(&wire, sizeof wire);
}

// The low byte goes first: 1 becomes 01 followed by seven zero bytes.
void ByteBuffer::WriteLong(int64_t v) {
  RequireWrite("WriteLong()");
  const int64_t wire = LittleEndian64(v);
  Append(&wire, sizeof wire);
}

// Floats travel as their bit patterns so a NaN payload reaches the peer unchanged.
void ByteBuffer::WriteFloat(float v) {
  RequireWrite("WriteFloat()");
  const uint32_t wire = Converter::GetBigEndian(std::bit_cast<uint32_t>(v));
  Append(&wire, sizeof wire);
}

void ByteBuffer::WriteDouble(double v) {
  RequireWrite("WriteDouble()");
  const int64_t wire = Converter::GetBigEndian(std::bit_cast<int64_t>(v));
  Append(&wire, sizeof wire);
}

// The count is in bytes and not in characters, so a two-byte UTF-8 letter counts as 2. The cast to
// a signed type only carries the bits: 40000 is stored as a negative short, and ReadString turns
// it back into 40000. An empty string is just two zero bytes.
void ByteBuffer::WriteString(std::string_view utf8) {
  RequireWrite("WriteString()");
  const int16_t wire = Converter::GetLittleEndian(static_cast<int16_t>(utf8.size() & 0xFFFF));
  Append(&wire, sizeof wire);
  if (!utf8.empty()) Append(utf8.data(), utf8.size());
}

// A missing array is an error, while an empty one is written as a count of 0. The mode is checked
// first, so a closed buffer reports that it is closed even when bytes is null.
void ByteBuffer::WriteBytes(const std::vector<uint8_t>* bytes) {
  RequireWrite("WriteBytes()");
  if (bytes == nullptr) throw std::runtime_error("ByteBuffer: WriteBytes() of nothing");
  AppendArray(bytes->data(), bytes->size(), "WriteBytes()");
}

void ByteBuffer::WriteBytes(std::span<const uint8_t> bytes) {
  RequireWrite("WriteBytes()");
  AppendArray(bytes.data(), bytes.size(), "WriteBytes()");
}

// Goes through the same AppendArray as WriteBytes, so the layouts cannot drift apart; only the
// name shown in an error differs.
void ByteBuffer::WriteBuffer(std::string_view byteString) {
  RequireWrite("WriteBuffer()");
  AppendArray(byteString.data(), byteString.size(), "WriteBuffer()");
}

uint8_t ByteBuffer::ReadByte() { return Take<uint8_t>("ReadByte()"); }

int16_t ByteBuffer::ReadShort() { return Converter::GetLittleEndian(Take<int16_t>("ReadShort()")); }

// Little-endian, as opposed to WriteInt and to the array length, which TakeArrayLength converts
// from big-endian itself. Reading an array prefix through this member would give the wrong count.
int32_t ByteBuffer::ReadInt() { return Converter::GetLittleEndian(Take<int32_t>("ReadInt()")); }

int64_t ByteBuffer::ReadLong() { return LittleEndian64(Take<int64_t>("ReadLong()")); }

// The order is put right on the integer and only then are the bits taken as a float, so a NaN
// keeps its payload.
float ByteBuffer::ReadFloat() {
  return std::bit_cast<float>(Converter::GetBigEndian(Take<uint32_t>("ReadFloat()")));
}

double ByteBuffer::ReadDouble() {
  return std::bit_cast<double>(Converter::GetBigEndian(Take<int64_t>("ReadDouble()")));
}

// The cast to uint16_t makes counts from 32768 to 65535 come out positive. A missing prefix throws
// EndOfData, but a body shorter than its prefix does not: the string then holds the bytes that
// were there.
std::string ByteBuffer::ReadString() {
  const auto length =
      static_cast<uint16_t>(Converter::GetLittleEndian(Take<int16_t>("ReadString()")));
  const auto body = TakeUpTo(length);
  return std::string(reinterpret_cast<const char*>(body.data()), body.size());
}

// A negative count throws, a count beyond the end gives the remaining bytes, and 0 gives an empty
// array.
std::vector<uint8_t> ByteBuffer::ReadBytes() {
  const auto body = TakeUpTo(TakeArrayLength("ReadBytes()"));
  return std::vector<uint8_t>(body.begin(), body.end());
}

// The string is built from a pointer and a length, so zero bytes inside the data do not cut it
// short.
std::string ByteBuffer::ReadBuffer() {
  const auto body = TakeUpTo(TakeArrayLength("ReadBuffer()"));
  return std::string(reinterpret_cast<const char*>(body.data()), body.size());
}

// Cuts at written_, since the vector behind it usually has unused room. The result is a copy and
// the buffer stays open, so later writes do not change it.
std::vector<uint8_t> ByteBuffer::ToBytes() {
  RequireWrite("ToBytes()");
  return std::vector<uint8_t>(stream_.begin(), stream_.begin() + written_);
}

void ByteBuffer::Flush() { RequireWrite("Flush()"); }

// Swapping with an empty vector gives the memory back at once, where clear() would keep the
// capacity. The counters are reset so that nothing refers to the released bytes. Closing twice is
// misuse and throws.
void ByteBuffer::Close() {
  if (mode_ == Mode::Closed) ThrowMisuse("Close()");
  std::vector<uint8_t>().swap(stream_);
  written_ = 0;
  position_ = 0;
  mode_ = Mode::Closed;
}

namespace {

using engine::reflect::Bytes;
using engine::reflect::Value;

// Buffers made by scripts live in script memory as this struct, read and written by compiled
// Lua code through the FFI (the source below); its layout is declared there too. The first
// time one has to be a C++ object (passed to C++, or a call the script side does not handle,
// errors included) it becomes one, and every later call on it goes to that object.
struct ScriptBuffer {
  // Points at the inline bytes, at a larger FFI array, or, for a message over 64 bytes, straight
  // into the Lua string it came from. A pointer does not keep its memory alive for the collector,
  // so the script's keep table holds the array or string for as long as the buffer lives. Lua
  // strings must not change, which is why bytes are stored through this pointer in write mode
  // only.
  uint8_t* data;  // `bytes` until the buffer outgrows them
  int32_t size;   // write mode: bytes written; read mode: bytes in the message
  // The script side refuses to grow past 0x3fffffff bytes, so doubling a smaller capacity still
  // fits this signed field. A longer message becomes a C++ object and grows there.
  int32_t cap;    // write mode: room at `data`
  // Stays between 0 and size. The script readers check the room first and move it only for a read
  // they complete.
  int32_t pos;    // read mode: the next byte to read
  int32_t mode;   // ScriptMode
  // The script source declares the same 64 bytes and repeats the number as INLINE; all three have
  // to change together. A message that fits here needs no second allocation.
  uint8_t bytes[64];
};
// The script source repeats these numbers as WRITE, READ, CLOSED and HANDED. Handed means a C++
// object has taken over: the struct is emptied, the fast paths refuse it, and calls are sent to
// the object.
enum ScriptMode : int32_t {
  kScriptWrite = 0,
  kScriptRead = 1,
  kScriptClosed = 2,
  kScriptHanded = 3
};

// The chunk first saves the registered members in general, then puts its own versions in their
// place. A fast path runs only when the struct, its mode, the argument's type and the number of
// arguments all fit; otherwise the saved member does the work, so errors are worded in one place,
// by C++. Size and position change only once the room or the bytes are known to be there, so a
// call that is passed on starts from an untouched buffer. Surplus arguments are passed on too, so
// the member sees what the script gave.
constexpr const char* kScriptSource = R"LUA(
local cls, helpers = ...
local ffi, bit = require("ffi"), require("bit")
local bor, band, lshift = bit.bor, bit.band, bit.lshift
local istype, fstring, fcopy, cast = ffi.istype, ffi.string, ffi.copy, ffi.cast
local type, select, tostring, error, setmetatable = type, select, tostring, error, setmetatable

-- ScriptBuffer's layout (ByteBuffer.cpp); the names keep scripts from meeting them by chance.
local Buf = ffi.typeof([[struct {
  uint8_t *_data; int32_t _size, _cap, _pos, _mode; uint8_t _bytes[64];
}]])
local INLINE, LIMIT = 64, 0x3fffffff
local WRITE, READ, CLOSED, HANDED = 0, 1, 2, 3
local bytesOf = ffi.typeof("uint8_t[?]")
local bytePtr = ffi.typeof("uint8_t *")
-- Number conversions as the C++ members make them: to a 64-bit integer by truncation, then
-- the low bytes; floats through their bit patterns.
local U = ffi.new("union { int64_t l; uint8_t b[8]; float f; double d; }")

local keep = setmetatable({}, {__mode = "k"})    -- buffer -> memory its data points into
local handed = setmetatable({}, {__mode = "k"})  -- buffer -> proxy of its C++ object

local names = {"New", "Close", "WriteByte", "WriteShort", "WriteInt", "WriteLong", "WriteFloat",
  "WriteDouble", "WriteString", "WriteBytes", "WriteBuffer", "ReadByte", "ReadShort", "ReadInt",
  "ReadLong", "ReadFloat", "ReadDouble", "ReadString", "ReadBytes", "ReadBuffer", "ToBytes",
  "Flush", "Deliver"}
local general = {}
for _, name in ipairs(names) do general[name] = cls[name] end

local wrapManagers  -- below: the direct send, set up once a manager's metatable exists

local function object(b)
  local p = handed[b]
  if p == nil then
    if wrapManagers then wrapManagers() end
    p = helpers.adopt(b)
    handed[b] = p
    b._mode, b._data, b._size, b._cap, b._pos = HANDED, nil, 0, 0, 0
    keep[b] = nil
  end
  return p
end
helpers.to_object(function(x) if istype(Buf, x) then return object(x) end end)

-- The arguments up to the last one that is not nil. The fast paths take fixed parameters
-- (vararg functions are not compiled on their own) and pass on what they were given.
local function given(a, b, c)
  if c ~= nil then return a, b, c elseif b ~= nil then return a, b elseif a ~= nil then return a end
end

-- Everything the fast paths below do not take: the C++ member, on the C++ object.
local function generalPath(name)
  local f = general[name]
  return function(...)
    local self = ...
    if istype(Buf, self) then return f(object(self), select(2, ...)) end
    return f(...)
  end
end

-- Room for n more bytes in a write-mode buffer; false past what the struct can count.
local function room(b, n)
  local need = b._size + n
  if need <= b._cap then return true end
  if need > LIMIT then return false end
  local cap = b._cap * 2
  if cap < need then cap = need end
  local mem = bytesOf(cap)
  fcopy(mem, b._data, b._size)
  keep[b] = mem
  b._data, b._cap = mem, cap
  return true
end

local M = {}

local newGeneral = general.New
function M.New(data, extra)
  if data == nil and extra == nil then
    local b = Buf()
    b._data, b._cap = b._bytes, INLINE
    return b
  elseif type(data) == "string" and extra == nil then
    local b, len = Buf(), #data
    if len <= INLINE then
      fcopy(b._bytes, data, len)
      b._data = b._bytes
    else
      keep[b] = data
      b._data = cast(bytePtr, data)
    end
    b._size, b._mode = len, READ
    return b
  end
  return newGeneral(given(data, extra))
end

local function writer(name, width, store)
  local slow = generalPath(name)
  M[name] = function(self, v, extra)
    if istype(Buf, self) and self._mode == WRITE and type(v) == "number" and extra == nil then
      local n = self._size
      if n + width <= self._cap or room(self, width) then
        store(self._data, n, v)
        self._size = n + width
        return
      end
    end
    return slow(given(self, v, extra))
  end
end
writer("WriteByte", 1, function(d, n, v) U.l = v; d[n] = U.b[0] end)
writer("WriteShort", 2, function(d, n, v) U.l = v; d[n], d[n + 1] = U.b[0], U.b[1] end)
writer("WriteInt", 4, function(d, n, v)
  U.l = v; d[n], d[n + 1], d[n + 2], d[n + 3] = U.b[3], U.b[2], U.b[1], U.b[0]
end)
writer("WriteLong", 8, function(d, n, v) U.l = v; fcopy(d + n, U, 8) end)
writer("WriteFloat", 4, function(d, n, v)
  U.f = v; d[n], d[n + 1], d[n + 2], d[n + 3] = U.b[3], U.b[2], U.b[1], U.b[0]
end)
writer("WriteDouble", 8, function(d, n, v)
  U.d = v
  d[n], d[n + 1], d[n + 2], d[n + 3] = U.b[7], U.b[6], U.b[5], U.b[4]
  d[n + 4], d[n + 5], d[n + 6], d[n + 7] = U.b[3], U.b[2], U.b[1], U.b[0]
end)

-- A length prefix of `width` bytes (2: little-endian, 4: big-endian), then the string's bytes.
local function stringWriter(name, width)
  local slow = generalPath(name)
  M[name] = function(self, s, extra)
    if istype(Buf, self) and self._mode == WRITE and type(s) == "string" and extra == nil then
      local n, len = self._size, #s
      if n + width + len <= self._cap or room(self, width + len) then
        local d = self._data
        if width == 2 then
          d[n], d[n + 1] = band(len, 0xff), band(len, 0xff00) / 256
        else
          d[n], d[n + 1], d[n + 2], d[n + 3] = band(len / 16777216, 0xff), band(len / 65536, 0xff), band(len / 256, 0xff), band(len, 0xff)
        end
        fcopy(d + n + width, s, len)
        self._size = n + width + len
        return
      end
    end
    return slow(given(self, s, extra))
  end
end
stringWriter("WriteString", 2)
stringWriter("WriteBytes", 4)
stringWriter("WriteBuffer", 4)

local function reader(name, width, load)
  local slow = generalPath(name)
  M[name] = function(self, extra)
    if istype(Buf, self) and self._mode == READ and extra == nil then
      local p = self._pos
      if p + width <= self._size then
        self._pos = p + width
        return load(self._data, p)
      end
    end
    return slow(given(self, extra))
  end
end
reader("ReadByte", 1, function(d, p) return d[p] end)
reader("ReadShort", 2, function(d, p)
  local x = bor(d[p], lshift(d[p + 1], 8))
  return x - band(x, 0x8000) * 2
end)
reader("ReadInt", 4, function(d, p)
  return bor(d[p], lshift(d[p + 1], 8), lshift(d[p + 2], 16), lshift(d[p + 3], 24))
end)
reader("ReadLong", 8, function(d, p)
  local lo = bor(d[p], lshift(d[p + 1], 8), lshift(d[p + 2], 16), lshift(d[p + 3], 24))
  local hi = bor(d[p + 4], lshift(d[p + 5], 8), lshift(d[p + 6], 16), lshift(d[p + 7], 24))
  return hi * 4294967296 + lo % 4294967296
end)
reader("ReadFloat", 4, function(d, p)
  U.b[3], U.b[2], U.b[1], U.b[0] = d[p], d[p + 1], d[p + 2], d[p + 3]
  return U.f
end)
reader("ReadDouble", 8, function(d, p)
  U.b[7], U.b[6], U.b[5], U.b[4] = d[p], d[p + 1], d[p + 2], d[p + 3]
  U.b[3], U.b[2], U.b[1], U.b[0] = d[p + 4], d[p + 5], d[p + 6], d[p + 7]
  return U.d
end)

-- A length prefix, then as many of its bytes as there are; a negative length is left to C++.
local function stringReader(name, width)
  local slow = generalPath(name)
  M[name] = function(self, extra)
    if istype(Buf, self) and self._mode == READ and extra == nil then
      local p, size, d = self._pos, self._size, self._data
      if p + width <= size then
        local len
        if width == 2 then
          len = bor(d[p], lshift(d[p + 1], 8))
        else
          len = bor(lshift(d[p], 24), lshift(d[p + 1], 16), lshift(d[p + 2], 8), d[p + 3])
        end
        if len >= 0 then
          local left = size - p - width
          if len > left then len = left end
          self._pos = p + width + len
          return fstring(d + p + width, len)
        end
      end
    end
    return slow(given(self, extra))
  end
end
stringReader("ReadString", 2)
stringReader("ReadBytes", 4)
stringReader("ReadBuffer", 4)

local toBytesSlow, flushSlow, closeSlow = generalPath("ToBytes"), generalPath("Flush"), generalPath("Close")
function M.ToBytes(self, extra)
  if istype(Buf, self) and self._mode == WRITE and extra == nil then
    return fstring(self._data, self._size)
  end
  return toBytesSlow(given(self, extra))
end
function M.Flush(self, extra)
  if istype(Buf, self) and self._mode == WRITE and extra == nil then return end
  return flushSlow(given(self, extra))
end
function M.Close(self, extra)
  if istype(Buf, self) and (self._mode == WRITE or self._mode == READ) and extra == nil then
    self._mode, self._data, self._size, self._cap, self._pos = CLOSED, nil, 0, 0, 0
    keep[self] = nil
    return
  end
  return closeSlow(given(self, extra))
end

-- NetworkManager:SendMessage(buffer) of a write-mode buffer made here hands its bytes to the
-- connection from script memory (the manager's C entry point, which runs no script code) and
-- closes the buffer as the member does; anything else (not connected, a manager that is gone,
-- other arguments) takes the member itself, which warns and raises as it always has. Managers
-- find their members through their proxies' shared metatable, built the first time a manager
-- reaches the scripts; it is looked for whenever a buffer becomes a C++ object until found,
-- so the first send, which goes the member's way, sets up the direct way for the next ones.
local sendBytes = ffi.cast("int32_t (*)(uint64_t, const uint8_t *, int32_t)", SEND_ENTRY)
local managerName = "LuaFramework.NetworkManager"
local managerIds = setmetatable({}, {__mode = "k"})  -- proxy -> its instance id
local getmetatable, rawget, pairs, pcall = getmetatable, rawget, pairs, pcall
local getregistry = debug.getregistry

local function sendWith(meta, member)
  -- Vararg, so the member sees exactly the arguments given (none is not a nil); the loops
  -- that send are compiled with it inlined.
  return function(self, ...)
    local b, extra = ...
    if istype(Buf, b) and b._mode == WRITE and extra == nil and getmetatable(self) == meta then
      local id = managerIds[self]
      if id == nil then
        local ok, v = pcall(self.GetInstanceID, self)
        if ok and type(v) == "number" then id = v else id = false end
        managerIds[self] = id
      end
      if id and sendBytes(id, b._data, b._size) == 1 then
        b._mode, b._data, b._size, b._cap, b._pos = CLOSED, nil, 0, 0, 0
        keep[b] = nil
        return
      end
    end
    return member(self, ...)
  end
end

function wrapManagers()
  for _, meta in pairs(getregistry()) do
    if type(meta) == "table" and rawget(meta, "__name") == managerName then
      local index = rawget(meta, "__index")
      if type(index) ~= "function" then return end
      wrapManagers = nil
      local send
      rawset(meta, "__index", function(self, k)
        if k == "SendMessage" then
          if send == nil then send = sendWith(meta, index(self, k)) end
          return send
        end
        return index(self, k)
      end)
      return
    end
  end
end

-- A message from the game connection: the same reader as New(data) makes, handed to
-- Network.OnSocket found the way C++ finds a script function (raw lookups from the globals;
-- nothing happens without one). A tail call, so an error's traceback is the handler's own.
local globals, rawget = getfenv(1), rawget
local deliverGeneral = general.Deliver
function M.Deliver(code, data, extra)
  if type(data) == "string" and extra == nil then
    local net = rawget(globals, "Network")
    if type(net) ~= "table" then return end
    local onSocket = rawget(net, "OnSocket")
    if type(onSocket) ~= "function" then return end
    return onSocket(code, M.New(data), nil)
  end
  return deliverGeneral(given(code, data, extra))
end

for _, name in ipairs(names) do rawset(cls, name, M[name]) end
local qname = "LuaFramework.ByteBuffer"
ffi.metatype(Buf, {
  __index = function(_, k) return M[k] end,
  __newindex = function(_, k) error(qname .. "." .. tostring(k) .. ": no such variable", 2) end,
  __tostring = function() return qname end,
})
)LUA";

// The script side's source, with the address of the direct send in place of SEND_ENTRY.
std::string ScriptSource() {
  // The mark has to stay in the source, as replace throws when find comes back without a position.
  // The address is valid for this run of the process alone, so the text is put together at run
  // time. The ULL suffix makes it a 64-bit integer for LuaJIT; a plain number is a double and
  // exact only up to 2^53. SendFromScript must keep the signature the script casts it to, and
  // answer 1 only when it took the bytes, because the script then closes the buffer.
  std::string source = kScriptSource;
  const std::string_view mark = "SEND_ENTRY";
  const size_t at = source.find(mark);
  source.replace(
      at, mark.size(),
      std::to_string(reinterpret_cast<uintptr_t>(&NetworkManager::SendFromScript)) + "ULL");
  return source;
}

// Nil and an empty string differ: nil gives a buffer for writing, an empty string one for reading
// with nothing in it. The converted bytes are a temporary that lives until the statement ends, and
// the constructor has copied them by then.
std::shared_ptr<ByteBuffer> NewBuffer(const Value& data) {
  if (data.IsNil()) return std::make_shared<ByteBuffer>();
  return std::make_shared<ByteBuffer>(
      std::string_view(engine::reflect::Convert<Bytes>::From(data).data));
}

// Network.OnSocket(code, buffer) with the buffer as a C++ object.
void OnSocketWithObject(int64_t code, std::shared_ptr<ByteBuffer> buffer) {
  // Serves the registered Deliver, which the script version falls back on when its data is not a
  // string or it was given an extra argument. The handler then receives the C++ object and not a
  // struct.
  UtilScript::CallMethod("Network", "OnSocket", Value(code),
                         engine::reflect::Convert<std::shared_ptr<ByteBuffer>>::To(buffer));
}

}  // namespace

void ByteBuffer::HandToScripts(int32_t code, std::span<const uint8_t> message) {
  // Util.CallMethod's way to the script host, without its name building and argument copies:
  // this runs once per message. The class's script side takes it from there (Deliver); the
  // bytes become a Lua string straight from the connection's buffer.
  LuaManager* scripts = AppFacade::Instance()->GetManager<LuaManager>("LuaManager");
  // Without a script host, or before its Lua state exists, the message is dropped: it is neither
  // queued nor reported.
  if (!scripts || !scripts->lua) return;
  // Static, so the reference is built on the first message and reused for the later ones. It names
  // the script's replacement of Deliver, so the usual message becomes a struct buffer and no C++
  // object is made for it.
  static engine::lua::LuaState::FunctionRef deliver("LuaFramework.ByteBuffer.Deliver");
  scripts->lua->Call(deliver, {code, message});
}

// Rebuilds the C++ object that takes over from a script's struct. The bytes are copied, so the
// script can empty the struct and let go of its memory straight afterwards. The fields are checked
// first, because a negative size would turn into an enormous one when converted to size_t.
struct ByteBufferScript {
  static std::shared_ptr<ByteBuffer> FromScript(const ScriptBuffer& b) {
    auto out = std::make_shared<ByteBuffer>();
    switch (b.mode) {
      case kScriptWrite:
        // The capacity serves this check alone and is not carried over; the new object starts with
        // its own room and grows as Append needs it.
        if (b.size < 0 || b.size > b.cap) throw std::runtime_error("ByteBuffer: damaged buffer");
        if (b.size > 0) out->Append(b.data, static_cast<size_t>(b.size));
        break;
      case kScriptRead:
        // The position comes along, so reading goes on where the script stopped: with size 10 and
        // pos 4 the next read starts at byte 4 and 6 bytes are left.
        if (b.size < 0 || b.pos < 0 || b.pos > b.size)
          throw std::runtime_error("ByteBuffer: damaged buffer");
        out->stream_.assign(b.data, b.data + b.size);
        out->position_ = static_cast<size_t>(b.pos);
        // The object was made for writing and is switched only after its bytes and position are in
        // place. Its size is now exactly the message, as read mode requires.
        out->mode_ = ByteBuffer::Mode::Read;
        break;
      // Closing the new object makes the call that brought the struct here fail with the usual
      // "after Close()" error.
      case kScriptClosed: out->Close(); break;
      // Also takes a handed struct, which holds no bytes any more; its object is found through the
      // script's handed table and must not be built a second time.
      default: throw std::runtime_error("ByteBuffer: damaged buffer");
    }
    return out;
  }
};

// An 8-byte pointer and four 4-byte integers put the inline bytes at 24, and 64 more make 88. The
// assertion sees the C++ struct alone, so after a change here the declaration in the script source
// has to be brought in line by hand.
GS_REGISTRATION {
  static_assert(sizeof(ScriptBuffer) == 88 && offsetof(ScriptBuffer, bytes) == 24,
                "the layout the script side declares");
  engine::lua::AddClassScript(
      {&engine::reflect::TypeOf<ByteBuffer>(), ScriptSource(), [](const void* data) {
         return engine::reflect::ObjectRef{
             &engine::reflect::TypeOf<ByteBuffer>(),
             {},
             ByteBufferScript::FromScript(*static_cast<const ScriptBuffer*>(data))};
       }});
}

// These members are what the script side falls back on, so each name in its list must be
// registered here. The reverse matters too: a script's buffer looks its methods up in the script's
// own table, so a method added here alone exists on the class but is not found on such a buffer.
GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  ClassBuilder<ByteBuffer>("ByteBuffer")
      .Module("LuaFramework")
      .Doc("A game-server message, built field by field or read back in the server's layout")
      .Method("New", +[](Value data) { return NewBuffer(data); }, {{"data", nullptr}})
      .Doc("A buffer reading the given bytes, or an empty one for writing when none are given")
      .Method("Close", &ByteBuffer::Close)
      .Doc("Releases the bytes; any later call raises an error")
      .Method("WriteByte", &ByteBuffer::WriteByte, {"v"})
      .Doc("Appends one byte")
      .Method("WriteInt", &ByteBuffer::WriteInt, {"v"})
      .Doc("Appends a 32-bit integer, big-endian")
      .Method("WriteShort", &ByteBuffer::WriteShort, {"v"})
      .Doc("Appends a 16-bit integer, little-endian")
      .Method("WriteLong", &ByteBuffer::WriteLong, {"v"})
      .Doc("Appends a 64-bit integer, little-endian")
      .Method("WriteFloat", &ByteBuffer::WriteFloat, {"v"})
      .Doc("Appends a 32-bit float, big-endian")
      .Method("WriteDouble", &ByteBuffer::WriteDouble, {"v"})
      .Doc("Appends a 64-bit float, big-endian")
      .InstanceMethod("WriteString", [](ByteBuffer& b, std::string utf8) { b.WriteString(utf8); },
                      {"utf8"})
      .Doc("Appends a 16-bit little-endian byte count, then the UTF-8 bytes")
      .InstanceMethod(
          "WriteBytes",
          [](ByteBuffer& b, const Bytes& bytes) {
            // Views the string's bytes as unsigned without copying them; the one copy is made when
            // they are appended.
            b.WriteBytes(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(bytes.data.data()), bytes.data.size()));
          },
          {"bytes"})
      .Doc("Appends a 32-bit big-endian byte count, then the bytes")
      .InstanceMethod("WriteBuffer",
                      [](ByteBuffer& b, const Bytes& bytes) { b.WriteBuffer(bytes.data); },
                      {"byteString"})
      .Doc("Appends a byte string exactly as WriteBytes does")
      .Method("ReadByte", &ByteBuffer::ReadByte)
      .Doc("Reads one byte")
      .Method("ReadInt", &ByteBuffer::ReadInt)
      .Doc("Reads a 32-bit integer, little-endian as the server sends it")
      .Method("ReadShort", &ByteBuffer::ReadShort)
      .Doc("Reads a 16-bit integer, little-endian")
      .Method("ReadLong", &ByteBuffer::ReadLong)
      .Doc("Reads a 64-bit integer, little-endian")
      .Method("ReadFloat", &ByteBuffer::ReadFloat)
      .Doc("Reads a 32-bit float, big-endian")
      .Method("ReadDouble", &ByteBuffer::ReadDouble)
      .Doc("Reads a 64-bit float, big-endian")
      .Method("ReadString", &ByteBuffer::ReadString)
      .Doc("Reads a string written by WriteString")
      .Method("ReadBytes", &ByteBuffer::ReadBytes)
      .Doc("Reads a byte array written by WriteBytes")
      .InstanceMethod("ReadBuffer", [](ByteBuffer& b) { return Bytes{b.ReadBuffer()}; })
      .Doc("Reads a byte array written by WriteBytes, as a byte string")
      .Method("ToBytes", &ByteBuffer::ToBytes)
      .Doc("Everything written so far, as a new array")
      .Method("Flush", &ByteBuffer::Flush)
      .Doc("Checks the buffer is in write mode; writes already went to memory")
      .Method("Deliver",
              +[](int64_t code, const Bytes& data) {
                // The buffer copies the data, so a handler may keep it after this call has
                // returned.
                OnSocketWithObject(code, std::make_shared<ByteBuffer>(std::string_view(data.data)));
              },
              {"code", "data"})
      .Doc(
          "Calls Network.OnSocket(code, buffer) with a buffer reading data, as the game "
          "connection does for each message");
}

}  // namespace LuaFramework
