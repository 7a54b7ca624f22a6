// A distributed cell or lock has one token, and only the site that holds it may change the cell or grant the
// lock. A frame is one site's part in passing it on: whether the site holds the token or has asked for it,
// and where it is to go next. The home always has a frame, and any other site has one while it takes part.
#pragma once

#include "libdp/borrow_table.h"
#include "libdp/owner_table.h"
#include "terms/entities.h"

// A frame's state is 0, or one of FrameRequested and FrameValid, with FrameForward added while another site
// is to be next. A cell's token never stays then.
inline constexpr uint32_t FrameInvalid = 0;
inline constexpr uint32_t FrameRequested = 1;
inline constexpr uint32_t FrameForward = 2;

class TokenFrame : public TokenFrameRecord {
 public:
  explicit TokenFrame(TableEntry& entry) : entry_(entry) {}

  // The entity points to it, so it comes from the non-moving allocator.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // The frame of a cell or lock. A plain proxy gets one.
  static TokenFrame& attachTo(TableEntry& entry);

  // Makes a plain proxy again of a frame that takes no part.
  static void detachIfUnused(BorrowEntry& entry);

  bool holdsToken() const { return (state & FrameValid) != 0; }
  bool awaitsToken() const { return (state & FrameRequested) != 0; }

  // The home or the token is lost, so there is nobody to pass a token to or to expect one from.
  bool isStranded() const;

  // Unless the token is here or has been asked for.
  void requestToken();

  // The site is next, once all that waits here by now is done.
  void forwardTo(Site* site);

  void takeToken(TermWord cellContents);

  // Does what waits, as far as the token allows, and passes that on when its turn here is over.
  void serve();

  // Asks the home to fetch a token that this site has no more use for.
  void dump();

 private:
  bool isLock() const { return entry_.entityAs<LockConst>(); }
  void serveLock();
  void passTokenOn();

  TableEntry& entry_;
  SiteRef forwardSite_;
  bool isDumped_ = false;
};

// Sends the token of a cell, with its contents, or of a lock.
void sendToken(TableEntry& entry, Site* destination, TermWord cellContents);

// For a token whose destination has failed before it was written.
void takeBackToken(const UnsentToken& token);

// Whether the message is of the kind for cells or for locks, as the entity is.
bool suitsEntity(const TableEntry& entry, const Message& message);

bool onCellLockForward(BorrowEntry& entry, const Message& message);
bool onToken(TableEntry& entry, const Message& message);
