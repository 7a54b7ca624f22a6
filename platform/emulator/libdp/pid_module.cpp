// The module PID: tickets, by which a site names itself so that another can send to it.

#include "builtins/args.h"
#include "common/crc32.h"
#include "libdp/layer.h"
#include "libdp/references.h"
#include "libdp/site.h"
#include "machine/machine.h"
#include "machine/unify.h"
#include "os/sockets.h"
#include "terms/record.h"

namespace {

BuiltinStatus raiseSystemError(const char* label, std::initializer_list<TermWord> arguments = {}) {
  return raiseException(atoms::error, atoms::system, label, arguments);
}

BuiltinStatus requireTransport() {
  // The layer is started before it is asked for its transport, so the first use of a ticket
  // builtin brings it up.
  dpEnsureStarted();
  return dpHasTransport() ? StatusProceed : raiseSystemError("getPidUname");
}

BuiltinStatus BIgetTicket(TermWord* x, const int* locations) {
  QX_TRY(requireTransport());
  const SiteIdentity& own = mySite->identity;
  // The stamp is kept as a signed number and widened as an unsigned one: -1 is shown as
  // 4294967295. A negative integer here would be refused by BItoPort as a bad time.
  const TermWord time =
      qx_makeHashPair(qx_intFromLong(static_cast<uint32_t>(own.timeStamp)), qx_intFromLong(own.pid));
  const TermWord ticket = qx_makeRecord(qx_atomFromString("PID"),
                                        {{qx_atomFromString("host"), qx_makeString(osInetNtoa(own.address))},
                                         {atoms::port, qx_makeSmallInt(own.port)},
                                         {qx_atomFromString("time"), time}});
  return Args{x, locations}.result(0, ticket);
}

// Takes host, port, time and process id, and answers the port as the fifth argument. The arguments
// are fetched before the transport is required, so a bad one does not start the layer.
BuiltinStatus BItoPort(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(host, args.virtualString(0));
  QX_EXPECT(port, args.intValue(1));
  QX_EXPECT(time, args.value(2));
  QX_EXPECT(pid, args.intValue(3));
  QX_TRY(requireTransport());
  // No time is below 1, whatever the size of the integer.
  if (!qx_isInt(time) || qx_clampInt(time, 0, 1) < 1) {
    // Clamping to 0..1 turns -7 and 0 into 0, which is refused, and an integer of 1 or more into
    // 1.
    return raiseSystemError("PID.send", {qx_atomFromString("badTime"), time});
  }
  const std::optional<uint32_t> address = osInetAddr(host.c_str());
  if (!address) return raiseSystemError("PID.send", {qx_atomFromString("inet_addr"), args[0]});
  // Checked before the cast below, which would turn 65536 into port 0 and so name another
  // endpoint.
  if (!std::in_range<uint16_t>(port)) {
    return raiseSystemError("Ticket2Port", {qx_atomFromString("findDSite"), args[0], args[1], time});
  }
  // Undoes the widening in BIgetTicket: 4294967295 becomes -1 again. Larger integers are first cut
  // to that value.
  const auto timeStamp = static_cast<int32_t>(qx_clampInt(time, 0, UINT32_MAX));
  return args.result(4,
                     ticketPort(findOrCreateSite({*address, static_cast<uint16_t>(port), timeStamp, pid})));
}

// Works on the text alone, and so does not start the layer.
BuiltinStatus BIgetCRC(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(text, args.virtualString(0));
  return args.intResult(1, crc32Update(0, text));
}

BuiltinStatus BIreceived(TermWord* x, const int* locations) {
  dpEnsureStarted();
  // The head is kept in a local, so that the one noted as taken is the very one that was unified.
  const TermWord stream = pidPortStream();
  const BuiltinStatus status = qx_unifyTerms(Args{x, locations}[0], stream);
  // A space that takes the stream may yet fail and then never had it: only the top level lets go of the head.
  if (status == StatusProceed && machine.onToplevel()) notePidStreamTaken(stream);
  return status;
}

}  // namespace

// A row gives the name, the number of inputs and of outputs, and the function; the empty row ends
// the table. The table is static because its address is handed out.
const BuiltinDescriptor* mod_int_PID() {
  static constexpr BuiltinDescriptor Table[] = {
      {"get", 0, 1, BIgetTicket},
      {"toPort", 4, 1, BItoPort},
      {"getCRC", 1, 1, BIgetCRC},
      {"received", 1, 0, BIreceived},
      {},
  };
  return Table;
}
