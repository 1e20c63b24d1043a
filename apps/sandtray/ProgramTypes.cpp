#include "apps/sandtray/DemoDirector.h"
#include "apps/sandtray/ProgramTypes.h"
#include "apps/sandtray/ResourceUpdateDemo.h"
#include "apps/sandtray/Spinner.h"
#include "apps/sandtray/TrayDirector.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterProgramTypes() { RegisterTypes<DemoDirector, ResourceUpdateDemo, Spinner, TrayDirector>(); }

}  // namespace sandtray
