// Placeholder until the physics world lands: queries find nothing.
#include "host/physics.h"

namespace host::physics {
int OverlapSphere(Vec3, float, Collider**, int, int32_t) { return 0; }
void OverlapSphereAll(Vec3, float, std::vector<Collider*>& out, int32_t) { out.clear(); }
bool Raycast(Vec3, Vec3, float, int32_t, RaycastHit&) { return false; }
}  // namespace host::physics
