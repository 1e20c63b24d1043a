#include "platform/draw/GlShaders.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

namespace sandtray {
namespace {

// True when `object` reports `status`; otherwise `error` := `what` and its info log.
template <class GetStatus, class GetLog>
bool Succeeded(GLuint object, GLenum status, GetStatus get_status, GetLog get_log, const char* what,
               std::string& error) {
  GLint ok = 0;
  get_status(object, status, &ok);
  if (ok) return true;
  char log[1024] = {};
  get_log(object, sizeof log, nullptr, log);
  error = std::string(what) + log;
  return false;
}

GLuint Compile(GLenum kind, const char* source, std::string& error) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  if (!Succeeded(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, "shader did not compile: ", error)) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

unsigned LinkProgram(const char* vertex, const char* fragment, std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  if (!Succeeded(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "shaders did not link: ", error)) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace sandtray
