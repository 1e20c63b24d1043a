#pragma once

#include <string>
#include <string_view>

#include "platform/input/Input.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIEvent.h"

namespace sandtray {

// A single-line text field, plain or rich (one type serves both; supportRichText is the text
// component's concern).
//
// Selecting the field (a press on it, or SetSelectedGameObject) starts editing. While editing,
// each frame's key presses are typed: letters (upper case with Shift), digits and space are
// added, Backspace removes the last character, Return ends the edit, Escape ends it and puts
// back the text it started with. Text the host types (an input method, pasted text) arrives
// through AppendText. Ending the edit, or losing the selection, raises onEndEdit with the text.
// Every change of the text raises onValueChanged (not SetTextWithoutNotify). characterLimit,
// when above 0, caps the text at that many characters (UTF-8 code points); longer text is cut
// at a character boundary. The text is shown in textComponent when one is set.
class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler {
  SANDTRAY_TYPE(InputField, Selectable)

 public:
  InputField() = default;

  void OnEnable() override;
  void OnDisable() override;

  void OnPointerClick(PointerEventData& eventData) override;
  void OnSelect(BaseEventData& eventData) override;
  void OnDeselect(BaseEventData& eventData) override;
  void OnUpdateSelected(BaseEventData& eventData) override;

  // Commands.
  void ActivateInputField();
  void DeactivateInputField();
  // Adds text at the end while editing (cut to the character limit). False when not editing.
  bool AppendText(std::string_view text);
  // Applies one key as typing does while editing. False when not editing or the key types
  // nothing.
  bool ProcessKey(KeyCode key, bool shift = false);

  const std::string& text() const { return m_text; }
  void SetText(const std::string& text) { Set(text, true); }
  void SetTextWithoutNotify(const std::string& text) { Set(text, false); }
  int characterLimit() const { return m_character_limit; }
  void SetCharacterLimit(int limit);
  Text* textComponent() const { return m_text_component.get(); }
  void SetTextComponent(Text* text);
  bool isFocused() const { return m_focused; }

  UIEvent<std::string>& onValueChanged() { return m_on_value_changed; }
  UIEvent<std::string>& onEndEdit() { return m_on_end_edit; }

  // UTF-8 helpers: code points in `text`, and `text` cut to at most `limit` code points.
  static std::size_t CharacterCount(std::string_view text);
  static std::string Truncate(std::string_view text, std::size_t limit);

 private:
  void Set(const std::string& text, bool notify);
  void ShowText();

  std::string m_text;
  int m_character_limit = 0;
  Ref<Text> m_text_component;
  bool m_focused = false;
  std::string m_original;
  UIEvent<std::string> m_on_value_changed;
  UIEvent<std::string> m_on_end_edit;
};

}  // namespace sandtray
