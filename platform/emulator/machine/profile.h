// The profiler's accounts: calls, timer samples and heap bytes, for each procedure and each class of
// propagator.
#pragma once

#include "terms/procedure.h"

// One static node for each class of propagator.
struct ProfileNode {
  // Names the node and enters it into the list of all nodes, once. The text must outlive it.
  void init(const char* text);
  static void resetAll();

  const char* name = nullptr;
  ProfileNode* next = nullptr;
  uint32_t calls = 0;
  uint32_t samples = 0;
  uint32_t heapBytes = 0;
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
