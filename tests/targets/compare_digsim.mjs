// The game must play the same in every build: runs the same digsim cases with the native
// digsim and with the WebAssembly digsim in node, and compares what they print line by line.
// Counters, money, stones, levels, states and texts must be equal; positions and rotations
// may differ by at most 1e-3.
//
//   node tests/targets/compare_digsim.mjs NATIVE_DIGSIM WASM_DIGSIM_JS
import { spawnSync } from "node:child_process";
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
process.exit(failed ? 1 : 0);
