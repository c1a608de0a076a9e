// The game must play the same in every build: runs the same digsim cases with the native
// digsim and with the WebAssembly digsim in node, and compares what they print line by line.
// Counters, money, stones, levels, states and texts must be equal; positions and rotations
// may differ by at most 1e-3.
//
//   node tests/targets/compare_digsim.mjs NATIVE_DIGSIM WASM_DIGSIM_JS
import { spawnSync, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const [nativeDigsim, wasmDigsim] = process.argv.slice(2);
if (!nativeDigsim || !wasmDigsim) {
  console.error("usage: node tests/targets/compare_digsim.mjs NATIVE_DIGSIM WASM_DIGSIM_JS");
  process.exit(2);
}

const cases = [
  ["dig field dug out", ["content/scenes/dig_field.json", "--script", "content/scripts/dig_field_dig_out.json"]],
  ["economy loop", ["content/scenes/economy_loop.json", "--script", "content/scripts/economy_loop_play.json"]],
  ["shovel price table", ["content/scenes/economy_shovel_table.json", "--script", "content/scripts/economy_shovel_table.json"]],
  ["islands world", ["content/scenes/islands_world.json", "--script", "content/scripts/islands_world_play.json"]],
  ["default world walk", ["--default-world", "--script", "content/scripts/default_world_walk.json"]],
  ["default world autoplay, 300 s", ["--default-world", "--autoplay", "--seconds", "300"]],
];

// Keys whose numbers are places or turns in the world.
const positionKeys = new Set(["position", "localPosition", "rotation", "localRotation", "digger", "market", "nearestPiece"]);
const tolerance = 1e-3;

function run(command, args) {
  const r = spawnSync(command, args, { cwd: root, encoding: "utf8", maxBuffer: 256 * 1024 * 1024 });
  if (r.error) throw new Error(`${command}: ${r.error.message}`);
  return { status: r.status, lines: r.stdout.split("\n").filter((l) => l.length > 0), stderr: r.stderr };
}

// The first difference between a (native) and b (wasm), as text, or null.
function difference(a, b, where, inPosition) {
  if (typeof a === "number" && typeof b === "number") {
    if (a === b) return null;
    if (inPosition && Math.abs(a - b) <= tolerance) return null;
    return `${where}: ${a} natively, ${b} in node`;
  }
  if (Array.isArray(a) && Array.isArray(b)) {
    if (a.length !== b.length) return `${where}: ${a.length} items natively, ${b.length} in node`;
    for (let i = 0; i < a.length; i++) {
      const d = difference(a[i], b[i], `${where}[${i}]`, inPosition);
      if (d) return d;
    }
    return null;
  }
  if (a && b && typeof a === "object" && typeof b === "object" && !Array.isArray(a) && !Array.isArray(b)) {
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    for (const k of keys) {
      if (!(k in a) || !(k in b)) return `${where}.${k}: only ${k in a ? "natively" : "in node"}`;
      const d = difference(a[k], b[k], `${where}.${k}`, inPosition || positionKeys.has(k));
      if (d) return d;
    }
    return null;
  }
  return a === b ? null : `${where}: ${JSON.stringify(a)} natively, ${JSON.stringify(b)} in node`;
}

let failed = 0;
for (const [name, args] of cases) {
  const all = [...args, "--memory-store", "--seed", "7"];
  const native = run(nativeDigsim, all);
  const wasm = run(process.execPath, [wasmDigsim, ...all]);
  let problem = null;
  if (native.status !== 0 || wasm.status !== 0)
    problem = `exit status ${native.status} natively, ${wasm.status} in node\n${native.stderr}${wasm.stderr}`;
  else if (native.lines.length !== wasm.lines.length)
    problem = `${native.lines.length} lines natively, ${wasm.lines.length} in node`;
  let identical = 0;
  for (let i = 0; !problem && i < native.lines.length; i++) {
    if (native.lines[i] === wasm.lines[i]) {
      identical++;
      continue;
    }
    const d = difference(JSON.parse(native.lines[i]), JSON.parse(wasm.lines[i]), `line ${i + 1}`, false);
    if (d) problem = d;
  }
  if (problem) {
    failed++;
    console.log(`FAIL ${name}: ${problem}`);
  } else {
    console.log(`ok   ${name}: ${native.lines.length} lines alike (${identical} byte for byte)`);
  }
}
// Hostile files, made here: both builds refuse each with exit status 2 and the same one line.
const hostileDir = fs.mkdtempSync(path.join(os.tmpdir(), "digger-hostile-"));
function ladder(n, children) {
  const t = [];
  for (let k = 0; k < n; k++) {
    const kids = [];
    for (let c = 0; c < children; c++) kids.push(k + 1 < n ? { name: `C${c}`, instance: `T${k + 1}` } : { name: `C${c}` });
    t.push(JSON.stringify({ name: `T${k}`, children: kids }));
  }
  return `{"templates": [\n${t.join(",\n")}\n]}`;
}
const hostile = [
  ["a chain of templates 5,000 deep", ladder(5000, 1)],
  ["8 templates each with 10 copies of the next", ladder(8, 10)],
  ["a number beyond a double", '{"objects": [{"name": "A", "position": [1e999, 0, 0]}]}'],
  ["an unknown mesh", '{"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "mesh": "teapot"}]}]}'],
];
for (const [name, text] of hostile) {
  const file = path.join(hostileDir, "scene.json");
  fs.writeFileSync(file, text);
  const native = run(nativeDigsim, [file, "--memory-store"]);
  const wasm = run(process.execPath, [wasmDigsim, file, "--memory-store"]);
  const alike = native.status === 2 && wasm.status === 2 && native.stderr === wasm.stderr &&
                native.stderr.split("\n").length === 2;
  if (!alike) failed++;
  console.log(`${alike ? "ok  " : "FAIL"} refused, ${name}: ${native.status} natively, ${wasm.status} in node: ${native.stderr.trim()}`);
}
const fifo = path.join(hostileDir, "pipe.json");
execFileSync("mkfifo", [fifo]);
const piped = run(process.execPath, [wasmDigsim, fifo, "--memory-store"]);
if (piped.status !== 2) failed++;
console.log(`${piped.status === 2 ? "ok  " : "FAIL"} refused, a FIFO as the scene in node: ${piped.stderr.trim()}`);
fs.rmSync(hostileDir, { recursive: true, force: true });

process.exit(failed ? 1 : 0);
