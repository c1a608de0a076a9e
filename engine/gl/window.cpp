/*
 * Opens a GLFW window with an OpenGL ES 3.0 context and feeds its mouse and keys to the engine's
 * input. Open has to succeed before Poll is called; Poll then runs once per frame, and Swap shows
 * what was drawn. Poll sets input_ and pumps the events, during which the static callbacks find
 * their Window through GLFW's user pointer and pass on positions in framebuffer pixels. The axes
 * are read from the held keys instead.
 */
#include "engine/gl/window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>

namespace engine::gl {

namespace {
std::string g_lastError;
// Copies the text, since GLFW does not promise it beyond the callback.
void OnError(int /*code*/, const char* description) { g_lastError = description ? description : "unknown error"; }

}  // namespace

Window::~Window() {
  if (window_) glfwDestroyWindow(window_);
  // The window goes first, as glfwTerminate shuts GLFW down for the whole process.
  if (initialised_) glfwTerminate();
}

bool Window::Open(const WindowOptions& o, std::string* error) {
  // GLFW allows this before glfwInit, so a failing glfwInit can leave its reason in g_lastError.
  glfwSetErrorCallback(OnError);
  if (!glfwInit()) {
    if (error)
      *error = "cannot open a window: " + g_lastError +
               " (a display is needed: set DISPLAY, or run under xvfb-run)";
    return false;
  }
  // Set before the window exists, so the destructor still shuts GLFW down if creation fails below.
  initialised_ = true;
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_VISIBLE, o.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  GLFWmonitor* monitor = nullptr;
  int w = o.width, h = o.height;
  // Fullscreen takes the monitor's current mode; with no monitor found, it falls back to a window
  // of the requested size.
  if (o.fullscreen) {
    monitor = glfwGetPrimaryMonitor();
    if (const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr) {
      w = mode->width;
      h = mode->height;
    }
  }
  window_ = glfwCreateWindow(w, h, o.title.c_str(), monitor, nullptr);
  if (!window_) {
    // Some drivers only give ES contexts through their native API.
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_NATIVE_CONTEXT_API);
    // Hints persist between calls, so this try differs only in the context API.
    window_ = glfwCreateWindow(w, h, o.title.c_str(), monitor, nullptr);
  }
  if (!window_) {
    if (error) *error = "cannot create an OpenGL ES 3.0 context: " + g_lastError;
    return false;
  }
  glfwMakeContextCurrent(window_);
  // Acts on the current context, hence after glfwMakeContextCurrent.
  glfwSwapInterval(o.vsync ? 1 : 0);
  // The callbacks get this address back, so the object must stay where it is while the window is
  // open.
  glfwSetWindowUserPointer(window_, this);
  glfwSetMouseButtonCallback(window_, OnMouseButton);
  glfwSetCursorPosCallback(window_, OnCursor);
  return true;
}

bool Window::ShouldClose() const { return !window_ || glfwWindowShouldClose(window_); }

// Window units and framebuffer pixels differ on dense screens. With a window of 800 by 600 and a
// framebuffer of 1600 by 1200, (100, 50) becomes (200, 1100). A zero window size uses a ratio of
// 1.
void Window::PointerPixel(double x, double y, float& px, float& py) const {
  int ww = 1, wh = 1, fw = 1, fh = 1;
  glfwGetWindowSize(window_, &ww, &wh);
  glfwGetFramebufferSize(window_, &fw, &fh);
  const double sx = ww > 0 ? static_cast<double>(fw) / ww : 1.0, sy = wh > 0 ? static_cast<double>(fh) / wh : 1.0;
  px = static_cast<float>(x * sx);
  py = static_cast<float>(fh - y * sy);  // the engine's screen runs y up
}

void Window::OnMouseButton(GLFWwindow* w, int button, int action, int /*mods*/) {
  auto* self = static_cast<Window*>(glfwGetWindowUserPointer(w));
  if (!self || !self->input_ || button != GLFW_MOUSE_BUTTON_LEFT) return;
  double x = 0, y = 0;
  // A button event carries no position, so it is asked for here.
  glfwGetCursorPos(w, &x, &y);
  float px = 0, py = 0;
  self->PointerPixel(x, y, px, py);
  if (action == GLFW_PRESS) self->input_->PressPointer({px, py, 0});
  else if (action == GLFW_RELEASE) self->input_->ReleasePointer({px, py, 0});
}

void Window::OnCursor(GLFWwindow* w, double x, double y) {
  auto* self = static_cast<Window*>(glfwGetWindowUserPointer(w));
  if (!self || !self->input_) return;
  float px = 0, py = 0;
  self->PointerPixel(x, y, px, py);
  self->input_->MovePointer({px, py, 0});
}

void Window::Poll(InputState& input, bool pointerInput) {
  // Set before the events are pumped, because the callbacks run inside glfwPollEvents; null makes
  // them drop pointer events.
  input_ = pointerInput ? &input : nullptr;
  glfwPollEvents();
  input.screenWidth = FramebufferWidth();
  input.screenHeight = FramebufferHeight();
  auto key = [&](int k) { return glfwGetKey(window_, k) == GLFW_PRESS; };
  // Opposite keys cancel to 0, and holding both Right and D still gives 1.
  const float h = static_cast<float>((key(GLFW_KEY_RIGHT) || key(GLFW_KEY_D)) - (key(GLFW_KEY_LEFT) || key(GLFW_KEY_A)));
  const float v = static_cast<float>((key(GLFW_KEY_UP) || key(GLFW_KEY_W)) - (key(GLFW_KEY_DOWN) || key(GLFW_KEY_S)));
  input.SetAxis("Horizontal", h);
  input.SetAxis("Vertical", v);
  if (key(GLFW_KEY_ESCAPE)) glfwSetWindowShouldClose(window_, GLFW_TRUE);
}

void Window::Swap() {
  if (window_) glfwSwapBuffers(window_);
}

// In pixels, not window units; 0 when there is no window.
int Window::FramebufferWidth() const {
  int w = 0, h = 0;
  if (window_) glfwGetFramebufferSize(window_, &w, &h);
  return w;
}

bool Window::Focused() const { return window_ && glfwGetWindowAttrib(window_, GLFW_FOCUSED) == GLFW_TRUE; }

int Window::FramebufferHeight() const {
  int w = 0, h = 0;
  if (window_) glfwGetFramebufferSize(window_, &w, &h);
  return h;
}

}  // namespace engine::gl
