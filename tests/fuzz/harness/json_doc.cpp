// libFuzzer program: the scene files' JSON document against nlohmann's parser
// (tests/fuzz/corpus/json_doc).
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)fuzz::CompareJsonReaders(data, size);
  return 0;
}
