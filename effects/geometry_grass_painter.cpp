/*
 * Holds painted grass data and brush settings as registered fields, and resets part of them at
 * creation. No painting or drawing is done here.
 */
#include "effects/geometry_grass_painter.h"

namespace game {

// Clears only the references, the pointer and hit positions, and the index scratch list. The
// painted arrays (positions, colors, indicies, normals, length) must stay out of this reset, or
// the grass given by the scene would be lost.
void GeometryGrassPainter::OnCreate() {
  mesh = host::AssetRef{};
  filter.Reset();
  lastPosition = host::Vec3::Zero();
  mousePos = host::Vec3::Zero();
  hitPos = host::Vec3::Zero();
  // A separate list from indicies, which keeps its contents.
  indi.clear();
}

void GeometryGrassPainter::Reflect(host::TypeBuilder<GeometryGrassPainter>& t) {
  // The fields reset in OnCreate are registered as well, so being listed here does not mean that a
  // scene's value survives. The strings are the names the fields are known by, so renaming a
  // member should leave its string alone.
  t.Field("mesh", &GeometryGrassPainter::mesh)
      .Field("filter", &GeometryGrassPainter::filter)
      .Field("AdjustedColor", &GeometryGrassPainter::AdjustedColor)
      .Field("grassLimit", &GeometryGrassPainter::grassLimit)
      .Field("lastPosition", &GeometryGrassPainter::lastPosition)
      .Field("toolbarInt", &GeometryGrassPainter::toolbarInt)
      .Field("positions", &GeometryGrassPainter::positions)
      .Field("colors", &GeometryGrassPainter::colors)
      .Field("indicies", &GeometryGrassPainter::indicies)
      .Field("normals", &GeometryGrassPainter::normals)
      .Field("length", &GeometryGrassPainter::length)
      .Field("painting", &GeometryGrassPainter::painting)
      .Field("removing", &GeometryGrassPainter::removing)
      .Field("editing", &GeometryGrassPainter::editing)
      .Field("i", &GeometryGrassPainter::i)
      .Field("sizeWidth", &GeometryGrassPainter::sizeWidth)
      .Field("sizeLength", &GeometryGrassPainter::sizeLength)
      .Field("density", &GeometryGrassPainter::density)
      .Field("normalLimit", &GeometryGrassPainter::normalLimit)
      .Field("rangeR", &GeometryGrassPainter::rangeR)
      .Field("rangeG", &GeometryGrassPainter::rangeG)
      .Field("rangeB", &GeometryGrassPainter::rangeB)
      .Field("hitMask", &GeometryGrassPainter::hitMask)
      .Field("paintMask", &GeometryGrassPainter::paintMask)
      .Field("brushSize", &GeometryGrassPainter::brushSize)
      .Field("mousePos", &GeometryGrassPainter::mousePos)
      .Field("hitPosGizmo", &GeometryGrassPainter::hitPosGizmo)
      .Field("hitPos", &GeometryGrassPainter::hitPos)
      .Field("hitNormal", &GeometryGrassPainter::hitNormal)
      .Field("indi", &GeometryGrassPainter::indi);
}
HOST_REGISTER_COMPONENT(GeometryGrassPainter)

}  // namespace game
