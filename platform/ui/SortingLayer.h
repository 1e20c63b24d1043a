#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sandtray {

// The project's sorting layers, back to front. A layer's value is its place in the list; a
// canvas on a later layer is drawn, and hit, in front of one on an earlier layer whatever their
// sorting orders. The table starts as the one layer "Default", and is that again at every
// engine start and stop. Main thread only.
class SortingLayer {
 public:
  static constexpr const char* kDefault = "Default";

  // Names back to front.
  static const std::vector<std::string>& layers();
  static bool Exists(std::string_view name);
  // The layer's value; the Default layer's value for a name that is not in the table.
  static int ValueOf(std::string_view name);

  // Adds a layer in front of all others. False, with an error, for an empty name or one that
  // is already in the table.
  static bool Add(const std::string& name);
  // Replaces the table. The names must be non-empty, distinct and include "Default"; otherwise
  // an error names the offending entry and nothing changes.
  static bool SetLayers(const std::vector<std::string>& names);
  // Back to the single Default layer (also done at every engine start and stop).
  static void Reset();
};

}  // namespace sandtray
