/*
 * Builds everything in the constructor, step by step: display, API, configuration, context, then a
 * colour and a depth renderbuffer joined in one framebuffer. The first step that fails leaves its
 * reason through fail() and returns without throwing, so the object exists with ok() false and the
 * destructor still frees the context and buffers made so far. Afterwards make_current() needs only
 * a context, finish() a complete setup.
 */
#include "platform/offscreen/offscreen_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "platform/gl/gl.hpp"

namespace tf {

OffscreenContext::OffscreenContext(int width, int height) : width_(width), height_(height) {
  EGLDisplay dpy =
      eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY) {
    fail("no surfaceless EGL display");
    return;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) {
    fail("eglInitialize failed");
    return;
  }
  display_ = dpy;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    fail("no OpenGL ES API in EGL");
    return;
  }
  // The default surface type asks for window support, which a surfaceless display need not offer;
  // 0 drops that demand.
  const EGLint config_attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                                 EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // No match is not an error: the context is then requested without a configuration, as the
  // framebuffer object has its own formats.
  if (!eglChooseConfig(dpy, config_attrs, &config, 1, &count) || count < 1) config = nullptr;
  const EGLint ctx_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext ctx =
      eglCreateContext(dpy, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctx_attrs);
  if (ctx == EGL_NO_CONTEXT) {
    fail("no OpenGL ES 3.0 context");
    return;
  }
  // Stored before it is made current, so that after a failure there the destructor still destroys
  // it.
  context_ = ctx;
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
    fail("cannot make the context current without a surface");
    return;
  }
  glGenRenderbuffers(1, &colour_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    fail("framebuffer incomplete");
    return;
  }
  ok_ = true;
}

bool OffscreenContext::fail(std::string why) {
  error_ = std::move(why);
  ok_ = false;
  return false;
}

void OffscreenContext::make_current() {
  if (!context_) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

void OffscreenContext::finish() {
  if (ok_) glFinish();
}

OffscreenContext::~OffscreenContext() {
  if (context_) {
    // GL deletes names in the current context, so this one must be current first; it is released
    // before the destroy, which EGL puts off while a context is current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // The display is shared by every context of the process, so it stays initialised.
}

}  // namespace tf
