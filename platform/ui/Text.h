#pragma once

#include <string>

#include "platform/ui/Graphic.h"

namespace sandtray {

// Where text sits in its rectangle.
enum class TextAnchor {
  UpperLeft = 0, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

// A label. The headless engine has no fonts: the text is kept, read and compared, and the
// mesh is empty (no glyphs are drawn), while the rectangle is still hit as a raycast target.
class Text : public Graphic {
  SANDTRAY_TYPE(Text, Graphic)

 public:
  Text() = default;

  const std::string& text() const { return m_text; }
  void SetText(const std::string& text);
  int fontSize() const { return m_font_size; }
  // Sizes below 0 are refused with an error.
  void SetFontSize(int size);
  TextAnchor alignment() const { return m_alignment; }
  void SetAlignment(TextAnchor alignment);
  bool supportRichText() const { return m_rich_text; }
  void SetSupportRichText(bool value) { m_rich_text = value; }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  std::string m_text;
  int m_font_size = 14;
  TextAnchor m_alignment = TextAnchor::UpperLeft;
  bool m_rich_text = true;
};

}  // namespace sandtray
