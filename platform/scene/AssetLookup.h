#pragma once

#include <functional>
#include <string_view>

namespace sandtray {

class Object;
struct TypeInfo;

// Finds an asset by name and type for documents that reference assets ({"asset": "name"}).
// Returns null when there is none.
using AssetLookup = std::function<Object*(std::string_view name, const TypeInfo& wanted)>;

// Lookups are asked in the order they were added, the last added first (so a bundle being
// loaded is asked before the built-in resources). Main thread only.
class AssetLookups {
 public:
  static int Add(AssetLookup lookup);
  static void Remove(int token);
  static Object* Find(std::string_view name, const TypeInfo& wanted);
};

}  // namespace sandtray
