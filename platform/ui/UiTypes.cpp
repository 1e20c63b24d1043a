#include "platform/scene/TypeBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterUiTypes() {
  RegisterTypes<Canvas,
                CanvasGroup,
                GraphicRaycaster,
                Graphic,
                Image,
                RawImage,
                Text,
                Selectable,
                Button,
                Slider,
                Scrollbar,
                ScrollRect,
                InputField,
                EventSystem>();
}

}  // namespace sandtray
