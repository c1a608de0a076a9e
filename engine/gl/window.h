#pragma once
// A desktop window with an OpenGL ES 3.0 context (GLFW on EGL), feeding the engine's input:
// the mouse (or a touch screen that sends pointer events) is the primary pointer, arrow
// keys and WASD the "Horizontal" / "Vertical" axes.
#include <string>

#include "engine/core/engine.h"

struct GLFWwindow;

namespace engine::gl {

struct WindowOptions {
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool visible = true;
  bool vsync = true;
  std::string title = "Digger";
};

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window and makes its context current; false with a one-line reason (no
  // display, no GL ES 3.0 context) on failure.
  bool Open(const WindowOptions& options, std::string* error);
  bool ShouldClose() const;
  // Handles pending window events and writes the pointer, keys and screen size into input.
  // With pointerInput false the mouse is left alone (the autoplayer owns the pointer).
  void Poll(InputState& input, bool pointerInput = true);
  void Swap();
  int FramebufferWidth() const;
  int FramebufferHeight() const;
  // The window has the keyboard focus (the player is looking at it).
  bool Focused() const;
  GLFWwindow* Handle() const { return window_; }

 private:
  static void OnMouseButton(GLFWwindow* w, int button, int action, int mods);
  static void OnCursor(GLFWwindow* w, double x, double y);
  void PointerPixel(double x, double y, float& px, float& py) const;

  GLFWwindow* window_ = nullptr;
  InputState* input_ = nullptr;
  bool initialised_ = false;
};

}  // namespace engine::gl
