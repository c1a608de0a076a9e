/*
 * Runs a table of box matrices and camera views through BottomTurnedAway, which may answer true
 * only when the bottom face cannot be seen.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/render/bottom_face.h"

namespace {

using engine::render::BottomTurnedAway;
using engine::render::CameraView;

// A box's world matrix (axis columns, each with a coordinate of the translation) at height y.
struct Placed {
  float m[12];
};
// Each group of four is one axis followed by one coordinate of the translation, so y lands in
// m[7].
Placed Upright(float y, float sx = 1, float sy = 1, float sz = 1) {
  return {{sx, 0, 0, 0, 0, sy, 0, y, 0, 0, sz, 0}};
}

CameraView Eye(float y, bool orthographic = false, float pitch = 40) {
  CameraView v;
  v.position = {0, y, -10};
  v.rotation = host::Quat::Euler(pitch, 0, 0);
  v.orthographic = orthographic;
  return v;
}

TEST(BottomFace, IsLeftOutOnlyWhenNoViewCanShowIt) {
  Placed tilted = Upright(0);
  tilted.m[1] = 0.1f;  // the x axis leans: the bottom is no longer level
  struct Case {
    std::string what;
    Placed at;
    CameraView view;
    bool hidden;
  };
  // With the bottom at local -0.5, Upright(0.5f) puts it at world height 0: an eye at 0 or 0.001
  // must still draw it, so a small margin is expected. In parallel projection only the direction
  // counts: the box at 50 is far above the eye, yet looking down hides its bottom.
  const Case cases[] = {
      {"a piece on the ground seen from above", Upright(-0.5f), Eye(12), true},
      {"the eye below the bottom", Upright(5), Eye(2), false},
      {"the eye level with the bottom", Upright(0.5f), Eye(0), false},
      {"the eye a hair above the bottom", Upright(0.5f), Eye(0.001f), false},
      {"mirrored: its inside shows", Upright(0, -1), Eye(12), false},
      {"upside down", Upright(0, 1, -1, 1), Eye(12), false},
      {"flattened to nothing", Upright(0, 1, 0, 1), Eye(12), false},
      {"leaning", tilted, Eye(12), false},
      {"parallel projection looking down", Upright(50), Eye(0, true, 40), true},
      {"parallel projection looking up", Upright(-50), Eye(0, true, -30), false},
      {"parallel projection looking level", Upright(0), Eye(10, true, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(BottomTurnedAway(c.at.m, -0.5f, c.view), c.hidden) << c.what;
}

}  // namespace
