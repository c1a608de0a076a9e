#pragma once
// The painted grass data and the painter tool's settings. Nothing in the game runs it: the
// component only carries its data, with the painter's defaults.
#include <vector>

#include "host/host.h"

namespace game {

class GeometryGrassPainter : public host::Component {
 public:
  // The painter's working fields are not scene data: they start at their defaults even when
  // a scene file names them.
  void OnCreate() override;
  static void Reflect(host::TypeBuilder<GeometryGrassPainter>& t);

  host::AssetRef mesh;
  host::Ref<host::Renderer> filter;
  host::Color AdjustedColor;
  int grassLimit = 50000;
  host::Vec3 lastPosition;
  int toolbarInt = 0;
  std::vector<host::Vec3> positions;
  std::vector<host::Color> colors;
  std::vector<int> indicies;
  std::vector<host::Vec3> normals;
  std::vector<host::Vec2> length;
  bool painting = false;
  bool removing = false;
  bool editing = false;
  int i = 0;
  float sizeWidth = 1;
  float sizeLength = 1;
  float density = 1;
  float normalLimit = 1;
  float rangeR = 0;
  float rangeG = 0;
  float rangeB = 0;
  int hitMask = 1;    // layer 0 only
  int paintMask = 1;  // layer 0 only
  float brushSize = 0;
  host::Vec3 mousePos;
  host::Vec3 hitPosGizmo;
  host::Vec3 hitPos;
  host::Vec3 hitNormal;
  std::vector<int> indi;
};

}  // namespace game
