// Drawing a frame: the instances of the scene's meshes, terrains and particles, the sky,
// the scene pass and the overlay on top.
#include "engine/gl/gl_renderer_internal.h"

namespace engine::gl {

void GlRenderer::Render(Engine& engine, int width, int height, bool present) {
  Impl& r = *impl_;
  r.stats = {};
  // A minimized window may report 0; at least 1 keeps the aspect ratio finite and the buffers
  // non-empty.
  width = std::max(1, width);
  height = std::max(1, height);
  // A scaled-down scene is drawn small and stretched onto the screen; the overlay follows at
  // the screen's own size.
  const bool scaled = present && r.sceneScale < 1;
  // At a scale of 0.5 a 1920 by 1080 screen gets a 960 by 540 scene. A tiny scale still leaves one
  // pixel.
  const int sceneWidth = scaled ? std::max(1, static_cast<int>(std::lround(width * r.sceneScale))) : width;
  const int sceneHeight = scaled ? std::max(1, static_cast<int>(std::lround(height * r.sceneScale))) : height;
  r.EnsureFrame(sceneWidth, sceneHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, r.msFbo ? r.msFbo : r.fbo);
  glViewport(0, 0, sceneWidth, sceneHeight);
  glDisable(GL_BLEND);
  // glClear obeys the depth mask, so it must be on for the depth buffer to be cleared.
  glDepthMask(GL_TRUE);
  glClearColor(0.55f, 0.78f, 0.98f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Sky.
  glDisable(GL_DEPTH_TEST);
  glUseProgram(r.skyProgram);
  glUniform3f(r.uSkyTop, 0.36f, 0.64f, 0.96f);
  glUniform3f(r.uSkyBottom, 0.78f, 0.9f, 1.0f);
  glBindVertexArray(r.skyVao);
  // With the depth test off nothing is written to the depth buffer either, so whatever follows
  // draws over the sky.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++r.stats.drawCalls;

  RenderModel* model = engine.Find<RenderModel>();
  ui::UiSystem* uiSystem = engine.Find<ui::UiSystem>();
  // Taken from the full size, not the scaled one, so rounding the scene's size does not shift the
  // picture against the overlay's labels.
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const render::CameraView view = model ? model->View() : render::CameraView{};
  const render::ViewMatrices mats = render::MatricesOf(view, aspect);

  if (model) {
    const double buildStart = ThreadSeconds();
    // The groups themselves stay and just lose their instances: kept blocks refer to groups by
    // index across frames.
    for (Group& g : r.groups) g.instances.clear();
    const float time = static_cast<float>(model->Time());
    const Frustum frustum(mats.viewProj);
    r.CollectRenderers(*model, frustum, time);
    size_t burstHint = 0;
    for (const render::ParticleBurst* b : model->Bursts()) {
      if (!b->IsLive()) continue;
      for (int i = 0; i < b->count; ++i) {
        host::Vec3 p;
        float size = 0;
        if (!b->Particle(i, p, size)) continue;
        Group& g = r.GroupFor(b->mesh, "lit", true, burstHint);
        Instance inst;
        // Each particle tumbles from its own starting angles: at age 0.5, particle 2 is turned by
        // 150 + 80 = 230 and 134 degrees.
        Compose(inst, p, host::Quat::Euler(b->age * 300.0f + static_cast<float>(i) * 40.0f, static_cast<float>(i) * 67.0f, 0),
                {size, size, size});
        Paint(inst, b->color, kNoMerge);
        g.instances.push_back(inst);
      }
    }
    r.stats.buildSeconds = ThreadSeconds() - buildStart;

    // Global parameters the grass reads.
    int count = 0;
    if (const render::GlobalParam* pa = model->Global("_Positions"); pa && pa->kind == render::ParamKind::VectorArray) {
      count = static_cast<int>(std::min<size_t>(pa->array.size(), kMaxPositions));
      for (int i = 0; i < count; ++i) {
        r.positions[i * 4 + 0] = pa->array[static_cast<size_t>(i)].x;
        r.positions[i * 4 + 1] = pa->array[static_cast<size_t>(i)].y;
        r.positions[i * 4 + 2] = pa->array[static_cast<size_t>(i)].z;
        r.positions[i * 4 + 3] = pa->array[static_cast<size_t>(i)].w;
      }
    }
    // The whole array is uploaded, and entries past count may be left from an earlier frame. The
    // clamp keeps the number told to the shader within those just copied: 8 asked for with 5 given
    // becomes 5.
    const float used = std::clamp(model->GlobalFloat("_PositionArray", 0), 0.0f, static_cast<float>(count));

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The world's axes are mirrored against GL's (+z is forward, away from the viewer).
    glFrontFace(GL_CW);
    const host::Vec3 sun = host::Vec3{-0.45f, -1.0f, 0.6f}.Normalized();
    for (const SceneProgram* p : {&r.grass, &r.scene}) {
      glUseProgram(p->id);
      glUniformMatrix4fv(p->uViewProj, 1, GL_FALSE, mats.viewProj);
      glUniform1f(p->uTime, time);
      if (p->uPositions >= 0) glUniform4fv(p->uPositions, kMaxPositions, r.positions);
      if (p->uPositionCount >= 0) glUniform1f(p->uPositionCount, used);
      glUniform3f(p->uEye, view.position.x, view.position.y, view.position.z);
      glUniform3f(p->uSunDir, sun.x, sun.y, sun.z);
      glUniform3f(p->uFog, 0.74f, 0.87f, 1.0f);
    }
    // The loop above ends on r.scene, so that is the program in use, and r.current has to agree.
    r.current = &r.scene;
    r.CollectTerrains(*model);
    for (Impl::TerrainDraw& t : r.terrains)
      if (t.used && t.gpu.indexCount > 0) r.DrawGroup(t.group, view);
    for (Group& g : r.groups) {
      // Blobs wait for the pass below, when the ground they blend over is already drawn.
      if (g.mode == kShadow) continue;
      // Grass shows both faces of its triangles; culling returns right after the group.
      if (g.mode == kGrass) glDisable(GL_CULL_FACE);
      // Ground pieces share their top face with the grass around them until they are dug,
      // and sink into other ground: pulled a depth step toward the eye, they win those ties
      // at every distance instead of striping.
      if (g.mode == kGround) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1, -1);
      }
      r.DrawGroup(g, view);
      if (g.mode == kGround) glDisable(GL_POLYGON_OFFSET_FILL);
      if (g.mode == kGrass) glEnable(GL_CULL_FACE);
    }
    // Shadow blobs over the ground, blended, without writing depth.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Overlapping blobs then do not hide each other through the depth buffer, though the depth
    // test still hides them behind nearer things.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // One unit more than the ground pieces get, so a blob also wins over ground that was itself
    // pulled forward.
    glPolygonOffset(-1, -2);
    for (Group& g : r.groups)
      if (g.mode == kShadow) r.DrawGroup(g, view);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
  }

  if (scaled) {
    if (r.msFbo) {
      // A multisampled buffer cannot be stretched by a blit, so it is first resolved at its own
      // size, then the plain copy is stretched.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, r.msFbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.fbo);
      glBlitFramebuffer(0, 0, sceneWidth, sceneHeight, 0, 0, sceneWidth, sceneHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, sceneWidth, sceneHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // From here on the overlay draws straight onto the screen, after the stretch, which would
    // otherwise cover it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
  }

  // Overlay: world labels and the screen UI in one batch.
  r.quads.clear();
  if (uiSystem) {
    MatrixProjector projector(mats, width, height);
    uiSystem->BuildQuads(width, height, model ? &projector : nullptr, r.quads);
  }
  // Added last, so the notice lies over the rest of the UI: quads are drawn in list order without
  // a depth test.
  if (const auto* notice = engine.Find<ui::StoreNotice>()) notice->AppendQuads(width, height, r.quads);
  r.stats.uiQuads = static_cast<int>(r.quads.size());
  if (!r.quads.empty()) {
    r.uiVertices.clear();
    for (const ui::UiQuad& q : r.quads) {
      // Four corners of eight floats: position, texture coordinate, colour. y0 goes with v1 and y1
      // with v0, as the atlas runs the other way vertically.
      const float v[4][8] = {{q.x0, q.y0, q.u0, q.v1, q.color.r, q.color.g, q.color.b, q.color.a},
                             {q.x1, q.y0, q.u1, q.v1, q.color.r, q.color.g, q.color.b, q.color.a},
                             {q.x1, q.y1, q.u1, q.v0, q.color.r, q.color.g, q.color.b, q.color.a},
                             {q.x0, q.y1, q.u0, q.v0, q.color.r, q.color.g, q.color.b, q.color.a}};
      r.uiVertices.insert(r.uiVertices.end(), &v[0][0], &v[0][0] + 32);
    }
    glBindVertexArray(r.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.uiVbo);
    const size_t quadCount = r.quads.size();
    if (quadCount > r.uiCapacity) {
      // Doubling keeps a slowly growing UI from reallocating each frame: from 100, 150 quads make
      // room for 200, and 250 make room for 250.
      r.uiCapacity = std::max(quadCount, r.uiCapacity * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.uiCapacity * 32 * sizeof(float)), nullptr, GL_STREAM_DRAW);
      std::vector<uint32_t> idx(r.uiCapacity * 6);
      for (uint32_t i = 0; i < r.uiCapacity; ++i) {
        // Two triangles share the diagonal from corner 0 to corner 2: quad 1 gets 4, 5, 6 and 4,
        // 6, 7. The pattern does not depend on the quads, so it is written for the whole capacity
        // and redone just on growth.
        const uint32_t b = i * 4, k = i * 6;
        idx[k] = b; idx[k + 1] = b + 1; idx[k + 2] = b + 2; idx[k + 3] = b; idx[k + 4] = b + 2; idx[k + 5] = b + 3;
      }
      // This binding is recorded in the bound vertex array, so uiVao must already be bound.
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.uiIbo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(r.uiVertices.size() * sizeof(float)), r.uiVertices.data());
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Alpha gets its own factors so an opaque target stays opaque: 0.5 over 1 gives 0.5 + 0.5 = 1,
    // where the colour factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(r.uiProgram);
    glUniform2f(r.uUiScreen, static_cast<float>(width), static_cast<float>(height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.atlasTexture);
    glUniform1i(r.uUiAtlas, 0);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quadCount * 6), GL_UNSIGNED_INT, nullptr);
    ++r.stats.drawCalls;
  }
  glBindVertexArray(0);
  glDisable(GL_BLEND);

  if (scaled) {
    // Already on the screen.
  } else if (r.msFbo) {
    // Unscaled, the overlay went into the multisampled buffer too, so the resolve has to wait
    // until now.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // Without present the finished picture stays in r.fbo and the screen is left as it was.
  if (present && !scaled) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace engine::gl
