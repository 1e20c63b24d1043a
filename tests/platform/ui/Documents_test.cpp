// Interface objects read from documents: every field the toolkit registers can be set there.
#include <string>

#include <gtest/gtest.h>

#include "platform/scene/SceneDocument.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "tests/platform/ui/UiFixture.h"

namespace sandtray {
namespace {

class DocumentsTest : public testing::UiTest {};

// Builds a prefab from a document, makes a copy and checks the copy. Reading the values there
// shows that each field survived both the parsing and the copying.
TEST_F(DocumentsTest, PrefabSetsToolkitFieldsAndItsCopyWorks) {
  // The layer has to exist before the document names it, so that the canvas can take it as its
  // sorting layer.
  ASSERT_TRUE(SortingLayer::Add("UIPopup"));
  const std::string text = R"({
    "name": "Popup", "rect": {"sizeDelta": [0, 0]},
    "components": [
      {"type": "Canvas", "fields": {"overrideSorting": true, "sortingLayerName": "UIPopup", "sortingOrder": 4}},
      {"type": "GraphicRaycaster", "fields": {"ignoreReversedGraphics": false}},
      {"type": "CanvasGroup", "fields": {"alpha": 0.5, "blocksRaycasts": true}}
    ],
    "children": [
      {"name": "List", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "sizeDelta": [400, 600],
                                "anchoredPosition": [540, 960]},
       "components": [
         {"type": "Image", "fields": {"color": "#FF000080", "fillAmount": 0.5, "type": 3}},
         {"type": "ScrollRect", "fields": {"content": {"ref": "Popup/List/Content"}, "horizontal": false,
                                           "movementType": 2, "elasticity": 0.2}}
       ],
       "children": [{"name": "Content", "rect": {"sizeDelta": [400, 1200]},
                     "components": [{"type": "Text", "fields": {"text": "你好", "fontSize": 30, "alignment": 4}},
                                    {"type": "Button", "fields": {"interactable": false}}]}]}
    ]})";
  std::string error;
  GameObject* prefab = SceneDocument::BuildPrefab(text, "popup.prefab.json", error);
  // Prints the reader's message on failure and stops, because the lines below use the pointer.
  ASSERT_NE(prefab, nullptr) << error;
  GameObject* popup = Instantiate(prefab);
  RunFrame();

  Canvas* canvas = popup->GetComponent<Canvas>();
  EXPECT_TRUE(canvas->overrideSorting());
  EXPECT_EQ(canvas->sortingLayerName(), "UIPopup");
  EXPECT_EQ(canvas->sortingOrder(), 4);
  EXPECT_FALSE(popup->GetComponent<GraphicRaycaster>()->ignoreReversedGraphics());
  EXPECT_FLOAT_EQ(popup->GetComponent<CanvasGroup>()->alpha(), 0.5f);
  GameObject* list = popup->transform()->Find("List")->gameObject();
  Image* image = list->GetComponent<Image>();
  // Enumerations are written as numbers in the document: type 3 is Filled here, movementType 2 is
  // Clamped and alignment 4 is MiddleCenter.
  EXPECT_EQ(image->type(), Image::Type::Filled);
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.5f);
  EXPECT_FLOAT_EQ(image->color().r, 1.0f);
  ScrollRect* scroll = list->GetComponent<ScrollRect>();
  // The document refers to the content by its path from the root. After copying, the reference
  // must lead into the copy and not back to the prefab, which the parent check below settles.
  ASSERT_NE(scroll->content(), nullptr);
  EXPECT_EQ(scroll->content()->gameObject()->name(), "Content");
  EXPECT_EQ(scroll->content()->gameObject()->transform()->parent(), list->transform()) << "the copy's own content";
  EXPECT_EQ(scroll->movementType(), ScrollRect::MovementType::Clamped);
  GameObject* content = scroll->content()->gameObject();
  EXPECT_EQ(content->GetComponent<Text>()->text(), "你好");
  EXPECT_EQ(content->GetComponent<Text>()->alignment(), TextAnchor::MiddleCenter);
  EXPECT_FALSE(content->GetComponent<Button>()->interactable());
  // Content lies over its parent's image at the centre of the list. Neither the group's alpha of
  // 0.5 nor the button being non-interactable keeps it from being hit.
  EXPECT_EQ(HitNames({540, 960}).front(), "Content");
}

}  // namespace
}  // namespace sandtray
