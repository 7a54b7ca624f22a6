// The modules DPMisc, DPB and VirtualSite. This system has no virtual sites and no debugging switches, and
// their builtins say so.

#include <cstdio>
#include <cstdlib>

#include "builtins/args.h"
#include "libdp/layer.h"
#include "os/lifecycle.h"
#include "support/diagnostics.h"

namespace {

BuiltinStatus startWithTwoIntegers(const Args& args) {
  dpEnsureStarted();
  QX_TRY(args.integer(0).status);
  return args.integer(1).status;
}

// As if the process had been killed: no goodbye to other sites, and its children stay.
BuiltinStatus BIcrash(TermWord* /*x*/, const int* /*locations*/) {
  dpEnsureStarted();
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

BuiltinStatus BIslowNet(TermWord* x, const int* locations) {
  QX_TRY(startWithTwoIntegers({x, locations}));
  std::puts("Slownet not installed");
  return StatusProceed;
}

BuiltinStatus BIclose(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(limitMs, args.intValue(0));
  dpClose(limitMs);
  osExit(EXIT_SUCCESS);
}

BuiltinStatus BIdvset(TermWord* x, const int* locations) {
  QX_TRY(startWithTwoIntegers({x, locations}));
  QX_warning("has no effect - you must compile with DEBUG_KELMIR");
  return StatusProceed;
}

BuiltinStatus raiseNoVirtualSites(const std::string& name) {
  return raiseException(atoms::error, atoms::system,
                        ("VS" + name + ": virtual sites not configured").c_str());
}

}  // namespace

const BuiltinDescriptor* mod_int_DPMisc() {
  static constexpr BuiltinDescriptor Table[] = {
      {"crash", 0, 0, BIcrash},
      {"slowNet", 2, 0, BIslowNet},
      {"close", 1, 0, BIclose},
      {"dvset", 2, 0, BIdvset},
      {},
  };
  return Table;
}

const BuiltinDescriptor* mod_int_DPB() {
  static constexpr BuiltinDescriptor Table[] = {{}};
  return Table;
}

const BuiltinDescriptor* mod_int_VirtualSite() {
  static constexpr BuiltinDescriptor Table[] = {
      {"removeMailbox", 1, 0, [](TermWord*, const int*) { return raiseNoVirtualSites("removeMailbox"); }},
      {"initServer", 1, 0, [](TermWord*, const int*) { return raiseNoVirtualSites("initServer"); }},
      {"newMailbox", 0, 1, [](TermWord*, const int*) { return raiseNoVirtualSites("newMailbox"); }},
      {},
  };
  return Table;
}
