#pragma once

namespace sandtray {

// Builds every registered type of the module's subsystems (the launcher, the host parameters,
// the data models, the logger), so that scene documents and the host channel find them by name.
// The C interface's create calls it, as do test fixtures that load module scenes; calling it
// again does nothing more. Needs no running engine.
void RegisterModuleTypes();

}  // namespace sandtray
