#include "platform/lua/json/LuaRapidJson.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <lua.hpp>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/runtime/JsonText.h"

// Lua raises errors with longjmp, which skips C++ destructors. Everything that owns memory across
// a call into Lua (the writer, its buffer, the reader, the key lists) therefore lives in a Codec,
// a full userdata that Lua finalises, and the functions below hold only trivially destructible
// locals while they call the Lua API.

namespace sandtray {
namespace {

constexpr int kMaxDepth = static_cast<int>(kJsonMaxDepth);
// An encode buffer that grew past this is given back after the call instead of kept for reuse.
constexpr std::size_t kKeepBufferBytes = std::size_t{16} << 20;
// At most this many steps of the path to a value that cannot be encoded are shown.
constexpr int kPathStepsShown = 24;

// Upvalues of every module function.
constexpr int kCodecUpvalue = 1;
constexpr int kObjectMarkUpvalue = 2;
constexpr int kArrayMarkUpvalue = 3;

enum class Mark { kNone, kObject, kArray };

struct KeyRef {
  const char* data;
  std::size_t size;
};

// Where the encoder is inside the value: the key or the index at each open level.
struct Step {
  const char* key;  // null for an array element
  std::size_t keySize;
  lua_Integer index;
};

// One open array or object while decoding. Its values (key and value pairs for an object) wait
// on the Lua stack above the table's slot until the container ends, so that its table is made at
// its final size; a long container moves them into its table every kDecodeBatch values.
struct DecodeLevel {
  int slot;             // stack index of the table (nil until it is made)
  int waiting;          // values (or pairs) on the stack above the slot
  lua_Integer stored;   // array elements already in the table
  bool object;
  bool made;
};

constexpr int kDecodeBatch = 64;

struct Codec {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer{buffer};
  rapidjson::PrettyWriter<rapidjson::StringBuffer> pretty{buffer};
  std::array<const void*, kMaxDepth> ancestors{};
  std::array<Step, kMaxDepth> steps{};
  std::vector<std::vector<KeyRef>> sortedKeys;  // one list per level, for sort_keys

  std::optional<rapidjson::Reader> reader;
  bool readerDirty = true;  // a parse did not return normally: make a fresh reader
  // Per open level while decoding.
  std::array<DecodeLevel, kMaxDepth + 1> levels{};
  std::string file;  // what load read

  bool busy = false;
};

int CodecGc(lua_State* L) {
  static_cast<Codec*>(lua_touserdata(L, 1))->~Codec();
  return 0;
}

int CodecClose(lua_State* L) {
  static_cast<Codec*>(lua_touserdata(L, 1))->busy = false;
  return 0;
}

// Pushes a new Codec whose metatable is the one at `meta`.
Codec& PushCodec(lua_State* L, int meta) {
  void* memory = lua_newuserdatauv(L, sizeof(Codec), 0);
  auto* codec = new (memory) Codec();
  lua_pushvalue(L, meta);
  lua_setmetatable(L, -2);
  return *codec;
}

// The codec for this call. The module's own one is taken and released when the calling function
// returns or raises (a to-be-closed slot); a call made while it is taken (a finalizer that runs
// inside an allocation of the outer call and encodes too) gets a codec of its own. Leaves one
// value on the stack.
Codec& AcquireCodec(lua_State* L) {
  auto* shared = static_cast<Codec*>(lua_touserdata(L, lua_upvalueindex(kCodecUpvalue)));
  if (!shared->busy) {
    lua_pushvalue(L, lua_upvalueindex(kCodecUpvalue));
    lua_toclose(L, -1);
    shared->busy = true;
    return *shared;
  }
  lua_getmetatable(L, lua_upvalueindex(kCodecUpvalue));
  Codec& own = PushCodec(L, lua_gettop(L));
  lua_remove(L, -2);
  return own;
}

Mark MarkOf(lua_State* L, int index) {
  if (!lua_getmetatable(L, index)) return Mark::kNone;
  Mark mark = Mark::kNone;
  if (lua_rawequal(L, -1, lua_upvalueindex(kObjectMarkUpvalue))) {
    mark = Mark::kObject;
  } else if (lua_rawequal(L, -1, lua_upvalueindex(kArrayMarkUpvalue))) {
    mark = Mark::kArray;
  } else {
    lua_pushliteral(L, "__jsontype");
    if (lua_rawget(L, -2) == LUA_TSTRING) {
      std::size_t size = 0;
      const char* text = lua_tolstring(L, -1, &size);
      const std::string_view type(text, size);
      if (type == "object") mark = Mark::kObject;
      if (type == "array") mark = Mark::kArray;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return mark;
}

bool IsIdentifier(const char* text, std::size_t size) {
  if (size == 0 || (text[0] >= '0' && text[0] <= '9')) return false;
  return std::all_of(text, text + size, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

struct EncodeOptions {
  bool pretty = false;
  bool sortKeys = false;
  bool emptyTableAsArray = false;
};

bool OptionFlag(lua_State* L, int index, const char* name) {
  lua_getfield(L, index, name);
  const bool on = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return on;
}

EncodeOptions ReadOptions(lua_State* L, int index) {
  EncodeOptions options;
  if (lua_isnoneornil(L, index)) return options;
  luaL_checktype(L, index, LUA_TTABLE);
  options.pretty = OptionFlag(L, index, "pretty");
  options.sortKeys = OptionFlag(L, index, "sort_keys");
  options.emptyTableAsArray = OptionFlag(L, index, "empty_table_as_array");
  return options;
}

// Writes one Lua value through `Writer` (a rapidjson Writer or PrettyWriter). Raises a Lua
// error for what JSON cannot hold.
template <class Writer>
class Encoder {
 public:
  Encoder(lua_State* L, Codec& codec, Writer& writer, EncodeOptions options)
      : L(L), m_codec(codec), m_writer(writer), m_options(options) {}

  void Value(int index) {
    switch (lua_type(L, index)) {
      case LUA_TNIL:
        m_writer.Null();
        return;
      case LUA_TBOOLEAN:
        m_writer.Bool(lua_toboolean(L, index) != 0);
        return;
      case LUA_TNUMBER:
        if (lua_isinteger(L, index)) {
          m_writer.Int64(static_cast<std::int64_t>(lua_tointeger(L, index)));
        } else {
          const double number = static_cast<double>(lua_tonumber(L, index));
          if (std::isnan(number)) Fail("cannot encode NaN");
          if (std::isinf(number)) Fail("cannot encode an infinity");
          m_writer.Double(number);
        }
        return;
      case LUA_TSTRING: {
        std::size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        if (size > rapidjson::SizeType(-1)) Fail("cannot encode a text of 4 GiB or more");
        m_writer.String(text, static_cast<rapidjson::SizeType>(size));
        return;
      }
      case LUA_TLIGHTUSERDATA:
        if (lua_touserdata(L, index) == nullptr) {
          m_writer.Null();
          return;
        }
        Fail("cannot encode a light userdata other than rapidjson.null");
      case LUA_TTABLE:
        Table(index);
        return;
      default:
        Fail(lua_pushfstring(L, "cannot encode a %s", luaL_typename(L, index)));
    }
  }

 private:
  void Table(int index) {
    const void* identity = lua_topointer(L, index);
    for (int level = 0; level < m_depth; ++level)
      if (m_codec.ancestors[level] == identity) Fail("cannot encode a table that contains itself");
    if (m_depth == kMaxDepth) Fail("cannot encode tables nested deeper than 512 levels", false);
    luaL_checkstack(L, 4, "cannot encode: the Lua stack is full");
    m_codec.ancestors[m_depth] = identity;

    const Mark mark = MarkOf(L, index);
    const lua_Unsigned length = mark == Mark::kObject ? 0 : lua_rawlen(L, index);
    bool array = mark == Mark::kArray || (mark == Mark::kNone && length > 0);
    if (mark == Mark::kNone && length == 0 && m_options.emptyTableAsArray) {
      lua_pushnil(L);
      array = lua_next(L, index) == 0;
      if (!array) lua_pop(L, 2);
    }

    ++m_depth;
    if (array) {
      Array(index, length);
    } else if (m_options.sortKeys) {
      SortedObject(index);
    } else {
      Object(index);
    }
    --m_depth;
  }

  void Array(int index, lua_Unsigned length) {
    Step& step = m_codec.steps[m_depth - 1];
    step.key = nullptr;
    m_writer.StartArray();
    const int top = lua_gettop(L) + 1;
    for (lua_Unsigned i = 1; i <= length; ++i) {
      step.index = static_cast<lua_Integer>(i);
      lua_rawgeti(L, index, static_cast<lua_Integer>(i));
      Value(top);
      lua_pop(L, 1);
    }
    m_writer.EndArray();
  }

  // Keys that are not strings are left out.
  void Object(int index) {
    Step& step = m_codec.steps[m_depth - 1];
    m_writer.StartObject();
    const int top = lua_gettop(L) + 2;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING) {
        step.key = lua_tolstring(L, -2, &step.keySize);
        Key(step.key, step.keySize);
        Value(top);
      }
      lua_pop(L, 1);
    }
    m_writer.EndObject();
  }

  // The string keys in byte order. The key texts stay valid: the table holds them and nothing
  // changes it while it is encoded.
  void SortedObject(int index) {
    if (m_codec.sortedKeys.size() < static_cast<std::size_t>(kMaxDepth)) m_codec.sortedKeys.resize(kMaxDepth);
    std::vector<KeyRef>& keys = m_codec.sortedKeys[m_depth - 1];
    keys.clear();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      lua_pop(L, 1);
      if (lua_type(L, -1) == LUA_TSTRING) {
        KeyRef key{};
        key.data = lua_tolstring(L, -1, &key.size);
        keys.push_back(key);
      }
    }
    std::sort(keys.begin(), keys.end(), [](const KeyRef& a, const KeyRef& b) {
      return std::string_view(a.data, a.size) < std::string_view(b.data, b.size);
    });
    Step& step = m_codec.steps[m_depth - 1];
    m_writer.StartObject();
    const int top = lua_gettop(L) + 1;
    for (const KeyRef& key : keys) {
      step.key = key.data;
      step.keySize = key.size;
      Key(key.data, key.size);
      lua_pushlstring(L, key.data, key.size);
      lua_rawget(L, index);
      Value(top);
      lua_pop(L, 1);
    }
    m_writer.EndObject();
  }

  void Key(const char* text, std::size_t size) {
    if (size > rapidjson::SizeType(-1)) Fail("cannot encode a key of 4 GiB or more");
    m_writer.Key(text, static_cast<rapidjson::SizeType>(size));
  }

  // Raises "<what> at <path>", the path in Lua's notation (items[2].name).
  [[noreturn]] void Fail(const char* what, bool withPath = true) {
    luaL_Buffer text;
    luaL_buffinit(L, &text);
    luaL_addstring(&text, what);
    if (withPath && m_depth > 0) {
      luaL_addstring(&text, " at ");
      const int shown = std::min(m_depth, kPathStepsShown);
      for (int level = 0; level < shown; ++level) {
        const Step& step = m_codec.steps[level];
        if (step.key == nullptr) {
          lua_pushfstring(L, "[%I]", static_cast<LUAI_UACINT>(step.index));
          luaL_addvalue(&text);
        } else if (IsIdentifier(step.key, step.keySize)) {
          if (level > 0) luaL_addchar(&text, '.');
          luaL_addlstring(&text, step.key, std::min<std::size_t>(step.keySize, 64));
        } else {
          luaL_addstring(&text, "[\"");
          luaL_addlstring(&text, step.key, std::min<std::size_t>(step.keySize, 64));
          luaL_addstring(&text, "\"]");
        }
      }
      if (shown < m_depth) luaL_addstring(&text, "...");
    }
    luaL_pushresult(&text);
    lua_error(L);
    std::abort();  // lua_error does not return
  }

  lua_State* L;
  Codec& m_codec;
  Writer& m_writer;
  EncodeOptions m_options;
  int m_depth = 0;  // tables open
};

// Encodes the value at `index` into codec.buffer.
void EncodeInto(lua_State* L, Codec& codec, int index, EncodeOptions options) {
  codec.buffer.Clear();
  bool outOfMemory = false;
  try {
    if (options.pretty) {
      codec.pretty.Reset(codec.buffer);
      Encoder<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(L, codec, codec.pretty, options).Value(index);
    } else {
      codec.writer.Reset(codec.buffer);
      Encoder<rapidjson::Writer<rapidjson::StringBuffer>>(L, codec, codec.writer, options).Value(index);
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) luaL_error(L, "not enough memory to encode");
}

// After the text was taken: a buffer that grew very large is not kept.
void TrimBuffer(Codec& codec) {
  if (codec.buffer.GetSize() <= kKeepBufferBytes) return;
  codec.buffer.~GenericStringBuffer();
  new (&codec.buffer) rapidjson::StringBuffer();
}

// rapidjson.encode(value [, options])
int Encode(lua_State* L) {
  luaL_checkany(L, 1);
  const EncodeOptions options = ReadOptions(L, 2);
  Codec& codec = AcquireCodec(L);
  EncodeInto(L, codec, 1, options);
  lua_pushlstring(L, codec.buffer.GetString(), codec.buffer.GetSize());
  TrimBuffer(codec);
  return 1;
}

// Writes `size` bytes to a new file beside `path` and renames it over `path`, so that `path` has
// either its old content or all of the new. 0, or the errno of the step that failed (the partial
// file is removed).
int WriteWhole(const char* path, const char* data, std::size_t size) {
  static std::atomic<unsigned> counter{0};
  char temporary[4096];
  const int written = std::snprintf(temporary, sizeof temporary, "%s.tmp%ld.%u", path, static_cast<long>(getpid()),
                                    counter.fetch_add(1));
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof temporary) return ENAMETOOLONG;
  const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  while (size > 0 && error == 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary, path) != 0) error = errno;
  if (error != 0) ::unlink(temporary);
  return error;
}

// rapidjson.dump(value, path [, options]) -> true, or nil and why the file could not be written.
int Dump(lua_State* L) {
  luaL_checkany(L, 1);
  const char* path = luaL_checkstring(L, 2);
  const EncodeOptions options = ReadOptions(L, 3);
  Codec& codec = AcquireCodec(L);
  EncodeInto(L, codec, 1, options);
  const int error = WriteWhole(path, codec.buffer.GetString(), codec.buffer.GetSize());
  TrimBuffer(codec);
  if (error != 0) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot write %s: %s", path, std::strerror(error));
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

enum class DecodeFailure { kNone, kDepth, kLuaStack, kNumberTooBig };

// RapidJSON's SAX events pushed straight onto the Lua stack (see DecodeLevel): the stack holds,
// per open level, its table's slot and at most kDecodeBatch waiting values or pairs.
class Decoder {
 public:
  using Ch = char;

  Decoder(lua_State* L, Codec& codec, const rapidjson::StringStream& stream) : L(L), m_codec(codec), m_stream(stream) {}

  bool Null() {
    lua_pushlightuserdata(L, nullptr);
    return Put();
  }
  bool Bool(bool b) {
    lua_pushboolean(L, b);
    return Put();
  }
  // Numbers arrive as text (kParseNumbersAsStringsFlag); these complete the handler concept.
  bool Int(int i) { return Integer(i); }
  bool Uint(unsigned u) { return Integer(u); }
  bool Int64(std::int64_t i) { return Integer(i); }
  bool Uint64(std::uint64_t u) {
    if (u > static_cast<std::uint64_t>(LUA_MAXINTEGER)) return Double(static_cast<double>(u));
    return Integer(static_cast<lua_Integer>(u));
  }
  bool Double(double d) {
    lua_pushnumber(L, static_cast<lua_Number>(d));
    return Put();
  }
  bool RawNumber(const Ch* text, rapidjson::SizeType size, bool) { return Number(text, size); }
  bool String(const Ch* text, rapidjson::SizeType size, bool) {
    lua_pushlstring(L, text, size);
    return Put();
  }
  bool Key(const Ch* text, rapidjson::SizeType size, bool) {
    lua_pushlstring(L, text, size);
    return true;
  }
  bool StartObject() { return Open(true); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(false); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  DecodeFailure failure() const { return m_failure; }
  std::size_t failedAt() const { return m_failedAt; }

 private:
  bool Open(bool object) {
    if (m_depth == kMaxDepth) return Stop(DecodeFailure::kDepth, m_stream.Tell());
    if (!lua_checkstack(L, 2 * kDecodeBatch + 4)) return Stop(DecodeFailure::kLuaStack, m_stream.Tell());
    lua_pushnil(L);
    DecodeLevel& level = m_codec.levels[++m_depth];
    level.slot = lua_gettop(L);
    level.waiting = 0;
    level.stored = 0;
    level.object = object;
    level.made = false;
    return true;
  }

  bool Close() {
    Store(m_codec.levels[m_depth]);
    --m_depth;
    return Put();
  }

  // The value on top (after its key, for an object) joins the open container.
  bool Put() {
    if (m_depth == 0) return true;
    DecodeLevel& level = m_codec.levels[m_depth];
    if (++level.waiting == kDecodeBatch) Store(level);
    return true;
  }

  // Moves the waiting values into the level's table, making it first (at the size known so far)
  // if need be, and leaves the table on top.
  void Store(DecodeLevel& level) {
    if (!level.made) {
      lua_createtable(L, level.object ? 0 : level.waiting, level.object ? level.waiting : 0);
      lua_pushvalue(L, lua_upvalueindex(level.object ? kObjectMarkUpvalue : kArrayMarkUpvalue));
      lua_setmetatable(L, -2);
      lua_replace(L, level.slot);
      level.made = true;
    }
    const int table = level.slot;
    if (level.object) {
      for (int i = 0; i < level.waiting; ++i) {
        lua_pushvalue(L, table + 1 + 2 * i);
        lua_pushvalue(L, table + 2 + 2 * i);
        lua_rawset(L, table);
      }
    } else {
      for (int i = 0; i < level.waiting; ++i) {
        lua_pushvalue(L, table + 1 + i);
        lua_rawseti(L, table, ++level.stored);
      }
    }
    level.waiting = 0;
    lua_settop(L, table);
  }

  bool Integer(lua_Integer i) {
    lua_pushinteger(L, i);
    return Put();
  }

  // `text` is a number as the reader checked it. Integers that fit 64 bits stay integers; the
  // rest are read correctly rounded (std::from_chars).
  bool Number(const char* text, std::size_t size) {
    const char* end = text + size;
    if (std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
      lua_Integer value = 0;
      const auto [stop, error] = std::from_chars(text, end, value);
      if (error == std::errc() && stop == end) return Integer(value);
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error == std::errc::result_out_of_range) {
      // from_chars reports both too small and too large; strtod tells them apart (too small reads
      // as zero or the nearest subnormal).
      value = ReadOutOfRange(text, size);
      if (std::isinf(value)) return Stop(DecodeFailure::kNumberTooBig, m_stream.Tell() - size);
    } else if (error != std::errc() || stop != end) {
      return Stop(DecodeFailure::kNumberTooBig, m_stream.Tell() - size);
    }
    return Double(value);
  }

  static double ReadOutOfRange(const char* text, std::size_t size) {
    char copy[128];
    if (size < sizeof copy) {
      std::memcpy(copy, text, size);
      copy[size] = '\0';
      return std::strtod(copy, nullptr);
    }
    const std::string longer(text, size);
    return std::strtod(longer.c_str(), nullptr);
  }

  bool Stop(DecodeFailure failure, std::size_t at) {
    m_failure = failure;
    m_failedAt = at;
    return false;
  }

  lua_State* L;
  Codec& m_codec;
  const rapidjson::StringStream& m_stream;
  int m_depth = 0;  // tables open
  DecodeFailure m_failure = DecodeFailure::kNone;
  std::size_t m_failedAt = 0;
};

// Pushes nil and "<prefix><what> (line L, column C)" for a failure at byte `offset` of `text`.
int PushDecodeError(lua_State* L, const char* prefix, const char* what, const char* text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  lua_pushnil(L);
  lua_pushfstring(L, "%s%s (line %I, column %I)", prefix, what, static_cast<LUAI_UACINT>(line),
                  static_cast<LUAI_UACINT>(offset - lineStart + 1));
  return 2;
}

// Decodes `size` bytes at `text` (followed by a NUL, as Lua strings and std::string are). Pushes
// the value, or nil and the error text.
int DecodeText(lua_State* L, Codec& codec, const char* text, std::size_t size, const char* prefix) {
  if (const void* nul = std::memchr(text, '\0', size))
    return PushDecodeError(L, prefix, "the text contains a NUL character", text,
                           static_cast<std::size_t>(static_cast<const char*>(nul) - text));
  // A UTF-8 byte order mark is skipped; positions still count from the text's start.
  const std::size_t skipped = size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  const int base = lua_gettop(L);
  rapidjson::StringStream stream(text + skipped);
  Decoder decoder(L, codec, stream);
  if (codec.readerDirty || !codec.reader) codec.reader.emplace();
  codec.readerDirty = true;
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult result;
  bool outOfMemory = false;
  try {
    result = codec.reader->Parse<kFlags>(stream, decoder);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) {
    lua_settop(L, base);
    lua_pushnil(L);
    lua_pushliteral(L, "not enough memory to decode");
    return 2;
  }
  codec.readerDirty = false;
  if (!result.IsError()) return 1;
  lua_settop(L, base);
  switch (decoder.failure()) {
    case DecodeFailure::kDepth:
      return PushDecodeError(L, prefix, "nested deeper than 512 levels", text, skipped + decoder.failedAt());
    case DecodeFailure::kLuaStack:
      return PushDecodeError(L, prefix, "nested too deep for the Lua stack", text, skipped + decoder.failedAt());
    case DecodeFailure::kNumberTooBig:
      return PushDecodeError(L, prefix, rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig), text,
                             skipped + decoder.failedAt());
    case DecodeFailure::kNone:
      break;
  }
  return PushDecodeError(L, prefix, rapidjson::GetParseError_En(result.Code()), text, skipped + result.Offset());
}

// rapidjson.decode(text)
int Decode(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  Codec& codec = AcquireCodec(L);
  return DecodeText(L, codec, text, size, "");
}

// Reads the whole file into `out`; 0 or the errno of the failure.
int ReadWhole(const char* path, std::string& out) {
  out.clear();
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  try {
    char chunk[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      if (n == 0) break;
      out.append(chunk, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  ::close(fd);
  return error;
}

// rapidjson.load(path)
int Load(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  Codec& codec = AcquireCodec(L);
  const int error = ReadWhole(path, codec.file);
  if (error != 0) {
    codec.file = std::string();
    lua_pushnil(L);
    lua_pushfstring(L, "cannot read %s: %s", path, std::strerror(error));
    return 2;
  }
  lua_pushfstring(L, "%s: ", path);
  const int results = DecodeText(L, codec, codec.file.data(), codec.file.size(), lua_tostring(L, -1));
  codec.file = std::string();
  return results;
}

// rapidjson.object([t]) and rapidjson.array([t]): marks `t` (or a new table) and returns it. A
// table without a metatable gets the module's shared one; a table with a metatable of its own
// has the field __jsontype set there (which marks every table sharing that metatable).
int MarkTable(lua_State* L, int markUpvalue, const char* type) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  } else {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
  }
  const bool own = lua_getmetatable(L, 1) != 0;
  if (!own || lua_rawequal(L, -1, lua_upvalueindex(kObjectMarkUpvalue)) ||
      lua_rawequal(L, -1, lua_upvalueindex(kArrayMarkUpvalue))) {
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(markUpvalue));
    lua_setmetatable(L, 1);
  } else {
    lua_pushliteral(L, "__jsontype");
    lua_pushstring(L, type);
    lua_rawset(L, -3);
    lua_settop(L, 1);
  }
  return 1;
}

int Object(lua_State* L) { return MarkTable(L, kObjectMarkUpvalue, "object"); }
int Array(lua_State* L) { return MarkTable(L, kArrayMarkUpvalue, "array"); }

int IsObject(lua_State* L) {
  lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && MarkOf(L, 1) == Mark::kObject);
  return 1;
}

int IsArray(lua_State* L) {
  lua_pushboolean(L, lua_type(L, 1) == LUA_TTABLE && MarkOf(L, 1) == Mark::kArray);
  return 1;
}

void PushMark(lua_State* L, const char* type) {
  lua_createtable(L, 0, 1);
  lua_pushstring(L, type);
  lua_setfield(L, -2, "__jsontype");
}

constexpr luaL_Reg kFunctions[] = {
    {"encode", Encode}, {"dump", Dump},       {"decode", Decode},   {"load", Load},
    {"object", Object}, {"array", Array},     {"isobject", IsObject}, {"isarray", IsArray},
    {nullptr, nullptr},
};

}  // namespace

void PreloadRapidJson(lua_State* L) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, luaopen_rapidjson);
  lua_setfield(L, -2, "rapidjson");
  lua_pop(L, 1);
}

}  // namespace sandtray

extern "C" __attribute__((visibility("default"))) int luaopen_rapidjson(lua_State* L) {
  using namespace sandtray;
  luaL_checkversion(L);
  lua_createtable(L, 0, 12);
  // The upvalues: the codec (with its metatable), the two marks.
  lua_createtable(L, 0, 2);
  lua_pushcfunction(L, CodecGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, CodecClose);
  lua_setfield(L, -2, "__close");
  PushCodec(L, lua_gettop(L));
  lua_remove(L, -2);
  PushMark(L, "object");
  PushMark(L, "array");
  luaL_setfuncs(L, kFunctions, 3);
  lua_pushlightuserdata(L, nullptr);
  lua_setfield(L, -2, "null");
  lua_pushliteral(L, "rapidjson");
  lua_setfield(L, -2, "_NAME");
  lua_pushliteral(L, RAPIDJSON_VERSION_STRING);
  lua_setfield(L, -2, "_VERSION");
  return 1;
}
