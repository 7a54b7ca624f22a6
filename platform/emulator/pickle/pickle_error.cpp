/*
 * Builds the error term of a failed save, load or export from a key, a message and labelled
 * details, then raises it and hands back the status for the caller to return.
 */
#include "pickle/pickle_error.h"

#include "machine/exception.h"
#include "terms/list.h"
#include "terms/record.h"

ErrorDetail::ErrorDetail(const char* label, const char* text) : ErrorDetail(label, qx_atomFromString(text)) {}

TermWord makePickleError(const char* key, const char* message, std::initializer_list<ErrorDetail> info) {
  ListBuilder details;
  // Details keep the order given: {"File", "x"} becomes the pair 'File'#x, with both sides atoms.
  for (const auto& [label, value] : info) details.add(qx_makeHashPair(qx_atomFromString(label), value));
  const TermWord fields[] = {qx_atomFromString(key), qx_atomFromString(message), details.finish()};
  return makeExceptionRecord(atoms::error, atoms::dp, "generic", fields);
}

BuiltinStatus raisePickleError(const char* key, const char* message,
                               std::initializer_list<ErrorDetail> info) {
  return raiseDebug(makePickleError(key, message, info));
}
