/*
 * Connects the builtins of three modules to the functions that save, load and check terms. A
 * wrapper turns its argument registers into strings and integers, returns early when a conversion
 * does not succeed, and otherwise passes on the status of the function it calls. The tables give
 * each builtin's name and its numbers of inputs and outputs. `initMarshaler` must run before sites
 * or sweeps are needed.
 */
#include "pickle/pickle_modules.h"

#include "builtins/args.h"
#include "builtins/properties.h"
#include "gc/collector.h"
#include "machine/variable.h"
#include "pickle/export_check.h"
#include "pickle/global_names.h"
#include "pickle/pickle.h"
#include "pickle/site.h"
#include "pickle/url.h"

namespace {

BuiltinStatus BIsave(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(path, args.virtualString(1));
  return saveToFile(args[0], path);
}

BuiltinStatus BIsaveCompressed(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(path, args.virtualString(1));
  QX_EXPECT(level, args.intValue(2));
  return saveToFile(args[0], path, {.level = level});
}

BuiltinStatus BIsaveWithHeader(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // All three arguments are looked at before one is converted, so a wrong level is not reported
  // while the path or the header is still missing.
  for (const int index : {1, 2, 3}) QX_TRY(args.value(index).status);
  QX_EXPECT(level, args.intValue(3));
  QX_EXPECT(path, args.virtualString(1));
  QX_EXPECT(header, args.virtualString(2));
  return saveToFile(args[0], path, {.header = header, .level = level});
}

template <UrlAction Action>
BuiltinStatus BIurlAction(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(url, args.virtualString(0));
  return urlAction(url, args.slot(1), Action);
}

BuiltinStatus BIexport(TermWord* x, const int* locations) { return exportCheck(Args{x, locations}[0]); }

// The accessors below hand out a bare pointer without a length, so the empty last entry has to
// stay: it marks the end.
constexpr BuiltinDescriptor PickleBuiltins[] = {
    {"save", 2, 0, BIsave},
    {"saveCompressed", 3, 0, BIsaveCompressed},
    {"saveWithHeader", 4, 0, BIsaveWithHeader},
    {"loadWithHeader", 1, 1, BIurlAction<UrlAction::LoadWithHeader>},
    {"load", 2, 0, BIpickleLoad},
    {},
};

constexpr BuiltinDescriptor UrlBuiltins[] = {
    {"localize", 1, 1, BIurlAction<UrlAction::Localize>},
    {"open", 1, 1, BIurlAction<UrlAction::Open>},
    {"load", 1, 1, BIurlLoad},
    {},
};

constexpr BuiltinDescriptor DistributionBuiltins[] = {
    {"export", 1, 0, BIexport},
    {},
};

}  // namespace

// The language's own library redirects loading, through its caches and search paths, by the property `load`.
BuiltinStatus BIpickleLoad(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const TermWord loader = userProperty(atoms::load);
  // Nothing is loaded here. The call is queued, and the returned status makes the machine run it;
  // the second argument travels along to receive the result.
  machine.addPendingCall(loader ? loader : builtinCache.urlLoad, {args[0], args[1]});
  return StatusRunPending;
}

// Unlike `BIpickleLoad`, this does not consult the property, so a loader installed there can call
// it without coming back to itself.
BuiltinStatus BIurlLoad(TermWord* x, const int* locations) {
  return BIurlAction<UrlAction::Load>(x, locations);
}

const BuiltinDescriptor* mod_int_Pickle() { return PickleBuiltins; }
const BuiltinDescriptor* mod_int_URL() { return UrlBuiltins; }
const BuiltinDescriptor* mod_int_Distribution() { return DistributionBuiltins; }

void initMarshaler() {
  initOwnSite();
  exportCheckHook = exportCheck;
  // Names are swept first because they point to site records, and the site sweep frees records
  // that carry no mark by then.
  collectorCallbacks.sweeps.push_back([] {
    gnameSweep();
    sweepSiteTable();
  });
}
