#include "platform/draw/GlContext.h"

#include <vector>

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

namespace sandtray {
namespace {

std::string EglErrorName(EGLint code) {
  switch (code) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    default: return "EGL error " + std::to_string(code);
  }
}

// Tries one display: initialise, find an OpenGL config, make a 3.3 core context current without
// a surface. On failure the display is terminated and `why` says what went wrong.
bool TryDisplay(EGLDisplay display, EGLContext& context, std::string& why) {
  if (display == EGL_NO_DISPLAY) {
    why = "no display (" + EglErrorName(eglGetError()) + ")";
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    why = "eglInitialize failed (" + EglErrorName(eglGetError()) + ")";
    return false;
  }
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!extensions || std::string(extensions).find("EGL_KHR_surfaceless_context") == std::string::npos) {
    why = "no EGL_KHR_surfaceless_context";
    eglTerminate(display);
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    why = "no desktop OpenGL API (" + EglErrorName(eglGetError()) + ")";
    eglTerminate(display);
    return false;
  }
  // No surface is made: any surface type will do (the default asks for windows, which a
  // display-less platform does not have).
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count < 1) {
    why = "no OpenGL config";
    eglTerminate(display);
    return false;
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                       EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                       EGL_NONE};
  context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) {
    why = "no OpenGL 3.3 core context (" + EglErrorName(eglGetError()) + ")";
    eglTerminate(display);
    return false;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    why = "the context could not be made current (" + EglErrorName(eglGetError()) + ")";
    eglDestroyContext(display, context);
    eglTerminate(display);
    return false;
  }
  return true;
}

bool HasClientExtension(const char* name) {
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  return extensions && std::string(extensions).find(name) != std::string::npos;
}

}  // namespace

std::unique_ptr<GlContext> GlContext::Create(std::string& error) {
  std::unique_ptr<GlContext> made(new GlContext());
  std::vector<std::string> tried;
  EGLContext context = EGL_NO_CONTEXT;
  auto attempt = [&](EGLDisplay display, const std::string& platform) {
    std::string why;
    if (!TryDisplay(display, context, why)) {
      tried.push_back(platform + ": " + why);
      return false;
    }
    made->m_display = display;
    made->m_context = context;
    made->m_platform = platform;
    return true;
  };

  bool ok = false;
  // EGL devices first: a GPU where there is one, else Mesa's software device.
  if (HasClientExtension("EGL_EXT_device_enumeration") && HasClientExtension("EGL_EXT_platform_device")) {
    auto query = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDeviceEXT devices[8];
    EGLint count = 0;
    if (query && get_display && query(8, devices, &count)) {
      for (EGLint i = 0; i < count && !ok; ++i)
        ok = attempt(get_display(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr), "EGL device " + std::to_string(i));
    } else {
      tried.push_back("EGL devices: none could be listed");
    }
  } else {
    tried.push_back("EGL devices: EGL_EXT_device_enumeration is not offered");
  }
  if (!ok && HasClientExtension("EGL_MESA_platform_surfaceless")) {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display) ok = attempt(get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), "surfaceless");
  } else if (!ok) {
    tried.push_back("surfaceless: EGL_MESA_platform_surfaceless is not offered");
  }
  if (!ok) {
    error = "no OpenGL 3.3 core context could be made through EGL without a display (tried ";
    for (std::size_t i = 0; i < tried.size(); ++i) error += (i ? "; " : "") + tried[i];
    error += "); on Debian, install libegl1, libgl1 and libgl1-mesa-dri (Mesa's llvmpipe draws without a GPU)";
    return nullptr;
  }
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  made->m_renderer = renderer ? renderer : "unknown";
  return made;
}

GlContext::~GlContext() {
  if (m_display) {
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context) eglDestroyContext(m_display, m_context);
    eglTerminate(m_display);
  }
}

bool GlContext::MakeCurrent() {
  return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
}

}  // namespace sandtray
