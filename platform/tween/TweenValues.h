/*
 * Converts tween and sequence handles to script values and back. Only the slot and serial travel,
 * so a record keeps no tween alive, and one kept after its tween ended converts back to a handle
 * whose serial matches no newer tween.
 */
#pragma once

#include <string>

#include "platform/scene/ValueTraits.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tween.h"

namespace sandtray {

namespace detail {
// A tween or sequence handle as a record of its id ("Tween" or "Sequence": slot, serial); null
// is the empty handle.
inline Value TweenIdValue(const char* type, TweenId id) {
  if (id.slot == TweenId::kNoSlot) return Value();
  return ValueRecord{type, {{"slot", static_cast<std::int64_t>(id.slot)}, {"serial", static_cast<std::int64_t>(id.serial)}}};
}
inline TweenId TweenIdFrom(const char* type, const Value& v) {
  if (v.is_null()) return TweenId{};
  // The kind is tested before AsRecord is used, and the type name keeps a Sequence record from
  // being read as a Tween.
  if (v.kind() != Value::Kind::Record || v.AsRecord().type != type) throw ValueError::Expected(type, v);
  const ValueRecord& record = v.AsRecord();
  const Value* slot = record.Find("slot");
  const Value* serial = record.Find("serial");
  if (!slot || !serial || !slot->is_number() || !serial->is_number())
    throw ValueError(std::string("expected ") + type + ", got a record without its slot and serial");
  // The serial was stored as a signed 64-bit integer; casting it back restores the same bits, even
  // for a value above the signed range.
  return TweenId{ValueTraits<std::uint32_t>::From(*slot), static_cast<std::uint64_t>(serial->AsInt())};
}
}  // namespace detail

template <>
struct ValueTraits<Tween> {
  static std::string Kind() { return "Tween"; }
  static Value To(const Tween& t) { return detail::TweenIdValue("Tween", t.id()); }
  static Tween From(const Value& v) { return Tween::FromId(detail::TweenIdFrom("Tween", v)); }
};

template <>
struct ValueTraits<Sequence> {
  static std::string Kind() { return "Sequence"; }
  static Value To(const Sequence& s) { return detail::TweenIdValue("Sequence", s.id()); }
  static Sequence From(const Value& v) { return Sequence::FromId(detail::TweenIdFrom("Sequence", v)); }
};

}  // namespace sandtray
