// digsim in node: hand emscripten the wasm file read from beside this script, so it never
// tries node's fetch() on a file path.
if (typeof process === "object" && typeof require === "function") {
  Module["wasmBinary"] = require("fs").readFileSync(require("path").join(__dirname, "digsim.wasm"));
}
