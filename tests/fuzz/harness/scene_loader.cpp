// libFuzzer program: scene files (tests/fuzz/corpus/scene_loader, scene_loader.dict).
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)fuzz::LoadAndRunScene(data, size);
  return 0;
}
