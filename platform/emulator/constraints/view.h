// Views: the only way in which a propagator reads and narrows its variables.
//
//   FdVarView x(x_), y(y_);
//   if (!x->keepAtMost(y->max()) || !y->keepAtLeast(x->min())) return PropFailed;
//   return x->max() <= y->min() ? leaveEntailed(x, y) : leaveAll(x, y);
//
// Leaving publishes the narrowing: it wakes, binds, and replaces a variable of an enclosing space. A view
// that goes out of scope without being left has failed, so a run that does not fail must leave every view.
// Views of one variable share one constraint; open them all before the first is left. A view that has been
// left can still be read, but not narrowed. Leave all views before the propagator is replaced or unifies its
// variables.
//
// A local variable is narrowed in place if a failure would discard its space. All others are narrowed in a
// copy, which further views of the variable find through the view table.
#pragma once

#include <memory>
#include <vector>

#include "constraints/kind_rules.h"
#include "machine/cpi_heap.h"

enum class ViewMode {
  Read,          // For narrowing.
  Encapsulated,  // For narrowing a private copy, as a reified constraint does. The variable never changes.
  Ask,           // For looking only. It need not be left.
};

// The copies that the open views work on.
class ViewTable {
 public:
  struct Entry {
    ConstrainedVariable* variable;
    void* narrowed;
    void* encapsulated;
  };

  Entry& operator[](uint32_t number) { return entries_[number - 1]; }

  // The number of the variable's entry, which the caller must release.
  uint32_t hold(ConstrainedVariable* variable) {
    if (variable->viewEntry == 0) {
      entries_.push_back({variable, nullptr, nullptr});
      variable->viewEntry = entries_.size();
    }
    ++holders_;
    return variable->viewEntry;
  }

  void release(uint32_t number) {
    detach(number);
    if (--holders_ == 0) entries_.clear();
  }

  // Once a view is closed no other will be opened, and the variable may be freed.
  void detach(uint32_t number) {
    if (ConstrainedVariable* variable = std::exchange((*this)[number].variable, nullptr))
      variable->viewEntry = 0;
  }

 private:
  std::vector<Entry> entries_;
  int holders_ = 0;
};

inline ViewTable viewTable;

// The running propagator belongs to a clause of a constructive disjunction.
inline bool runsInClause = false;

// Where a failure becomes an exception or only drops a clause, the store lives on, and must not keep half a
// run's narrowing.
inline bool failureDiscardsStore() {
  return !machine.onToplevel() && !runsInClause &&
         !(machine.currentThread && machine.currentThread->has(ThreadFlag::HasCatchFrames));
}

template <ConstraintKind Kind>
class VarView {
 public:
  using Constraint = typename Kind::Constraint;

  VarView() = default;  // To be opened later.
  explicit VarView(TermWord term) { read(term); }
  VarView(TermWord term, ViewMode mode) { open(term, mode); }
  VarView(const VarView&) = delete;
  VarView& operator=(const VarView&) = delete;
  ~VarView() { fail(); }

  // The term is a value or a variable of the kind.
  void read(TermWord term) {
    if (openValue(term)) return;
    inUse_ = Kind::storedIn(ConstrainedVariable::in(cell_));
    if (!inUse_ || !failureDiscardsStore() || !qx_isLocalVar(cell_))
      return openCopy(&ViewTable::Entry::narrowed);
    state_ = State::InPlace;
    before_ = Kind::snapshot(*inUse_);
  }
  void readEncap(TermWord term) {
    if (openValue(term)) return;
    openCopy(&ViewTable::Entry::encapsulated);
    state_ = state_ == State::OwnsCopy ? State::OwnsEncapsulated : State::Passive;
  }
  void ask(TermWord term);
  void open(TermWord term, ViewMode mode) {
    mode == ViewMode::Read ? read(term) : mode == ViewMode::Encapsulated ? readEncap(term) : ask(term);
  }

  Constraint& operator*() const { return *inUse_; }
  Constraint* operator->() const { return inUse_; }

  // Since the view was opened.
  bool hasChanged() const { return Kind::hasChanged(before_, *inUse_); }

  // True when the argument is still a variable to be watched; always false for an encapsulated view.
  bool leave() {
    if (state_ == State::Passive) return false;
    if (state_ == State::InPlace && qx_isVarWord(*cell_) && !hasChanged()) return !Kind::isValue(*inUse_);
    return publish();
  }

  // Closes the view and tells nothing.
  void fail() {
    if (state_ == State::OwnsCopy || state_ == State::OwnsEncapsulated) viewTable.release(entry_);
    state_ = State::Passive;
  }

 private:
  enum class State : uint32_t {
    Passive,  // Closing it takes nothing.
    InPlace,
    SharesCopy,
    OwnsCopy,
    OwnsEncapsulated,
  };

  bool openValue(TermWord term) {
    term = qx_deref(term, cell_);
    if (!qx_isValue(term)) return false;
    own_ = Kind::fromValue(term);
    inUse_ = &own_;
    before_ = Kind::snapshot(own_);
    return true;
  }

  void openCopy(void* ViewTable::Entry::*slot);
  bool publish();

  Constraint* inUse_ = nullptr;
  TermWord* cell_ = nullptr;
  State state_ = State::Passive;
  uint32_t entry_ = 0;
  typename Kind::Snapshot before_{};
  Constraint own_;
};

template <ConstraintKind Kind>
void VarView<Kind>::ask(TermWord term) {
  if (openValue(term)) return;
  ConstrainedVariable* variable = ConstrainedVariable::in(cell_);
  void* narrowed = variable->viewEntry != 0 ? viewTable[variable->viewEntry].narrowed : nullptr;
  inUse_ = narrowed ? static_cast<Constraint*>(narrowed) : Kind::storedIn(variable);
  if (!inUse_) inUse_ = &(own_ = Kind::copy(Kind::constraintOf(variable)));
  before_ = Kind::snapshot(*inUse_);
}

template <ConstraintKind Kind>
void VarView<Kind>::openCopy(void* ViewTable::Entry::*slot) {
  ConstrainedVariable* variable = ConstrainedVariable::in(cell_);
  if (variable->viewEntry != 0 && viewTable[variable->viewEntry].*slot) {
    inUse_ = static_cast<Constraint*>(viewTable[variable->viewEntry].*slot);
    state_ = State::SharesCopy;
  } else {
    inUse_ = &(own_ = Kind::copy(Kind::constraintOf(variable)));
    entry_ = viewTable.hold(variable);
    viewTable[entry_].*slot = inUse_;
    state_ = State::OwnsCopy;
  }
  before_ = Kind::snapshot(*inUse_);
}

template <ConstraintKind Kind>
bool VarView<Kind>::publish() {
  const State state = state_;
  fail();
  if (state == State::OwnsEncapsulated) return false;
  // Another view that narrowed in place may have bound the variable already, or changed its kind.
  const bool isDue = qx_isVarWord(*cell_) &&
                     (state == State::OwnsCopy || inUse_ == Kind::storedIn(ConstrainedVariable::in(cell_)));
  if (isDue && hasChanged()) {
    assert(!Kind::isFailed(*inUse_));
    if (const uint32_t entry = ConstrainedVariable::in(cell_)->viewEntry) viewTable.detach(entry);
    KindRules<Kind>::narrow(cell_, std::move(*inUse_), Kind::eventsOfView(before_, *inUse_));
  }
  if (!qx_isValue(*cell_)) return !Kind::isValue(*inUse_);
  // The variable is gone, and its constraint with it.
  if (state == State::InPlace) inUse_ = &(own_ = Kind::fromValue(*cell_));
  return false;
}

// Views of many terms, in the scratch memory of the run.
template <ConstraintKind Kind>
class ViewArray {
 public:
  using View = VarView<Kind>;

  // Views that are to be opened one by one.
  explicit ViewArray(size_t count) : views_(static_cast<View*>(cpiHeapAlloc(count * sizeof(View))), count) {
    std::uninitialized_default_construct(views_.begin(), views_.end());
  }
  explicit ViewArray(std::span<const TermWord> terms, ViewMode mode = ViewMode::Read)
      : views_(static_cast<View*>(cpiHeapAlloc(terms.size() * sizeof(View))), terms.size()) {
    for (size_t index = 0; index < terms.size(); ++index)
      std::construct_at(&views_[index], terms[index], mode);
  }
  ViewArray(const ViewArray&) = delete;
  ViewArray& operator=(const ViewArray&) = delete;
  ~ViewArray() { fail(); }

  int size() const { return static_cast<int>(views_.size()); }
  View& operator[](size_t index) const { return views_[index]; }
  View* begin() const { return views_.data(); }
  View* end() const { return views_.data() + views_.size(); }

  // True when any of the terms is still to be watched.
  bool leave() {
    bool anyOpen = false;
    for (View& view : views_) anyOpen |= view.leave();
    return anyOpen;
  }

  void fail() {
    for (View& view : views_) view.fail();
  }

 private:
  std::span<View> views_;
};

// Leaves views and arrays of views. The propagator sleeps while any of its arguments is undetermined.
PropagateResult leaveAll(auto&... views) {
  bool anyOpen = false;
  ((anyOpen |= views.leave()), ...);
  return anyOpen ? PropSleep : PropEntailed;
}

PropagateResult leaveEntailed(auto&... views) {
  leaveAll(views...);
  return PropEntailed;
}
