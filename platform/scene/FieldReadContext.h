#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sandtray {

class Object;
struct TypeInfo;

// A document that cannot be read: the message names the file and the position or field.
class SceneFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a field reader may ask of the document being read.
class FieldReadContext {
 public:
  virtual ~FieldReadContext() = default;
  // Resolves a path inside the document ("Canvas/Panel/Button") once every object exists and
  // calls `assign` with the object or component of type `wanted`, or warns and leaves the field
  // empty when nothing matches.
  virtual void DeferObjectRef(std::string path, const TypeInfo& wanted, std::function<void(Object*)> assign) = 0;
  // An asset by name and type, or null (with a warning naming it).
  virtual Object* ResolveAsset(std::string_view name, const TypeInfo& wanted) = 0;
  // Stops reading: throws SceneFormatError with the document's name and the field's place.
  [[noreturn]] virtual void Fail(std::string_view message) = 0;
};

}  // namespace sandtray
