// The settings that the properties read and write, each with its default.
#pragma once

// The unit of the settings whose names end in Kb.
inline constexpr int Kilobyte = 1024;

struct EngineConfig {
  void setDefaults() { *this = EngineConfig{}; }

  int printDepth = 5;
  int printWidth = 20;
  int errorPrintDepth = 5;
  int errorPrintWidth = 20;
  int errorThreadDepth = 20;
  bool errorDebug = true;
  bool showIdleMessages = false;
  bool showSuspension = false;
  bool useFutures = false;  // Waiting for a plain variable raises an error.
  bool stopOnToplevelFailure = false;

  bool gcOn = true;
  bool showGcMessages = false;
  int gcCodeCycles = 5;
  int gcThresholdKb = 2048;
  int gcMaxKb = 65536;  // -1 for none.
  int gcMinKb = 1024;
  int gcFreePercent = 75;
  int gcTolerancePercent = 20;

  int stackMinWords = 12;
  int stackMaxWords = 24576;  // -1 for none.
  bool timeDetailed = false;
  int highPriorityRatio = 10;
  int mediumPriorityRatio = 10;

  int debugIp = 0;
  int debugKelmir = 0;
  bool kelmirMinimal = false;
  int flowBufferSize = 1000000;
  int flowBufferTimeMs = 1000;
  int kelmirTimeoutMs = 30000;
  bool seifHandler = true;
  bool useAltVarProtocol = false;
  int defaultOwnerTableSize = 100;
  int defaultBorrowTableSize = 100;
  int tableLowLimit = 20;
  int tableExpandFactor = 200;
  int tableBuffer = 50;
  int tableWorthwhileRealloc = 200;
  int closeTimeMs = 1000;

  bool standalone = true;  // False under the interactive environment.

  // Start-up sets these from the environment and the command line; the texts live as long as the process.
  const char* home = "unknown";
  const char* platformOs = "unknown";
  const char* platformArch = "unknown";
  const char* emulatorPath = "";
  const char* emulatorDirectory = "";
  const char* const* applicationArgs = nullptr;
  int applicationArgCount = 0;
  const char* applicationUrl = "";
  bool gui = false;
};

inline EngineConfig config;
