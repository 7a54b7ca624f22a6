// Parses any bytes as source text, which may insert the two small files of include/. The result must be a
// well-formed term, and the parse must leave no file open.

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "compiler/parser.h"

namespace {

// A path could lead to a device that never ends.
bool mayInsertByPath(std::string_view text) {
  for (size_t at = 0; (at = text.find("\\insert", at)) != text.npos; ++at) {
    if (text.substr(at, text.find('\n', at) - at).find('/') != text.npos) return true;
  }
  return false;
}

int lowestFreeDescriptor() {
  const int descriptor = dup(STDIN_FILENO);
  close(descriptor);
  return descriptor;
}

bool holdsOnlyValues(TermWord term) {
  for (std::vector<TermWord> pending{term}; !pending.empty();) {
    const TermWord word = pending.back();
    pending.pop_back();
    if (qx_isNumber(word)) continue;
    if (!qx_isRecord(word)) return false;
    for (const TermWord field : RecordView(word).fields()) pending.push_back(field);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (mayInsertByPath(text)) return 0;
  setenv("QXPATH", QX_SOURCE_DIR "/fuzz/parser/include", true);
  initBigIntMemory();
  qx_heapReleaseChunks(qx_heapInit(), SIZE_MAX);
  initAtomCache();

  const int freeDescriptor = lowestFreeDescriptor();
  const TermWord result = parseText(std::string(text), {heapNew<DictionaryConst>(nullptr)});
  if (!holdsOnlyValues(result) || lowestFreeDescriptor() != freeDescriptor) std::abort();
  return 0;
}
