#pragma once
// The renderer's GLSL ES 3.00 shaders. Their sources are the files in engine/gl/shaders/,
// compiled into the program as text at build time (cmake/embed_shaders.cmake).
namespace engine::gl::shaders {

extern const char* const kSceneVS;  // scene.vert: the world's meshes, instanced
extern const char* const kSceneFS;  // scene.frag
extern const char* const kSkyVS;    // sky.vert: one full-screen triangle
extern const char* const kSkyFS;    // sky.frag
extern const char* const kUiVS;     // ui.vert: the overlay's quads in screen pixels
extern const char* const kUiFS;     // ui.frag

}  // namespace engine::gl::shaders
