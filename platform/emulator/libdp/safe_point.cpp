#include "libdp/safe_point.h"

#include <deque>

#include "libdp/site_events.h"
#include "libdp/tcp/site_connection.h"
#include "libdp/token_frame.h"
#include "machine/machine.h"
#include "support/diagnostics.h"

namespace {

struct DeferredWork {
  bool isEmpty() const { return failedSites.empty() && tokens.empty() && events.empty(); }

  std::deque<SiteRef> failedSites;
  std::deque<std::unique_ptr<UnsentToken>> tokens;
  std::deque<std::pair<SiteRef, SiteEvent>> events;
};

DeferredWork& work = *new DeferredWork;

// Checking now instead of at the next tick ends the running thread's slice, and keeps the machine from
// idling.
void requestSafePoint() { machine.pollTasks.checkPollTasks(); }

template <class T>
T takeFirst(std::deque<T>& queue) {
  T first = std::move(queue.front());
  queue.pop_front();
  return first;
}

}  // namespace

void deferSiteFailure(Site* site) {
  work.failedSites.emplace_back(site);
  deferSiteEvent(site, SiteEvent::PermFail);
}

void deferSiteEvent(Site* site, SiteEvent event) {
  work.events.emplace_back(site, event);
  requestSafePoint();
}

void deferTokenReturn(std::unique_ptr<UnsentToken> token) {
  work.tokens.push_back(std::move(token));
  requestSafePoint();
}

// Tokens come back before any event is told, or the repair of a chain would take them for lost.
void runDeferredWork() {
  while (!work.isEmpty()) {
    if (!work.failedSites.empty()) {
      destroySiteConnection(takeFirst(work.failedSites));
    } else if (!work.tokens.empty()) {
      takeBackToken(*takeFirst(work.tokens));
    } else {
      const auto [site, event] = takeFirst(work.events);
      siteEvent(site, event);
    }
  }
}

void startSafePoints() {
  const auto isDue = [](int64_t /*clock*/, void* /*argument*/) { return !work.isEmpty(); };
  const auto run = [](int64_t /*clock*/, void* /*argument*/) { return runDeferredWork(), true; };
  if (!machine.addPollTask(&work, isDue, run)) QX_error("Unable to register the site failure task");
}
