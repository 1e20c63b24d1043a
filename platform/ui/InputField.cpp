/*
 * Holds the edited text, mirrors it into the text component and raises the change and end events.
 * Setters, typed keys and host text all pass through Set, which cuts, compares, stores, shows and
 * then notifies. The focus flag gates editing: activation saves the text for Escape, and
 * deactivation clears the flag and raises onEndEdit.
 */
#include "platform/ui/InputField.h"

#include <algorithm>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/EventSystem.h"

namespace sandtray {

SANDTRAY_REGISTER(InputField) {
  t.Field("text", &InputField::m_text);
  t.Field("characterLimit", &InputField::m_character_limit);
  t.Field("textComponent", &InputField::m_text_component);
  t.Property("text", &InputField::text, &InputField::SetText);
  t.Property("characterLimit", &InputField::characterLimit, &InputField::SetCharacterLimit);
  t.Property("textComponent", &InputField::textComponent, &InputField::SetTextComponent);
  t.Property("isFocused", &InputField::isFocused);
  t.Method("SetTextWithoutNotify", &InputField::SetTextWithoutNotify);
  t.Method("ActivateInputField", &InputField::ActivateInputField);
  t.Method("DeactivateInputField", &InputField::DeactivateInputField);
  t.Event("onValueChanged", &InputField::onValueChanged);
  t.Event("onEndEdit", &InputField::onEndEdit);
}

namespace {

// UTF-8 bytes after a character's first have the form 10xxxxxx. In C3 A9 only A9 matches, so the
// pair counts as one character.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t InputField::CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(static_cast<unsigned char>(c)); }));
}

// Cuts at the first byte of the character past the limit. For bytes 61 C3 A9 62 and limit 2, the
// cut falls at index 3, keeping the two-byte character whole.
std::string InputField::Truncate(std::string_view text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
    if (characters == limit) return std::string(text.substr(0, i));
    ++characters;
  }
  return std::string(text);
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  // The text and limit fields are registered without their setters, so the limit is applied here,
  // without raising onValueChanged.
  if (m_character_limit > 0) m_text = Truncate(m_text, static_cast<std::size_t>(m_character_limit));
  ShowText();
}

void InputField::OnDisable() {
  DeactivateInputField();
  Selectable::OnDisable();
}

void InputField::Set(const std::string& text, bool notify) {
  std::string value = m_character_limit > 0 ? Truncate(text, static_cast<std::size_t>(m_character_limit)) : text;
  // Compared after the cut: with limit 3, "abcd" over "abc" changes nothing and raises no event.
  if (value == m_text) return;
  m_text = std::move(value);
  ShowText();
  if (notify) m_on_value_changed.Invoke(m_text);
}

void InputField::SetCharacterLimit(int limit) {
  if (limit < 0) {
    Debug::LogError("InputField on '" + (gameObject() ? gameObject()->name() : std::string("?")) +
                    "': character limit " + std::to_string(limit) + " is negative; it stays " +
                    std::to_string(m_character_limit));
    return;
  }
  m_character_limit = limit;
  // Cuts the current text to the new limit; listeners hear of it only if it got shorter.
  Set(m_text, true);
}

void InputField::SetTextComponent(Text* text) {
  m_text_component = text;
  ShowText();
}

void InputField::ShowText() {
  if (Text* t = m_text_component.get()) t->SetText(m_text);
}

void InputField::ActivateInputField() {
  // Returning when already focused keeps the text saved at the start of the edit, so a later click
  // does not change what Escape restores.
  if (m_focused || !isActiveAndEnabled() || !IsInteractable()) return;
  m_focused = true;
  m_original = m_text;
}

void InputField::DeactivateInputField() {
  if (!m_focused) return;
  // Cleared before the event, so a listener that ends the edit again or disables the field does
  // not raise it twice.
  m_focused = false;
  m_on_end_edit.Invoke(m_text);
}

void InputField::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button == InputButton::Left) ActivateInputField();
}

void InputField::OnSelect(BaseEventData& eventData) {
  Selectable::OnSelect(eventData);
  ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& eventData) {
  DeactivateInputField();
  Selectable::OnDeselect(eventData);
}

bool InputField::AppendText(std::string_view text) {
  if (!m_focused) return false;
  Set(m_text + std::string(text), true);
  return true;
}

bool InputField::ProcessKey(KeyCode key, bool shift) {
  if (!m_focused) return false;
  const int code = static_cast<int>(key);
  if (key == KeyCode::Return) {
    DeactivateInputField();
    return true;
  }
  if (key == KeyCode::Escape) {
    // Restored while still focused, so onEndEdit carries the original text.
    Set(m_original, true);
    DeactivateInputField();
    return true;
  }
  if (key == KeyCode::Backspace) {
    if (m_text.empty()) return false;
    // Steps back to the last character's first byte, so a multi-byte character is removed whole.
    std::size_t end = m_text.size() - 1;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(m_text[end]))) --end;
    Set(m_text.substr(0, end), true);
    return true;
  }
  char c = 0;
  if (code >= static_cast<int>(KeyCode::A) && code <= static_cast<int>(KeyCode::Z)) {
    // Relies on letter key codes being lower-case ASCII: 98 with Shift gives 66, 'B'.
    c = static_cast<char>(shift ? code - 'a' + 'A' : code);
  } else if (code >= static_cast<int>(KeyCode::Alpha0) && code <= static_cast<int>(KeyCode::Alpha9)) {
    c = static_cast<char>(code);
  } else if (key == KeyCode::Space) {
    c = ' ';
  }
  if (!c) return false;
  if (m_character_limit > 0 && CharacterCount(m_text) >= static_cast<std::size_t>(m_character_limit)) return false;
  Set(m_text + c, true);
  return true;
}

void InputField::OnUpdateSelected(BaseEventData& eventData) {
  if (!m_focused) return;
  const bool shift = Input::GetKey(KeyCode::LeftShift);
  static constexpr KeyCode kEditKeys[] = {KeyCode::Backspace, KeyCode::Return, KeyCode::Escape, KeyCode::Space};
  // Listeners run by ProcessKey may destroy the field, so the handle is tested before m_focused is
  // read, on every pass.
  Ref<InputField> self(this);
  for (KeyCode key : kEditKeys) {
    if (!self || !m_focused) break;
    if (Input::GetKeyDown(key)) ProcessKey(key, shift);
  }
  // Runs after the edit keys, so a letter pressed in the same frame as Return is dropped. Several
  // characters in one frame are added in key code order, not press order.
  for (int code = static_cast<int>(KeyCode::Alpha0); code <= static_cast<int>(KeyCode::Alpha9) && self && m_focused; ++code)
    if (Input::GetKeyDown(static_cast<KeyCode>(code))) ProcessKey(static_cast<KeyCode>(code), shift);
  for (int code = static_cast<int>(KeyCode::A); code <= static_cast<int>(KeyCode::Z) && self && m_focused; ++code)
    if (Input::GetKeyDown(static_cast<KeyCode>(code))) ProcessKey(static_cast<KeyCode>(code), shift);
  eventData.Use();
}

}  // namespace sandtray
