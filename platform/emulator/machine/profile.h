// The profiler's accounts: calls, timer samples and heap bytes, for each procedure and each class of
// propagator.
#pragma once

#include "terms/procedure.h"

// One static node for each class of propagator. Its name is given where it is defined: a propagator of one
// module may be made by another (a replacement, one that is spawned), and is shown by that name even when a
// program has never asked for the module of its class.
struct ProfileNode {
  constexpr explicit ProfileNode(const char* text) : name(text) {}
  ProfileNode(const ProfileNode&) = delete;
  ProfileNode& operator=(const ProfileNode&) = delete;

  // Enters the node into the list of all nodes, once; its module does so when it starts.
  void init();
  static void resetAll();

  const char* const name;
  ProfileNode* next = nullptr;
  uint32_t calls = 0;
  uint32_t samples = 0;
  uint32_t heapBytes = 0;
  bool listed = false;
};

// Charges what happens during its lifetime to the node instead of the current procedure.
class ProfiledRun {
 public:
  explicit ProfiledRun(ProfileNode* node);
  ProfiledRun(const ProfiledRun&) = delete;
  ProfiledRun& operator=(const ProfiledRun&) = delete;
  ~ProfiledRun();

 private:
  ProfileNode* node_;
  ProfileNode* outer_;
  size_t heapAtStart_;
};

// The procedure that is being charged, or null.
inline ProcedureEntry* currentProfileEntry;

void chargeHeapAndSwitch(ProcedureEntry* entry);

inline void switchProfileRecord(ProcedureEntry* entry) {
  if (entry != currentProfileEntry) chargeHeapAndSwitch(entry);
}

// Gives a timer tick to the procedure or propagator that it interrupted.
void profilerTick();

void qx_procTableReset();
void qx_profileReset();

// A record profileStats(...) for each procedure and propagator class that has been charged.
TermWord qx_profileStatsList();
void qx_printProcTable();
