#version 300 es
precision highp float;
precision highp int;
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;  // the ground merge height in a
in vec3 vLocal;
uniform int uMode;
uniform float uTime;
uniform vec3 uEye;
uniform vec3 uSunDir;
uniform vec3 uFog;
out vec4 outColor;
void main() {
  float mergeY = vColor.a;
  if (uMode == 6) {
    float r = length(vLocal.xz) * 2.0;
    float a = (1.0 - smoothstep(0.3, 1.0, r)) * 0.45;
    outColor = vec4(0.05, 0.08, 0.12, a);
    return;
  }
  vec3 base = vColor.rgb;
  if (uMode == 1 && vWorld.y < mergeY) discard;
  if (uMode == 5) { outColor = vec4(base, 1.0); return; }
  vec3 n = normalize(vNormal);
  vec3 v = normalize(uEye - vWorld);
  if (dot(n, v) < 0.0 && uMode == 2) n = -n;
  float ndl = dot(n, -uSunDir);
  float wrap = clamp(ndl * 0.55 + 0.45, 0.0, 1.0);
  vec3 sky = vec3(0.62, 0.78, 1.0), ground = vec3(0.55, 0.5, 0.42);
  vec3 ambient = mix(ground, sky, n.y * 0.5 + 0.5);
  vec3 sun = vec3(1.0, 0.95, 0.86);
  vec3 c = base * (ambient * 0.5 + sun * wrap * 0.68);
  if (uMode == 1) {
    float seam = smoothstep(mergeY, mergeY + 0.2, vWorld.y);
    c *= mix(0.62, 1.0, seam);
  }
  if (uMode == 2) c *= mix(0.75, 1.1, clamp(vLocal.y * 2.5, 0.0, 1.0));
  if (uMode == 3) {
    vec3 h = normalize(v - uSunDir);
    float sheen = pow(max(dot(n, h), 0.0), 28.0);
    c += vec3(1.0, 0.92, 0.6) * sheen * 0.9 + base * 0.25;
  }
  if (uMode == 4) {
    float w = sin(vWorld.x * 1.3 + uTime * 1.6) * sin(vWorld.z * 1.1 - uTime * 1.2);
    c *= 0.92 + 0.1 * w;
    vec3 h = normalize(v - uSunDir);
    c += vec3(0.9) * pow(max(dot(n, h), 0.0), 60.0) * 0.5;
  }
  // Darker rims keep silhouettes clear against each other.
  float rim = 1.0 - clamp(dot(n, v), 0.0, 1.0);
  c *= 1.0 - 0.28 * rim * rim * rim;
  float dist = length(uEye - vWorld);
  c = mix(c, uFog, smoothstep(70.0, 220.0, dist) * 0.85);
  outColor = vec4(c, 1.0);
}
