#include "libdp/flow_control.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "gc/copy.h"
#include "libdp/port_protocol.h"
#include "support/config.h"
#include "support/diagnostics.h"

namespace {

struct Held {
  SiteRef site;
  uint32_t index;
  TermWord value;  // Of a redirect; 0 for a port of that site.
};

struct FlowControl {
  std::vector<Held> queue;
  std::set<std::pair<const Site*, uint32_t>> ports;
  int64_t dueTime = 0;
};

FlowControl& flow = *new FlowControl;

void updatePollInterval() {
  machine.setPollInterval(&flow, flow.queue.empty() ? 0 : std::max(config.flowBufferTimeMs, 1));
}

void hold(Held held) {
  flow.queue.push_back(std::move(held));
  if (flow.queue.size() == 1) updatePollInterval();
}

void release(const Held& held) {
  if (held.value) {
    std::puts("flow Control release");
    sendMessage(held.site,
                {.kind = MessageKind::Redirect, .home = mySite, .index = held.index, .value = held.value});
  } else {
    flow.ports.erase({held.site, held.index});
    // A fault handler may have taken its sends over, and then the proxy may be gone.
    BorrowEntry* entry = borrowTable.find(held.site, held.index);
    if (entry && entry->entityAs<PortConst>()) releasePendingSends(*entry);
  }
}

bool flowControlDue(int64_t now, void* /*argument*/) { return !flow.queue.empty() && now >= flow.dueTime; }

bool flowControlRun(int64_t now, void* /*argument*/) {
  flow.dueTime = now + config.flowBufferTimeMs;
  for (const Held& held : std::exchange(flow.queue, {})) canSendTo(held.site) ? release(held) : hold(held);
  updatePollInterval();
  return true;
}

}  // namespace

// An empty queue always has room, or a size of 0 would stop all sends for good.
bool canSendTo(const Site* site) {
  return std::cmp_less(site->queuedBytes(), std::max(config.flowBufferSize, 1));
}

void holdPort(BorrowEntry& entry) {
  if (flow.ports.emplace(entry.home, entry.index).second) hold({entry.home, entry.index, 0});
}

void holdRedirect(Site* destination, const Message& redirect) {
  hold({destination, redirect.index, redirect.value});
}

void flushHeldRedirects() {
  for (const Held& held : std::exchange(flow.queue, {})) held.value ? release(held) : hold(held);
}

void startFlowControl() {
  if (!machine.addPollTask(&flow, flowControlDue, flowControlRun))
    QX_error("Unable to register FlowControl task");
}

void copyHeldMessages() {
  for (Held& held : flow.queue) qx_gcTerm(&held.value);
}
