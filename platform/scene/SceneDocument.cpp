/*
 * Turns scene and prefab JSON into trees of detached game objects, and copies existing trees for
 * Instantiate. Both builders parse the text, let a Reader walk the objects depth first, and
 * resolve references between objects afterwards, since a path may name an object that comes later
 * in the document. A format error is thrown from wherever reading stands, caught in the builder,
 * and answered by destroying what was built. Copying also takes two passes: CopyTree makes the
 * objects and records which copy belongs to which source, then the fields are copied through that
 * map.
 */
#include "platform/runtime/JsonText.h"
#include "platform/scene/SceneDocument.h"

#include <functional>
#include <map>
#include <unordered_map>

#include "platform/runtime/Debug.h"
#include "platform/scene/AssetLookup.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneManager.h"

namespace sandtray {
namespace {

std::string Position(std::string_view text, std::size_t offset) {
  auto [line, column] = LineAndColumn(text, offset);
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Holds the state of reading one document: the current place for messages, the objects made so far
// for cleanup, and the references still to be resolved. Field readers call back into it through
// FieldReadContext. Use a new Reader for another document, because the root names and pending
// references are not reset.
class Reader final : public FieldReadContext {
 public:
  explicit Reader(std::string origin) : m_origin(std::move(origin)) {}

  void DeferObjectRef(std::string path, const TypeInfo& wanted, std::function<void(Object*)> assign) override {
    // The place is formatted now, because the views behind it will have moved on by the time the
    // reference is resolved.
    m_refs.push_back({std::move(path), &wanted, std::move(assign), Place()});
  }

  // Unlike object references, assets are looked up at once. A miss is a warning and a null result,
  // so it does not stop the document.
  Object* ResolveAsset(std::string_view name, const TypeInfo& wanted) override {
    Object* found = AssetLookups::Find(name, wanted);
    if (!found)
      Debug::LogWarning(m_origin + ": " + Place() + ": asset '" + std::string(name) + "' (" + wanted.name +
                        ") not found; the field stays empty");
    return found;
  }

  // Does not return, so callers use a value right after its check without an else branch. The
  // message is formatted before the stack unwinds, while the path that m_object_path points to
  // still exists.
  [[noreturn]] void Fail(std::string_view message) override {
    throw SceneFormatError(m_origin + ": " + Place() + ": " + std::string(message));
  }

  // Builds one object and, by recursion, its subtree. The result has its children attached but no
  // parent yet; the caller links it. An object "Icon" read with parent path "Root/Panel" gets the
  // path "Root/Panel/Icon".
  GameObject* BuildObject(const rapidjson::Value& v, const std::string& parent_path) {
    // The object's own name is not known yet, so messages describe it as an object under its
    // parent.
    SetPlace(&parent_path, true);
    if (!v.IsObject()) Fail("expected an object description");
    auto name_it = v.FindMember("name");
    if (name_it == v.MemberEnd() || !name_it->value.IsString()) Fail("object without a \"name\" text");
    std::string name = name_it->value.GetString();
    std::string path = parent_path.empty() ? name : parent_path + "/" + name;
    // The place keeps a pointer to this local string, which is valid until this call returns.
    SetPlace(&path);

    auto rect_it = v.FindMember("rect");
    // Either a "rect" member or "ui": true asks for a RectTransform. This has to be settled before
    // creation, because the transform is made together with the object. HasMember comes first
    // since RapidJSON's operator[] requires the member to exist.
    bool rect = rect_it != v.MemberEnd() || (v.HasMember("ui") && v["ui"].IsBool() && v["ui"].GetBool());
    GameObject* go = GameObject::CreateDetached(name, rect);
    // Recorded before the next check that can fail, so that DestroyBuilt also reaches an object
    // that has no parent yet.
    m_built.emplace_back(go);
    if (parent_path.empty()) m_roots.push_back(go);

    if (auto it = v.FindMember("tag"); it != v.MemberEnd()) {
      if (!it->value.IsString()) Fail("\"tag\" must be a text");
      go->SetTag(it->value.GetString());
    }
    if (auto it = v.FindMember("layer"); it != v.MemberEnd()) {
      if (!it->value.IsInt()) Fail("\"layer\" must be a whole number");
      go->SetLayer(it->value.GetInt());
    }
    if (auto it = v.FindMember("active"); it != v.MemberEnd()) {
      if (!it->value.IsBool()) Fail("\"active\" must be true or false");
      go->SetActive(it->value.GetBool());
    }
    // Read before "rect", so the rect's fields have the last word where both affect the position.
    if (auto it = v.FindMember("transform"); it != v.MemberEnd()) ReadTransform(*go->transform(), it->value);
    if (rect_it != v.MemberEnd()) {
      SetPlace(&path, false, "rect");
      ReadFields(*go->transform(), rect_it->value);
    }
    if (auto it = v.FindMember("components"); it != v.MemberEnd()) {
      if (!it->value.IsArray()) Fail("\"components\" must be a list");
      for (auto& c : it->value.GetArray()) {
        // Clears the component and field names left by the previous entry, which would otherwise
        // appear in this one's messages.
        SetPlace(&path);
        ReadComponent(*go, c);
      }
    }
    if (auto it = v.FindMember("children"); it != v.MemberEnd()) {
      SetPlace(&path);
      if (!it->value.IsArray()) Fail("\"children\" must be a list");
      for (auto& child : it->value.GetArray()) {
        GameObject* c = BuildObject(child, path);
        SetPlace(&path);  // the child's path string is gone
        // Document transforms are local, so the values just read must be kept as they are and not
        // recomputed from a world position.
        c->transform()->SetParent(go->transform(), false);
      }
    }
    return go;
  }

  // The object a document path names: its first part is a root's name, the rest child names.
  GameObject* FindPath(std::string_view path) {
    // Filled at the first lookup, which comes after the whole document is built. The keys are
    // views, not copies, so root names must not change between lookups.
    if (m_root_names.empty())
      for (GameObject* root : m_roots) m_root_names.emplace(root->name(), root);  // first one wins
    // "Root/Panel/Icon" selects the root "Root" and then asks its transform for "Panel/Icon".
    // Without a slash the whole path is the root's name.
    auto slash = path.find('/');
    auto root = m_root_names.find(path.substr(0, slash));
    if (root == m_root_names.end()) return nullptr;
    if (slash == std::string_view::npos) return root->second;
    Transform* found = root->second->transform()->Find(path.substr(slash + 1));
    return found ? found->gameObject() : nullptr;
  }

  // Runs once the whole document is built, so forward references work. The field's type decides
  // what is assigned: the object itself for a GameObject field, or the component of that type
  // found on it. A field of another type, a missing object and a missing component all end in the
  // warning.
  void ResolveReferences() {
    for (auto& ref : m_refs) {
      Object* found = nullptr;
      if (GameObject* go = FindPath(ref.path)) {
        if (ref.wanted == &GameObject::StaticType()) {
          found = go;
        } else if (ref.wanted->IsA(Component::StaticType())) {
          found = go->GetComponent(*ref.wanted);
        }
      }
      if (found) {
        ref.assign(found);
      } else {
        Debug::LogWarning(m_origin + ": " + ref.place + ": reference '" + ref.path + "' (" + ref.wanted->name +
                          ") resolves to nothing; the field stays empty");
      }
    }
  }

  // Every object made so far, including one whose reading failed before it was attached.
  void DestroyBuilt() {
    // Parents stand before their children in the list, so destroying one may already have taken
    // later entries with it; the Ref test skips those.
    for (auto& built : m_built)
      if (built) Object::DestroyImmediate(built.get());
    m_built.clear();
    m_roots.clear();
  }

  // Roots in document order, as plain pointers that BuildScene hands to its caller.
  std::vector<GameObject*> m_roots;

 private:
  struct PendingRef {
    std::string path;
    const TypeInfo* wanted;
    std::function<void(Object*)> assign;
    std::string place;
  };

  // Parts left out keep the values the transform already has. The section is set before each read
  // so that a failure inside the field reader names the part, such as transform.rotation.
  void ReadTransform(Transform& t, const rapidjson::Value& v) {
    if (!v.IsObject()) Fail("\"transform\" must be an object");
    if (auto it = v.FindMember("position"); it != v.MemberEnd()) {
      m_section = "transform.position";
      glm::vec3 p;
      FieldTraits<glm::vec3>::Read(p, it->value, *this);
      t.SetLocalPosition(p);
    }
    if (auto it = v.FindMember("rotation"); it != v.MemberEnd()) {
      m_section = "transform.rotation";
      // Euler angles in degrees, which SetLocalEulerAngles turns into a quaternion.
      glm::vec3 e;
      FieldTraits<glm::vec3>::Read(e, it->value, *this);
      t.SetLocalEulerAngles(e);
    }
    if (auto it = v.FindMember("scale"); it != v.MemberEnd()) {
      m_section = "transform.scale";
      glm::vec3 s;
      FieldTraits<glm::vec3>::Read(s, it->value, *this);
      t.SetLocalScale(s);
    }
    m_section = {};
  }

  // Serves components and the "rect" block alike. Fields are looked up by the target's runtime
  // type, and an unknown name stops the document instead of being skipped.
  void ReadFields(Object& target, const rapidjson::Value& fields) {
    if (!fields.IsObject()) Fail("fields must be an object");
    const TypeInfo& type = target.GetType();
    for (auto& member : fields.GetObject()) {
      std::string_view field_name(member.name.GetString(), member.name.GetStringLength());
      const FieldInfo* field = type.FindField(field_name);
      m_field = field_name;
      if (!field) Fail("type " + type.name + " has no field '" + std::string(field_name) + "'");
      field->read(target, member.value, *this);
    }
    m_field = {};
  }

  void ReadComponent(GameObject& go, const rapidjson::Value& c) {
    if (!c.IsObject()) Fail("a component must be an object");
    auto type_it = c.FindMember("type");
    if (type_it == c.MemberEnd() || !type_it->value.IsString()) Fail("component without a \"type\" text");
    std::string type_name = type_it->value.GetString();
    // Views the document's own text and not the local type_name, because the place outlives this
    // call.
    m_component = type_it->value.GetString();
    const TypeInfo* type = TypeRegistry::Find(type_name);
    if (!type) Fail("unknown component type '" + type_name + "'");
    // This check is what makes the factory call and the static_cast to Component below valid.
    if (!type->is_component || !type->factory) Fail("'" + type_name + "' is not a component type that can be added");
    Component* component = nullptr;
    // An object already has its one transform, so such an entry sets fields on that transform
    // instead of adding another. "Transform" is accepted on a UI object, while "RectTransform" on
    // a plain object fails.
    if (type->IsA(Transform::StaticType())) {
      if (!go.transform()->GetType().IsA(*type)) Fail("a '" + type_name + "' needs \"rect\" on the object");
      component = go.transform();
    } else {
      auto made = type->factory();
      component = go.AttachComponent(std::unique_ptr<Component>(static_cast<Component*>(made.release())), false);
    }
    if (auto it = c.FindMember("enabled"); it != c.MemberEnd()) {
      if (!it->value.IsBool()) Fail("\"enabled\" must be true or false");
      // For a component that is not a Behaviour, "enabled" is checked for its type and then has no
      // effect.
      if (auto* b = dynamic_cast<Behaviour*>(component)) b->SetEnabled(it->value.GetBool());
    }
    if (auto it = c.FindMember("fields"); it != c.MemberEnd()) ReadFields(*component, it->value);
  }

  std::string m_origin;
  // Where reading is, kept as views and formatted only for a message (reading stays cheap).
  void SetPlace(const std::string* object_path, bool under = false, std::string_view section = {}) {
    m_object_path = object_path;
    m_under = under;
    m_section = section;
    m_component = {};
    m_field = {};
  }
  // Gives text such as "object 'Root/Panel', component Image, field 'color'", leaving out the
  // parts that are empty. Before the first object is entered it is just "document".
  std::string Place() const {
    if (!m_object_path) return "document";
    std::string place;
    if (m_under) {
      place = m_object_path->empty() ? "object" : "object under '" + *m_object_path + "'";
    } else {
      place = "object '" + *m_object_path + "'";
    }
    if (!m_component.empty()) place += ", component " + std::string(m_component);
    if (!m_section.empty()) place += ", " + std::string(m_section);
    if (!m_field.empty()) place += ", field '" + std::string(m_field) + "'";
    return place;
  }

  const std::string* m_object_path = nullptr;
  // True while m_object_path holds the parent's path instead of the object's own.
  bool m_under = false;
  std::string_view m_section, m_component, m_field;
  std::vector<Ref<GameObject>> m_built;
  std::unordered_map<std::string_view, GameObject*> m_root_names;
  std::vector<PendingRef> m_refs;
};

bool Parse(std::string_view text, const std::string& origin, rapidjson::Document& doc, std::string& error) {
  JsonError json_error;
  if (!ReadJson(text, doc, json_error)) {
    error = origin + ": " + Position(text, json_error.offset) + ": " + json_error.what;
    return false;
  }
  return true;
}

}  // namespace

// The roots are assigned only on success, so after a failure the caller's vector is as it was.
bool SceneDocument::BuildScene(std::string_view text, const std::string& origin, std::vector<GameObject*>& roots,
                               std::string& error) {
  rapidjson::Document doc;
  if (!Parse(text, origin, doc, error)) return false;
  Reader reader(origin);
  try {
    if (!doc.IsObject()) reader.Fail("a scene document must be an object with \"objects\"");
    auto objects = doc.FindMember("objects");
    if (objects == doc.MemberEnd() || !objects->value.IsArray()) reader.Fail("a scene document needs an \"objects\" list");
    for (auto& object : objects->value.GetArray()) reader.BuildObject(object, "");
  } catch (const SceneFormatError& e) {
    reader.DestroyBuilt();
    error = e.what();
    return false;
  }
  // Outside the try block, as a reference without a target is a warning and not a format error.
  reader.ResolveReferences();
  roots = reader.m_roots;
  return true;
}

GameObject* SceneDocument::BuildPrefab(std::string_view text, const std::string& origin, std::string& error) {
  rapidjson::Document doc;
  if (!Parse(text, origin, doc, error)) return nullptr;
  Reader reader(origin);
  GameObject* root = nullptr;
  try {
    // The document itself is the object. The empty parent path makes it a root, so its references
    // start with its own name.
    root = reader.BuildObject(doc, "");
  } catch (const SceneFormatError& e) {
    reader.DestroyBuilt();
    error = e.what();
    return nullptr;
  }
  reader.ResolveReferences();
  return root;
}

namespace {

// Copies structure and basic settings, not component fields. The recursion shares remap and
// components, so when the outermost call returns they cover the whole tree.
GameObject* CopyTree(const GameObject& source, std::map<Object*, Object*>& remap,
                     std::vector<std::pair<Component*, const Component*>>& components) {
  GameObject* copy = GameObject::CreateDetached(source.name(), source.rectTransform() != nullptr);
  remap[const_cast<GameObject*>(&source)] = copy;
  copy->SetTag(source.tag());
  copy->SetLayer(source.layer());
  copy->SetActive(source.activeSelf());
  const Transform* st = source.transform();
  Transform* ct = copy->transform();
  // Transforms are mapped too, so that a field referring to a transform inside the tree leads to
  // its copy.
  remap[const_cast<Transform*>(st)] = ct;
  components.emplace_back(ct, st);
  ct->SetLocalRotation(st->localRotation());
  ct->SetLocalScale(st->localScale());
  // A UI object's local position is computed from its anchors, so it is not copied here; its z
  // follows at the end.
  if (!source.rectTransform()) ct->SetLocalPosition(st->localPosition());
  for (std::size_t i = 0; i < source.componentCount(); ++i) {
    Component* c = source.componentAt(i);
    // The transform is paired above. Components skipped here get no remap entry, so references to
    // them keep pointing at the original.
    if (c == st || c->destroying()) continue;
    const TypeInfo& type = c->GetType();
    if (!type.factory) continue;
    auto made = type.factory();
    Component* cc = copy->AttachComponent(std::unique_ptr<Component>(static_cast<Component*>(made.release())), false);
    remap[c] = cc;
    components.emplace_back(cc, c);
  }
  for (Transform* child : st->children()) {
    GameObject* cc = CopyTree(*child->gameObject(), remap, components);
    cc->transform()->SetParent(ct, false);
  }
  if (source.rectTransform()) {
    // After the children: the z of a UI object's position is kept beside its anchors.
    ct->SetLocalPosition(ct->localPosition() * glm::vec3(1, 1, 0) + glm::vec3(0, 0, st->localPosition().z));
  }
  return copy;
}

}  // namespace

GameObject* Instantiate(const GameObject* original, Transform* parent, bool world_position_stays) {
  if (!Object::IsAlive(original)) {
    Debug::LogError("Instantiate: the object to copy is null or destroyed");
    return nullptr;
  }
  std::map<Object*, Object*> remap;
  std::vector<std::pair<Component*, const Component*>> components;
  GameObject* copy = CopyTree(*original, remap, components);
  // Null stays null, an object inside the copied tree becomes its copy, and anything outside is
  // shared with the original.
  ObjectRemap map_ref = [&remap](Object* o) -> Object* {
    if (!o) return nullptr;
    auto it = remap.find(o);
    return it == remap.end() ? o : it->second;
  };
  // Needs the finished map: a field of the first object may refer to the last one in the tree.
  for (auto& [target, source] : components)
    for (const FieldInfo* field : source->GetType().AllFields()) field->copy(*target, *source, map_ref);
  copy->SetName(original->name() + "(Clone)");
  if (parent) {
    copy->SetSceneInternal(parent->gameObject()->scene());
    copy->transform()->SetParent(parent, world_position_stays);
  } else {
    SceneManager::GetActiveScene().AddRoot(copy);
  }
  // Comes after the fields are copied and the object is placed, so components that wake here see
  // their final values.
  copy->UpdateActiveInHierarchy();
  return copy;
}

}  // namespace sandtray
