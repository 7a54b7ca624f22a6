/*
 * Turns the outcomes of host calls into what a builtin returns: an exception, a suspension, a
 * count or a term. requireReady falls back on suspendUntilReady when the descriptor is not ready,
 * and on raiseOsError when asking fails; writtenCount raises in the same way. writeResult combines
 * the count of a write with what vsToBuffer has converted, so that the program learns what is
 * left.
 */
#include "modules/os_support.h"

#include <algorithm>

#include "machine/unify.h"
#include "os/errors.h"
#include "scheduler/io_handlers.h"

BuiltinStatus raiseOsError(const char* call, int number, const char* text, const char* group) {
  return raiseException(atoms::system, atoms::os, group,
                        {qx_makeString(call), qx_intFromLong(number), qx_makeString(text)});
}

BuiltinStatus raiseOsError(const char* call) {
  return raiseOsError(call, osLastError(), osErrorText(osLastError()));
}

BuiltinStatus suspendUntilReady(int fd, IoDirection direction) {
  // ioSelect may have bound the variable by the time it returns, and then there is nothing to wait
  // for.
  const TermWord ready = qx_makeVariable();
  ioSelect(fd, direction, ready, names::unit);
  return qx_isDetermined(ready) ? StatusProceed : qx_suspendOn(ready);
}

BuiltinStatus requireReady(int fd, IoDirection direction) {
  const int ready = osIsReady(fd, direction);
  return ready == 0 ? suspendUntilReady(fd, direction) : checkCall("select", ready);
}

namespace {
constexpr int MaxRead = 4 << 20;
}

// size_ is declared before bytes_ and so is set when the length is needed. A negative number would
// become a huge size_t, so it must be one that readLimit would accept.
ReadBuffer::ReadBuffer(int wanted) : size_(std::min(wanted, MaxRead)), bytes_(new char[size_]) {}

Expected<int> readLimit(const Args& args, int index) {
  QX_EXPECT(limit, args.intValue(index));
  if (limit < 0) return raiseTypeError(index, "Int>=0");
  return limit;
}

BuiltinStatus unifyAtOnce(TermWord a, TermWord b) {
  if (qx_unifyTerms(a, b) == StatusProceed) return StatusProceed;
  machine.clearSuspensionVars();
  machine.clearPendingCalls();
  return StatusFail;
}

Expected<size_t> writtenCount(const char* call, ptrdiff_t result) {
  if (result < 0 && !osWouldBlock()) return raiseOsError(call);
  return static_cast<size_t>(std::max<ptrdiff_t>(result, 0));
}

TermWord writeResult(size_t count, const ConvertedText& converted, TermWord rest) {
  const TermWord number = qx_intFromUnsignedLong(count);
  // With 10 characters converted and 4 written, the answer is suspend(4 nil Rest). A stopper gives
  // the tuple even when all converted characters went out.
  if (converted.isComplete() && count == converted.text.size()) return number;
  return qx_makeTuple(qx_atomFromString("suspend"),
                      {number, converted.isComplete() ? atoms::nil : converted.stopper, rest});
}

TermWord makeStringList(std::span<const std::string> texts) {
  ListBuilder list;
  for (const std::string& text : texts) list.add(qx_makeString(text));
  return list.finish();
}

TermWord makeNamedRecord(const char* label, std::initializer_list<NamedField> fields) {
  std::vector<Field> interned;
  for (const NamedField& field : fields) interned.push_back({qx_atomFromString(field.feature), field.value});
  return qx_makeRecord(qx_atomFromString(label), interned);
}
