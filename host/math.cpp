/*
 * Vector and quaternion arithmetic behind the inline types of the header: angles come in and go
 * out in degrees, and the trigonometry between runs in radians. Euler builds its result from three
 * AngleAxis turns, and EulerAngles undoes exactly that product, so the two must change together.
 * Rotation builders finish through Quat::Normalized, because rotating a vector and comparing
 * rotations both assume unit length.
 */
#include "host/math.h"

#include <algorithm>

namespace host {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
}  // namespace

Vec3 Vec3::Normalized() const {
  const float len = Magnitude();
  if (len > 1e-5f) return *this / len;
  return Zero();
}

Vec3 StepToward(Vec3 a, Vec3 b, float maxDelta) {
  const Vec3 d = b - a;
  const float sq = d.SqrMagnitude();
  // The zero test comes first so that a negative maxDelta, which steps away from b, never divides
  // by a zero distance. From 0 to 5 on x, a maxDelta of 2 gives 2 and -2 gives -2.
  if (sq == 0.0f || (maxDelta >= 0.0f && sq <= maxDelta * maxDelta)) return b;
  const float dist = std::sqrt(sq);
  return a + d / dist * maxDelta;
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
  const Vec3 n = axis.Normalized();
  const float half = degrees * kDegToRad * 0.5f;
  const float s = std::sin(half);
  // A zero axis leaves only w here, so the result turns nothing whatever the angle.
  return Quat{n.x * s, n.y * s, n.z * s, std::cos(half)}.Normalized();
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
  const Quat qx = AngleAxis(xDeg, Vec3::Right());
  const Quat qy = AngleAxis(yDeg, Vec3::Up());
  const Quat qz = AngleAxis(zDeg, Vec3::Forward());
  return (qy * qx * qz).Normalized();
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  const Vec3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0.0f) return Identity();
  Vec3 r = Cross(up, f).Normalized();
  if (r.SqrMagnitude() == 0.0f) {
    // Forward is parallel to up: pick any right axis perpendicular to forward.
    r = Cross(Vec3::Forward(), f).Normalized();
    // Forward itself lies along z here, so x is perpendicular to it.
    if (r.SqrMagnitude() == 0.0f) r = Vec3::Right();
  }
  const Vec3 u = Cross(f, r);
  // Rotation matrix columns: r, u, f.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quat q;
  // Each branch divides by four times a component known not to be near zero. Looking along -z
  // gives a trace of -1, where w is 0; the y branch then takes s = 4 and y = 1.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q.w = 0.25f * s;
    q.x = (m21 - m12) / s;
    q.y = (m02 - m20) / s;
    q.z = (m10 - m01) / s;
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q.w = (m21 - m12) / s;
    q.x = 0.25f * s;
    q.y = (m01 + m10) / s;
    q.z = (m02 + m20) / s;
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q.w = (m02 - m20) / s;
    q.x = (m01 + m10) / s;
    q.y = 0.25f * s;
    q.z = (m12 + m21) / s;
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q.w = (m10 - m01) / s;
    q.x = (m02 + m20) / s;
    q.y = (m12 + m21) / s;
    q.z = 0.25f * s;
  }
  return q.Normalized();
}

// The right operand turns first: (a * b) * v equals a * (b * v).
Quat Quat::operator*(const Quat& o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y,
          w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w,
          w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::operator*(Vec3 v) const {
  const Vec3 qv{x, y, z};
  const Vec3 t = Cross(qv, v) * 2.0f;
  return v + t * w + Cross(qv, t);
}

Quat Quat::Normalized() const {
  const float len = std::sqrt(x * x + y * y + z * z + w * w);
  if (len <= 1e-12f) return Identity();
  return {x / len, y / len, z / len, w / len};
}

Vec3 Quat::EulerAngles() const {
  // Inverse of Euler(): q = qy * qx * qz.
  const Quat q = Normalized();
  const float sinX = 2.0f * (q.w * q.x - q.y * q.z);
  float ex, ey, ez;
  // Near straight up or down, y and z turn about the same axis, so z becomes 0 and y carries both.
  // This also keeps asin within its domain.
  if (std::fabs(sinX) >= 0.9999f) {
    ex = std::copysign(90.0f, sinX);
    ey = std::atan2(2.0f * (q.w * q.y - q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * kRadToDeg;
    ez = 0.0f;
  } else {
    ex = std::asin(sinX) * kRadToDeg;
    ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kRadToDeg;
    ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * kRadToDeg;
  }
  auto wrap = [](float a) {
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
  };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

bool Quat::operator==(const Quat& o) const {
  // q and -q are the same rotation, hence the absolute value. Unit rotations less than about 0.16
  // degrees apart count as equal.
  const float dot = x * o.x + y * o.y + z * o.z + w * o.w;
  return std::fabs(dot) > 1.0f - 1e-6f;
}

}  // namespace host
