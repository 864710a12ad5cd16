/*
 * Formats rectangles and does the rotation arithmetic. Angles are degrees at the interface and
 * radians inside; rotating a vector goes through the quaternion product and Inverse, so it relies
 * on unit length.
 */
#include "engine/math/Math.h"

#include <cstdio>
#include <numbers>

namespace engine {

std::string Rect::ToString() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", x, y, width, height);
  return buf;
}

namespace {
constexpr float kDeg2Rad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRad2Deg = 180.0f / std::numbers::pi_v<float>;
}  // namespace

// Z, then X, then Y, the rotation order scripts expect of Euler angles.
Quaternion Quaternion::Euler(Vector3 d) {
  // Quaternions hold half angles: (0, 90, 0) gives hy of 45 degrees, so y and w are about 0.707
  // and x and z are 0.
  float hx = d.x * kDeg2Rad * 0.5f, hy = d.y * kDeg2Rad * 0.5f, hz = d.z * kDeg2Rad * 0.5f;
  float cx = std::cos(hx), sx = std::sin(hx);
  float cy = std::cos(hy), sy = std::sin(hy);
  float cz = std::cos(hz), sz = std::sin(hz);
  Quaternion q;
  q.w = cy * cx * cz + sy * sx * sz;
  q.x = cy * sx * cz + sy * cx * sz;
  q.y = sy * cx * cz - cy * sx * sz;
  q.z = cy * cx * sz - sy * sx * cz;
  return q;
}

Vector3 Quaternion::EulerAngles() const {
  float sinX = 2.0f * (w * x - y * z);
  // Rounding can push sinX past 1, where asin would return NaN.
  float ax = std::abs(sinX) >= 1.0f ? std::copysign(90.0f, sinX) : std::asin(sinX) * kRad2Deg;
  float ay = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y)) * kRad2Deg;
  float az = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z)) * kRad2Deg;
  // Inputs lie within -180..180, so one turn is enough: -90 becomes 270.
  auto wrap = [](float a) { return a < 0 ? a + 360.0f : a; };
  return {wrap(ax), wrap(ay), wrap(az)};
}

Quaternion Quaternion::operator*(const Quaternion& o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
          w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vector3 Quaternion::operator*(Vector3 v) const {
  Quaternion p{v.x, v.y, v.z, 0};
  // The vector travels as a quaternion with w 0.
  Quaternion r = (*this) * p * Inverse();
  return {r.x, r.y, r.z};
}

}  // namespace engine
