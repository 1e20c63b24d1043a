-- The loadable "rapidjson" module under busted (tests/platform/lua/json/run-busted sets
-- LUA_CPATH to the build's rapidjson.so).
local json = require "rapidjson"

-- Deep equality that also tells integers from floats, NaN aside, and checks the marks that
-- decoding puts on tables.
local function same(expected, actual, path)
  path = path or "value"
  if type(expected) ~= type(actual) then
    return false, path .. ": " .. type(expected) .. " expected, got " .. type(actual)
  end
  if type(expected) == "number" then
    if math.type(expected) ~= math.type(actual) or expected ~= actual then
      return false, ("%s: %s %s expected, got %s %s"):format(path, math.type(expected), tostring(expected),
                                                           math.type(actual), tostring(actual))
    end
    return true
  end
  if type(expected) ~= "table" then
    if expected ~= actual then return false, path .. ": " .. tostring(expected) .. " expected, got " .. tostring(actual) end
    return true
  end
  if json.isarray(expected) ~= json.isarray(actual) or json.isobject(expected) ~= json.isobject(actual) then
    return false, path .. ": marks differ"
  end
  for k, v in pairs(expected) do
    local ok, why = same(v, actual[k], path .. "[" .. tostring(k) .. "]")
    if not ok then return false, why end
  end
  for k in pairs(actual) do
    if expected[k] == nil then return false, path .. ": unexpected key " .. tostring(k) end
  end
  return true
end

local function assert_same(expected, actual)
  local ok, why = same(expected, actual)
  assert(ok, why)
end

local function nested(levels)
  local root = {}
  local t = root
  for _ = 2, levels do
    local inner = {}
    t[1] = inner
    t = inner
  end
  return root
end

describe("rapidjson", function()
  it("names itself", function()
    assert.are.equal("rapidjson", json._NAME)
    assert.is_string(json._VERSION)
    assert.are.equal("userdata", type(json.null))
    assert.are.equal(json.null, (json.decode("null")))
  end)

  describe("encode", function()
    local function with_meta(t, meta) return setmetatable(t, meta) end
    local cases = {
      { "nil", nil, nil, "null" },
      { "null", json.null, nil, "null" },
      { "booleans", { true, false }, nil, "[true,false]" },
      { "integers stay integers", { 42, -7, 0 }, nil, "[42,-7,0]" },
      { "64-bit integers", { math.maxinteger, math.mininteger }, nil, "[9223372036854775807,-9223372036854775808]" },
      { "floats keep a fraction", { 0.5, 1.0, -2.25 }, nil, "[0.5,1.0,-2.25]" },
      { "escapes", "q\"b\\n\nt\tc\1", nil, [["q\"b\\n\nt\tc\u0001"]] },
      { "a NUL inside a text", "a\0b", nil, [["a\u0000b"]] },
      { "UTF-8 passes through", "sand é 沙", nil, '"sand é 沙"' },
      { "empty table is an object", {}, nil, "{}" },
      { "empty table as array", {}, { empty_table_as_array = true }, "[]" },
      { "table with string keys stays an object under empty_table_as_array", { a = 1 },
        { empty_table_as_array = true, sort_keys = true }, '{"a":1}' },
      { "sequence", { 1, 2, 3 }, nil, "[1,2,3]" },
      { "length above 0 makes an array, string keys dropped", { 1, 2, x = 3 }, nil, "[1,2]" },
      { "hole inside the length is null", { 1, nil, 3 }, nil, "[1,null,3]" },
      { "non-string keys of an object are left out", { a = 1, [0] = 2, [true] = 3 }, nil, '{"a":1}' },
      { "marked array", json.array(), nil, "[]" },
      { "marked array ignores string keys", json.array({ 7, k = 1 }), nil, "[7]" },
      { "marked object ignores integer keys", json.object({ 1, 2 }), nil, "{}" },
      { "marked object beats empty_table_as_array", json.object(), { empty_table_as_array = true }, "{}" },
      { "mark set by hand", with_meta({}, { __jsontype = "array" }), nil, "[]" },
      { "sorted keys, nested", { b = { d = 1, c = 2 }, a = { 1 } }, { sort_keys = true }, '{"a":[1],"b":{"c":2,"d":1}}' },
      { "pretty", { a = { 1 } }, { pretty = true }, '{\n    "a": [\n        1\n    ]\n}' },
      { "one table twice is no cycle", (function()
          local shared = { 1 }
          return { shared, shared }
        end)(), nil, "[[1],[1]]" },
    }
    for _, case in ipairs(cases) do
      it(case[1], function()
        assert.are.equal(case[4], json.encode(case[2], case[3]))
      end)
    end

    local refused = {
      { "a function", { a = { print } }, "cannot encode a function at a%[1%]" },
      { "a coroutine", { coroutine.create(print) }, "cannot encode a thread at %[1%]" },
      { "a full userdata", { f = io.stdout }, "cannot encode a userdata at f" },
      { "NaN", { x = 0 / 0 }, "cannot encode NaN at x" },
      { "infinity", { 1, math.huge }, "cannot encode an infinity at %[2%]" },
      { "minus infinity", -math.huge, "cannot encode an infinity" },
      { "a table inside itself", (function()
          local t = { list = {} }
          t.list[1] = t
          return t
        end)(), "cannot encode a table that contains itself at list%[1%]" },
      { "a key that is no name", { ["a b"] = print }, 'cannot encode a function at %["a b"%]' },
      { "nesting past 512 levels", nested(513), "cannot encode tables nested deeper than 512 levels" },
    }
    for _, case in ipairs(refused) do
      it("refuses " .. case[1], function()
        local ok, err = pcall(json.encode, case[2])
        assert.is_false(ok)
        assert.matches(case[3], err)
      end)
    end

    it("accepts 512 levels", function()
      -- the innermost table is empty, hence an object
      assert.are.equal(string.rep("[", 511) .. "{}" .. string.rep("]", 511), json.encode(nested(512)))
    end)

    it("checks its options argument", function()
      assert.has_error(function() json.encode({}, "pretty") end)
    end)

    it("works again after a refused value", function()
      assert.is_false(pcall(json.encode, { { { print } } }))
      assert.are.equal('[1,"a"]', json.encode({ 1, "a" }))
    end)
  end)

  describe("decode", function()
    local cases = {
      { "null", "null", json.null },
      { "null inside an array keeps its place", "[null,1]", json.array({ json.null, 1 }) },
      { "booleans", "[true,false]", json.array({ true, false }) },
      { "integers", "[0,-7,42]", json.array({ 0, -7, 42 }) },
      { "64-bit integers", "[9223372036854775807,-9223372036854775808]",
        json.array({ math.maxinteger, math.mininteger }) },
      { "beyond 64 bits is a float", "9223372036854775808", 9223372036854775808.0 },
      { "a fraction or exponent is a float", "[1.0,1e2,-2.5E-1]", json.array({ 1.0, 100.0, -0.25 }) },
      { "too small reads as zero", "1e-400", 0.0 },
      { "escapes", [["q\"\\\/\n\u00e9\ud83d\ude00"]], "q\"\\/\né😀" },
      { "objects and arrays are marked", '{"a":[],"b":{}}',
        json.object({ a = json.array(), b = json.object() }) },
      { "nested", '{"list":[1,{"k":"v"}]}', json.object({ list = json.array({ 1, json.object({ k = "v" }) }) }) },
      { "last duplicate key wins", '{"a":1,"a":2}', json.object({ a = 2 }) },
      { "whitespace around", " \n\t[1] \n", json.array({ 1 }) },
      { "a byte order mark", "\239\187\191[1]", json.array({ 1 }) },
    }
    for _, case in ipairs(cases) do
      it(case[1], function()
        assert_same(case[3], json.decode(case[2]))
      end)
    end

    -- text, where (line, column), what
    local bad = {
      { "", 1, 1, "The document is empty." },
      { "[1,]", 1, 4, "Invalid value." },
      { '{"a" 1}', 1, 6, "Missing a colon after a name of object member." },
      { "[1] 2", 1, 5, "The document root must not be followed by other values." },
      { "[1,\n 2,\n x]", 3, 2, "Invalid value." },
      { '"abc', 1, 5, "Missing a closing quotation mark in string." },
      { "[1, 1e400]", 1, 5, "Number too big to be stored in double." },
      { "[1]\0[2]", 1, 4, "the text contains a NUL character" },
      { string.rep("[", 513) .. string.rep("]", 513), 1, 513, "nested deeper than 512 levels" },
    }
    for _, case in ipairs(bad) do
      it(("refuses %q"):format(case[1]:sub(1, 12)), function()
        local value, err = json.decode(case[1])
        assert.is_nil(value)
        assert.are.equal(("%s (line %d, column %d)"):format(case[4], case[2], case[3]), err)
      end)
    end

    it("accepts 512 levels", function()
      local value = json.decode(string.rep("[", 512) .. string.rep("]", 512))
      local levels = 0
      while value do
        levels = levels + 1
        value = value[1]
      end
      assert.are.equal(512, levels)
    end)

    it("reads long arrays and objects whole, the last duplicate key winning", function()
      local parts, expected = {}, json.object()
      for i = 1, 300 do
        parts[#parts + 1] = ('"k%d":%d'):format(i, i)
        expected["k" .. i] = i
      end
      parts[#parts + 1] = '"k1":"again"'
      expected.k1 = "again"
      assert_same(expected, json.decode("{" .. table.concat(parts, ",") .. "}"))
      local numbers, list = {}, json.array()
      for i = 1, 1000 do
        numbers[i] = tostring(i)
        list[i] = i
      end
      assert_same(json.array({ list, json.array() }), json.decode("[[" .. table.concat(numbers, ",") .. "],[]]"))
    end)

    it("gives floats back exactly", function()
      for _, x in ipairs({ 0.1, 1 / 3, math.pi, 1e300, 5e-324, 2.2250738585072014e-308, -1.5e-10, 2 ^ 53 + 2 }) do
        local back = json.decode(json.encode(x))
        assert.are.equal("float", math.type(back))
        assert.are.equal(x, back)
      end
    end)

    it("round-trips what it decoded, empty arrays included", function()
      local text = '{"a":[],"b":{},"c":[1,null,{"d":true}]}'
      assert.are.equal(text, json.encode(json.decode(text), { sort_keys = true }))
    end)
  end)

  it("codes inside finalizers that run while it decodes", function()
    -- Finalizers run in the allocation steps of the outer decode and use the module meanwhile.
    local decoding, inside, results = false, 0, {}
    local mt = { __gc = function()
      if decoding then inside = inside + 1 end
      results[#results + 1] = json.encode(json.decode('[1,{"a":[2]}]'))
    end }
    local text = "[" .. string.rep('{"k":[1,2,{"x":"y"}]},', 20000) .. "0]"
    collectgarbage("collect")
    for _ = 1, 500 do setmetatable({}, mt) end
    decoding = true
    local value = json.decode(text)
    decoding = false
    collectgarbage("collect")
    assert.is_true(inside > 0, "no finalizer ran inside the decode")
    assert.are.equal(20001, #value)
    assert.are.equal("y", value[20000].k[3].x)
    for _, r in ipairs(results) do assert.are.equal('[1,{"a":[2]}]', r) end
  end)

  describe("marks", function()
    it("marks and tells", function()
      local t = {}
      assert.are.equal(t, json.array(t))
      assert.is_true(json.isarray(t))
      assert.is_false(json.isobject(t))
      assert.are.equal(t, json.object(t))
      assert.is_true(json.isobject(t))
      assert.is_false(json.isarray(t))
      for _, v in ipairs({ {}, "[]", 1, json.null }) do
        assert.is_false(json.isarray(v))
        assert.is_false(json.isobject(v))
      end
      assert.is_true(json.isarray(json.array()))
      assert.is_true(json.isobject(json.object()))
    end)

    it("keeps a metatable of the table's own", function()
      local class = { __index = { greet = function() return "hi" end } }
      local t = json.array(setmetatable({}, class))
      assert.are.equal(class, getmetatable(t))
      assert.are.equal("hi", t.greet())
      assert.are.equal("array", class.__jsontype)
      assert.are.equal("[]", json.encode(t))
    end)

    it("refuses what is not a table", function()
      assert.has_error(function() json.object("x") end)
      assert.has_error(function() json.array(1) end)
    end)
  end)

  describe("files", function()
    local path
    before_each(function() path = os.tmpname() end)
    after_each(function() os.remove(path) end)

    local function read(p)
      local f = assert(io.open(p, "rb"))
      local text = f:read("a")
      f:close()
      return text
    end

    it("dumps and loads", function()
      local value = json.object({ name = "tray", sizes = json.array({ 1, 2.5 }), empty = json.array() })
      assert.is_true(json.dump(value, path, { sort_keys = true }))
      assert.are.equal('{"empty":[],"name":"tray","sizes":[1,2.5]}', read(path))
      assert_same(value, json.load(path))
    end)

    it("leaves the old file whole when encoding fails", function()
      assert.is_true(json.dump({ 1 }, path))
      assert.has_error(function() json.dump({ print }, path) end)
      assert.are.equal("[1]", read(path))
    end)

    it("tells why it cannot write", function()
      local value, err = json.dump({}, path .. ".missing/x.json")
      assert.is_nil(value)
      assert.matches("^cannot write .*missing/x.json: ", err)
    end)

    it("tells why it cannot read", function()
      local value, err = json.load(path .. ".missing")
      assert.is_nil(value)
      assert.matches("^cannot read .*%.missing: ", err)
    end)

    it("names the file and the position of bad text", function()
      local f = assert(io.open(path, "wb"))
      f:write('{\n  "a": tru\n}') -- "tru" ends where the "e" should be
      f:close()
      local value, err = json.load(path)
      assert.is_nil(value)
      assert.are.equal(path .. ": Invalid value. (line 2, column 11)", err)
    end)
  end)
end)
