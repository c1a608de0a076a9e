// libFuzzer program: digsim scripts (tests/fuzz/corpus/script_runner, script_runner.dict).
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)fuzz::RunScript(data, size);
  return 0;
}
