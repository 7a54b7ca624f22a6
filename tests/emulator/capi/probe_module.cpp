// A native module that uses the parts of the interface which only work across builtin calls. Its other half
// is in C, so that two files of one module include the header.

#include <unistd.h>

#include "qx.h"

extern "C" BuiltinStatus probeHalf(TermWord* x, const int* locations);

namespace {

// A value that holds a term.
class Box final : public SituatedExtension {
 public:
  explicit Box(TermWord content) : content_(content) {}

  int kindId() const override {
    static const int id = static_cast<int>(QX_getUniqueId());
    return id;
  }
  Box* copyForGc() override { return new Box(*this); }
  void gcRecurse() override { QX_collect(&content_); }
  TermWord printTerm(int depth) override {
    return QX_mkTupleC("#", 3, QX_atom("<Box "), QX_string(QX_toC(content_, depth, -1)), QX_atom(">"));
  }
  TermWord getFeature(TermWord feature) override {
    if (QX_eq(feature, QX_atom("isLocal"))) return isLocal() ? QX_true() : QX_false();
    return QX_eq(feature, QX_atom("content")) ? content_ : 0;
  }

 private:
  TermWord content_;
};

TermWord kept;

BuiltinStatus keep(TermWord* x, const int* locations) {
  if (!kept) QX_protect(&kept);
  kept = QX_extension(new Box(*QX_argument(x, locations, 0)));
  return StatusProceed;
}

BuiltinStatus fetch(TermWord* x, const int* locations) {
  *QX_argument(x, locations, 0) = kept;
  return StatusProceed;
}

BuiltinStatus sendSecond(TermWord* x, const int* /*locations*/) { return QX_send(x[0], x[1]); }

// Sends `now` to the port from a new thread, and from another the variable once it is bound.
BuiltinStatus relay(TermWord* x, const int* locations) {
  const TermWord port = *QX_argument(x, locations, 0);
  const TermWord later[] = {port, *QX_argument(x, locations, 1)};
  const TermWord now[] = {port, QX_atom("now")};
  QX_addThread(later[1], QX_makeSuspendedThread(sendSecond, later, 2));
  QX_makeRunnableThread(sendSecond, now, 2);
  return StatusProceed;
}

// The argument is the protected location of the variable to bind.
int takeByte(int descriptor, void* argument) {
  auto* variable = static_cast<TermWord*>(argument);
  char byte = 0;
  QX_unifyInThread(*variable, read(descriptor, &byte, 1) == 1 ? QX_int(byte) : QX_unit());
  return QX_unprotect(variable);
}

BuiltinStatus nextByte(TermWord* x, const int* locations) {
  static TermWord variable;
  variable = QX_newVariable();
  QX_protect(&variable);
  QX_registerReadHandler(QX_intToC(*QX_argument(x, locations, 0)), takeByte, &variable);
  *QX_argument(x, locations, 1) = variable;
  return StatusProceed;
}

}  // namespace

const BuiltinDescriptor* qx_init_module(const char* /*name*/, int /*sited*/) {
  static const BuiltinDescriptor table[] = {
      {"half", 1, 1, probeHalf}, {"keep", 1, 0, keep},         {"fetch", 0, 1, fetch},
      {"relay", 2, 0, relay},    {"nextByte", 1, 1, nextByte}, {},
  };
  return table;
}

// The same library serves as the internal modules Probe and Empty.
extern "C" QX_EXPORTED const BuiltinDescriptor* mod_int_Probe(const char* name, int sited) {
  return strcmp(name, "Probe") == 0 && sited == 1 ? qx_init_module(name, sited) : nullptr;
}

extern "C" QX_EXPORTED const BuiltinDescriptor* mod_int_Empty(const char* /*name*/, int /*sited*/) {
  return nullptr;
}
