/*
 * Stores a label's settings and marks the graphic's vertices dirty when the text, size or
 * alignment really changes. Setting an equal value returns early and so asks for no rebuild.
 */
#include "platform/ui/Text.h"

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(Text) {
  // Fields bind directly to the members, while the properties of the same names go through the
  // setters and their checks.
  t.Field("text", &Text::m_text);
  t.Field("fontSize", &Text::m_font_size);
  t.Field("alignment", &Text::m_alignment);
  t.Field("supportRichText", &Text::m_rich_text);
  t.Property("text", &Text::text, &Text::SetText);
  t.Property("fontSize", &Text::fontSize, &Text::SetFontSize);
  t.Property("alignment", &Text::alignment, &Text::SetAlignment);
  t.Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText);
}

void Text::SetText(const std::string& text) {
  if (m_text == text) return;
  m_text = text;
  SetVerticesDirty();
}

void Text::SetFontSize(int size) {
  // Zero is accepted; only negative sizes are refused, before anything is stored.
  if (size < 0) {
    Debug::LogError("Text on '" + (gameObject() ? gameObject()->name() : std::string("?")) + "': font size " +
                    std::to_string(size) + " is negative; it stays " + std::to_string(m_font_size));
    return;
  }
  if (m_font_size == size) return;
  m_font_size = size;
  SetVerticesDirty();
}

void Text::SetAlignment(TextAnchor alignment) {
  if (m_alignment == alignment) return;
  m_alignment = alignment;
  SetVerticesDirty();
}

// Clearing also drops whatever vertices the helper held before.
void Text::OnPopulateMesh(VertexHelper& vh) { vh.Clear(); }

}  // namespace sandtray
