#pragma once
// The shipped world at other sizes, for benches: the default world itself for 5 x 5, any other
// grid written once per run by the default world's generator. Each run writes its own file
// (the process id in its name), so benches running side by side never read each other's half
// written world.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace bench_support {

// The source tree, found from this file's own path (the build passes it in full), so a
// benchmark runs from any working directory.
inline std::string SourceDir() {
  std::string file = __FILE__;
  const size_t cut = file.rfind("/bench/");
  return cut == std::string::npos ? std::string(".") : file.substr(0, cut);
}

inline const std::string& GridWorldFile(int n) {
  static std::map<int, std::string> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  if (n == 5) return made.emplace(n, SourceDir() + "/content/embedded/default_world.json").first->second;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("digger_bench_world_" + std::to_string(n) + "_" + std::to_string(getpid()) + ".json"))
                               .string();
  const std::string command = "python3 '" + SourceDir() + "/tools/make_default_world.py' --grid " + std::to_string(n) +
                              " --price-rule linear --out '" + path + "' > /dev/null";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "could not make the %d x %d world: %s\n", n, n, command.c_str());
    std::exit(1);
  }
  // Gone when the run ends; a run stopped half way leaves it in the temporary folder.
  std::atexit([] {
    for (const auto& [size, file] : made)
      if (size != 5) std::remove(file.c_str());
  });
  return made.emplace(n, path).first->second;
}

}  // namespace bench_support
