#pragma once

namespace sandtray {

// Builds every engine type of the platform (scene objects, components, assets, widgets and the
// static classes Time, Application and Debug), so that documents, AddComponent("Name") and
// scripts find them by name. Engine::Start calls it; calling it again does nothing more.
void RegisterPlatformTypes();

}  // namespace sandtray
