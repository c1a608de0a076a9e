#version 300 es
precision highp float;
precision highp int;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aBend;
// The world matrix's axis columns, the translation in their w; the colour, the ground merge
// height in its w.
layout(location = 4) in vec4 iX;
layout(location = 5) in vec4 iY;
layout(location = 6) in vec4 iZ;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
uniform int uMode;
uniform float uTime;
uniform vec4 uPositions[100];
uniform float uPositionCount;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;  // rgb; the ground merge height in a, the colour's alpha being never drawn
out vec3 vLocal;
void main() {
  mat4 m = mat4(vec4(iX.xyz, 0.0), vec4(iY.xyz, 0.0), vec4(iZ.xyz, 0.0), vec4(iX.w, iY.w, iZ.w, 1.0));
  vec4 world = m * vec4(aPos, 1.0);
  vec3 s2 = vec3(dot(iX.xyz, iX.xyz), dot(iY.xyz, iY.xyz), dot(iZ.xyz, iZ.xyz));
  vNormal = mat3(m) * (aNormal / max(s2, vec3(1e-8)));
#ifdef BENDS
  // Only the grass program has this: the driver shades every vertex through it otherwise.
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
#endif
  vWorld = world.xyz;
  vColor = vec4(aColor.rgb * iColor.rgb, iColor.w);
  vLocal = aPos;
  gl_Position = uViewProj * world;
}
