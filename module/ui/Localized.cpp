/*
 * Looks up interface texts by key in a JSON table that is loaded at the first lookup. Get and Has
 * both go through Find, which takes the table of the current engine run and loads it if needed;
 * Localized uses Get to fill its label. All of them share one static table without a lock, so
 * calls must not overlap across threads.
 */
#include "module/ui/Localized.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/assets/Resources.h"
#include "platform/assets/TextAsset.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/JsonText.h"
#include "platform/runtime/Settings.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Text.h"

namespace sandtray {

namespace {

struct Table {
  std::uint64_t run = 0;                // the engine run the table belongs to
  std::optional<std::string> language;  // set by SetLanguage; else the setting
  bool loaded = false;
  // std::less<> lets Find search with a string_view without building a string.
  std::map<std::string, std::string, std::less<>> texts;
};

// The table of the current engine run: a module started anew (with other settings or another
// package) reads its own.
Table& CurrentTable() {
  static Table table;
  if (table.run != Engine::runGeneration()) {
    table = Table{};
    table.run = Engine::runGeneration();
  }
  return table;
}

void Load(Table& table) {
  // Set before anything can fail, so a missing or broken table is reported once and not read again
  // at each lookup.
  table.loaded = true;
  table.texts.clear();
  const std::string path = "Localization/" + Localization::language();
  auto* asset = Resources::Load<TextAsset>(path);
  if (asset == nullptr) {
    Debug::LogError("Localization: no text asset " + path);
    return;
  }
  rapidjson::Document document;
  JsonError error;
  if (!ReadJson(asset->text(), document, error) || !document.IsObject()) {
    Debug::LogError("Localization: " + path + " is not a JSON object of texts" +
                    (error.what.empty() ? std::string() : ": " + error.Describe()));
    return;
  }
  for (auto& member : document.GetObject()) {
    if (!member.value.IsString()) {
      Debug::LogError("Localization: " + path + ": the text of \"" + member.name.GetString() + "\" is " +
                      JsonKindName(member.value) + ", not a text");
      // One value that is not a text rejects the whole table, including the texts already taken
      // in, so no half-filled table remains.
      table.texts.clear();
      return;
    }
    // emplace keeps the first text when a key appears twice.
    table.texts.emplace(member.name.GetString(), member.value.GetString());
  }
}

// The pointer refers into the table and is good only until the table is reloaded or reset; Get
// copies the text at once.
const std::string* Find(std::string_view key) {
  Table& table = CurrentTable();
  if (!table.loaded) Load(table);
  auto it = table.texts.find(key);
  return it == table.texts.end() ? nullptr : &it->second;
}

}  // namespace

SANDTRAY_REGISTER(Localization) {
  t.StaticMethod("Get", &Localization::Get);
  t.StaticMethod("Has", &Localization::Has);
  t.StaticProperty("language", &Localization::language, &Localization::SetLanguage);
}

SANDTRAY_REGISTER(Localized) { t.Field("key", &Localized::key); }

std::string Localization::Get(std::string_view key) {
  if (const std::string* text = Find(key)) return *text;
  Debug::LogWarning("Key : " + std::string(key) + " is not found! Please check!!");
  return std::string(key);
}

bool Localization::Has(std::string_view key) { return Find(key) != nullptr; }

std::string Localization::language() {
  const Table& table = CurrentTable();
  if (table.language) return *table.language;
  return Settings::Current().GetString("localization.language", "English");
}

void Localization::SetLanguage(std::string language) {
  Table& table = CurrentTable();
  table.language = std::move(language);
  // The old texts stay until the next lookup, where Load clears them. Labels already filled are
  // not touched.
  table.loaded = false;
}

void Localization::Reset() {
  Table& table = CurrentTable();
  // Also drops a language chosen with SetLanguage, so the setting applies again. The run is stored
  // anew because a fresh table starts at 0.
  table = Table{};
  table.run = Engine::runGeneration();
}

void Localized::Awake() {
  // An empty key leaves the label's own text as it is.
  if (key.empty()) return;
  if (auto* label = gameObject()->GetComponent<Text>()) label->SetText(Localization::Get(key));
}

}  // namespace sandtray
