#include "modules/tk_connection.h"

#include "machine/unify.h"
#include "modules/os_support.h"
#include "os/errors.h"

namespace {

// Unlike the module OS, this one names the call by an atom.
BuiltinStatus raisePipeError(const char* call) {
  return raiseException(
      atoms::system, atoms::os, atoms::os,
      {qx_atomFromString(call), qx_intFromLong(osLastError()), qx_makeString(osErrorText(osLastError()))});
}

TermWord freshName() { return qx_makeName(machine.rootBoard); }

}  // namespace

TkConnection::TkConnection(int fd, TermWord actions, TermWord replies)
    : nameFeature(freshName()),
      dependantsFeature(freshName()),
      groupFeature(freshName()),
      closedMark(freshName()),
      actions(actions),
      fd_(fd),
      busy_(names::unit),
      replyTail_(replies) {}

// Those who wait for their turn go on to the connection that replaces this one.
TkConnection::~TkConnection() { qx_unifyInThread(busy_, names::unit); }

BuiltinStatus TkConnection::awaitTurn() const {
  QX_TRY(requireToplevel());
  return qx_isDetermined(busy_) ? StatusProceed : qx_suspendOn(TermWord{busy_});
}

void TkConnection::expectReply(TermWord result, TermWord type) {
  const TermWord tail = qx_makeVariable();
  qx_unifyInThread(replyTail_, qx_makePair(qx_makePair(result, type), tail));
  replyTail_ = tail;
}

// Nothing else runs during a builtin, so a command that goes out at once needs no mark and no variable.
BuiltinStatus TkConnection::begin(const Args& args) {
  flushed_ = 0;
  const BuiltinStatus status = flush();
  if (status == StatusSuspend) {
    busy_ = qx_makeVariable();
    displacedInput_ = std::exchange(args.slot(0), closedMark);
  }
  return status;
}

BuiltinStatus TkConnection::resume(const Args& args) {
  // A program can read the mark out of a closed widget, and pass it when nothing is in flight.
  if (qx_isDetermined(busy_)) return raiseNoTickle();
  const BuiltinStatus status = flush();
  if (status != StatusSuspend) {
    args.slot(0) = displacedInput_;
    displacedInput_ = 0;
    qx_unifyInThread(busy_, names::unit);
  }
  return status;
}

BuiltinStatus TkConnection::flush() {
  while (flushed_ < text_.size()) {
    const int ready = osIsReady(fd_, IoDirection::Write);
    if (ready < 0) return raisePipeError("select");
    if (ready == 0) QX_TRY(suspendUntilReady(fd_, IoDirection::Write));
    const ptrdiff_t count = osWrite(fd_, &text_[flushed_], text_.size() - flushed_);
    if (count < 0 && !osWouldBlock()) return raisePipeError("write");
    if (count > 0) flushed_ += count;
  }
  // One huge command should not cost memory for good.
  constexpr size_t KeptCapacity = 2048;
  if (text_.capacity() > KeptCapacity) std::string().swap(text_);
  return StatusProceed;
}
