#version 300 es
precision highp float;
precision highp int;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aBend;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iParams;
uniform mat4 uViewProj;
uniform int uMode;
uniform float uTime;
uniform vec4 uPositions[100];
uniform float uPositionCount;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
out vec3 vLocal;
out float vMergeY;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 world = m * vec4(aPos, 1.0);
  vec3 s2 = vec3(dot(iM0.xyz, iM0.xyz), dot(iM1.xyz, iM1.xyz), dot(iM2.xyz, iM2.xyz));
  vNormal = mat3(m) * (aNormal / max(s2, vec3(1e-8)));
  if (uMode == 2 && aBend > 0.0) {
    vec2 push = vec2(0.0);
    int n = int(min(uPositionCount, 100.0));
    for (int i = 0; i < 100; ++i) {
      if (i >= n) break;
      vec3 d = world.xyz - uPositions[i].xyz;
      float dist = length(d.xz);
      if (dist < 1.3 && abs(d.y) < 2.5 && dist > 1e-4) push += d.xz / dist * (1.0 - dist / 1.3);
    }
    float k = min(length(push), 1.0);
    if (k > 0.0) push = normalize(push) * k;
    world.xz += push * aBend * 0.55;
    world.y -= k * aBend * 0.22;
    world.x += sin(uTime * 1.7 + world.z * 0.6 + world.x * 0.3) * 0.04 * aBend;
  }
  vWorld = world.xyz;
  vColor = aColor * iColor;
  vLocal = aPos;
  vMergeY = iParams.x;
  gl_Position = uViewProj * world;
}
