// The home's view of a token's way: the sites that have asked for it, in that order. Each has been told to
// pass the token on to the next, and each that gets it says so, which drops those before it.
//
// When a site of the chain fails, the home asks the site before it whether the token has gone on, and then
// the site after it whether the token has come. A token that went in and did not come out is lost: a lock
// gets a new one, and a cell has failed for good.
#pragma once

#include <list>

#include "libdp/token_frame.h"

// Where a site stands to the token. The values are those on the wire.
enum class ChainAnswer : uint32_t { Awaited = 1, Held = 2, Passed = 4 };

class ChainInfo {
 public:
  // The token is at home.
  explicit ChainInfo(OwnerEntry& entry) : entry_(entry), elements_{{mySite}} {}

  bool isLost() const { return isLost_; }
  bool hasToldPermProblem() const { return toldPermProblem_; }
  bool contains(const Site* site) { return find(site) != elements_.end(); }

  // Of a chain that is not lost.
  Site* lastSite() const { return elements_.back().site; }

  // The site is to have the token after all the others.
  void append(Site* site);

  // The site has got the token.
  void acknowledge(const Site* site);

  // The token could not be delivered to that site. False when it cannot have been on its way there.
  bool tokenReturned(const Site* destination, TermWord cellContents);

  // False when the site has not been asked.
  bool answer(const Site* asked, ChainAnswer answer, Site* failed);

  void siteEvent(Site* site, SiteEvent event);

 private:
  struct Element {
    SiteRef site;
    bool isQuestioned = false;  // Its answer is awaited.
    bool isKept = false;        // Its site has asked again, and so has passed the token on.

    // Of a site that has failed.
    bool heldToken = false;
    bool isLast = false;          // The token has not got past it.
    bool isBeingHandled = false;  // The token is still before it, and will be returned.
  };
  using Position = std::list<Element>::iterator;

  Position find(const Site* site);
  void dropBefore(Position position);
  void removeBefore(const Site* site);

  Position firstFailed();
  void repairChain();
  void repairLater();
  void repair(Position failed);
  void question(Position asked, Site* failed);
  void handOverFromFirst(TermWord cellContents);
  void loseCellContents();

  void tellTempProblem(Position troubled);
  void tellTempProblemOver(Position recovered);

  OwnerEntry& entry_;
  std::list<Element> elements_;

  // The sites that the token has left while a question to them was out. Their answers mean nothing any more.
  std::list<SiteRef> passed_;

  bool toldTempProblem_ = false;
  bool toldPermProblem_ = false;
  bool isLost_ = false;
};

bool onCellLockGet(OwnerEntry& entry, const Message& message);
bool onCellLockDump(OwnerEntry& entry, const Message& message);
bool onCantPut(OwnerEntry& entry, const Message& message);
bool onChainAck(OwnerEntry& entry, const Message& message);
bool onChainQuestion(BorrowEntry& entry, const Message& message);
bool onChainAnswer(OwnerEntry& entry, const Message& message);
