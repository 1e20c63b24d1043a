#pragma once

namespace sandtray {

// Builds the program's demo components (DemoDirector, Spinner), so that the demo scenes find
// them by name. The program calls it before it creates the module.
void RegisterProgramTypes();

}  // namespace sandtray
