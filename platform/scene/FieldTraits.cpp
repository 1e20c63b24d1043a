/*
 * Reads a colour field from hex text or a number array; both forms fill a local array first, so a
 * failed read leaves the field unchanged.
 */
#include "platform/scene/FieldTraits.h"

#include <cstdlib>

namespace sandtray {

void FieldTraits<Color>::Read(Color& out, const rapidjson::Value& v, FieldReadContext& ctx) {
  if (v.IsString()) {
    std::string text(v.GetString(), v.GetStringLength());
    if ((text.size() == 7 || text.size() == 9) && text[0] == '#') {
      bool ok = true;
      // Alpha starts at 1, so the forms without alpha are opaque: "#FF8000" gives 1, 128/255
      // (about 0.5), 0, 1.
      float channel[4] = {0, 0, 0, 1};
      for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        char digits[3] = {text[i + 1], text[i + 2], 0};
        char* end = nullptr;
        long byte = std::strtol(digits, &end, 16);
        // strtol stops at the first character that is not a hex digit, so "G0" leaves end short of
        // both digits.
        if (end != digits + 2) ok = false;
        channel[i / 2] = static_cast<float>(byte) / 255.0f;
      }
      if (ok) {
        out = {channel[0], channel[1], channel[2], channel[3]};
        return;
      }
    }
    ctx.Fail("expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
  }
  if (v.IsArray() && (v.Size() == 3 || v.Size() == 4)) {
    float f[4] = {0, 0, 0, 1};
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
      if (!v[i].IsNumber()) ctx.Fail("expected a colour [r, g, b, a]");
      f[i] = v[i].GetFloat();
    }
    out = {f[0], f[1], f[2], f[3]};
    return;
  }
  ctx.Fail("expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
}

}  // namespace sandtray
