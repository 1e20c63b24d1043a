#pragma once

#include <string>

namespace sandtray {

// Compiles and links a vertex and a fragment shader into a program on the current GL context.
// 0 with `error` holding the compiler's or linker's log on failure.
unsigned LinkProgram(const char* vertex, const char* fragment, std::string& error);

}  // namespace sandtray
