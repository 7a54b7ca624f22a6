#include "app/startup.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/first_thread.h"
#include "app/link_vector.h"
#include "app/modules.h"
#include "common/identity.h"
#include "constraints/fd_variable.h"
#include "include/qx.h"
#include "machine/machine.h"
#include "memory/arena.h"
#include "memory/low_allocator.h"
#include "os/files.h"
#include "os/lifecycle.h"
#include "os/processes.h"
#include "os/signals.h"
#include "os/timer.h"
#include "pickle/pickle.h"
#include "pickle/pickle_modules.h"
#include "scheduler/scheduler.h"
#include "support/config.h"
#include "support/diagnostics.h"

namespace {

struct Options {
  std::string initFile;
  bool isInitFileNamed = false;  // An empty name counts as no file at all, not as the default one.
  bool pickleToText = false;
};

[[noreturn]] void printUsage(char** argv) {
  std::fprintf(stderr,
               "usage: %s <options>\n"
               " -d           : debugging on\n"
               " -init <file> : init functor\n"
               " -u <url>     : application functor\n"
               " -x <hex>     : virtual site identifier\n"
               " -- <args> ...: application arguments\n",
               argv[0]);
  osExit(1);
}

const char* nextOptionArgument(int& index, int argc, char** argv) {
  if (++index < argc) return argv[index];
  std::fprintf(stderr, "Option '%s' requires argument.\n", argv[index - 1]);
  printUsage(argv);
}

Options readOptions(int argc, char** argv) {
  Options options;
  if (const char* file = osGetEnv("QXINIT")) options.initFile = file, options.isInitFileNamed = true;
  for (int index = 1; index < argc && !options.pickleToText; ++index) {
    const std::string_view option = argv[index];
    if (option == "--") {
      config.applicationArgs = argv + index + 1;
      config.applicationArgCount = argc - index - 1;
      break;
    }
    if (option == "--pickle2text") {
      options.pickleToText = true;
    } else if (option == "--gui" || option == "-gui") {
      config.gui = true;
    } else if (option == "-u") {
      config.applicationUrl = nextOptionArgument(index, argc, argv);
    } else if (option == "-init") {
      options.initFile = nextOptionArgument(index, argc, argv);
      options.isInitFileNamed = true;
    } else if (option != "-d") {
      std::fprintf(stderr, "Unknown option '%s'.\n", argv[index]);
      printUsage(argv);
    }
  }
  return options;
}

void chooseInitFile(Options& options, char** argv) {
  if (!options.pickleToText) {
    if (!options.isInitFileNamed) {
      options.initFile = std::string(config.home) + "/share/Init.qxf";
      if (!osFileExists(options.initFile.c_str())) options.initFile.clear();
    }
    if (options.initFile.empty()) {
      std::fputs("No init file found.\n", stderr);
      printUsage(argv);
    }
  }
  if (!osGetEnv("QX_TRACE_LOAD")) return;
  if (options.initFile.empty()) {
    std::fputs("No init file\n", stderr);
  } else {
    std::fprintf(stderr, "Init file: %s\n", options.initFile.c_str());
  }
}

void describeInstallation(std::string_view programPath) {
  if (const char* home = osGetEnv("QXHOME")) config.home = lowCopyText(home);
  config.emulatorPath = lowCopyText(programPath);
  config.emulatorDirectory = lowCopyText(programPath.substr(0, programPath.rfind('/')));
}

void describePlatform() {
  const std::string_view name = PlatformName;
  const size_t dash = name.find('-');
  config.platformOs = lowCopyText(name.substr(0, dash));
  if (dash != std::string_view::npos) config.platformArch = lowCopyText(name.substr(dash + 1));
}

}  // namespace

bool qx_envFlag(const char* name, bool fallback) {
  const char* value = osGetEnv(name);
  const std::string_view text = value ? value : "";
  long number = 0;
  const auto [end, error] =
      std::from_chars(text.begin() + (text.starts_with('+') ? 1 : 0), text.end(), number);
  if (error == std::errc::invalid_argument || end != text.end()) return fallback;
  return number != 0 || error == std::errc::result_out_of_range;
}

void qx_bootMachine() {
  if (machine.rootBoard) return;
  diagnosticHooks.exit = [](int status) { machine.exit(status); };
  qx_checkTagging();
  describePlatform();
  initBigIntMemory();
  buildLinkVector();
  initTaskMarkers();
  initFiniteDomains();
  qx_heapInit();
  initAtomCache();
  machine.reset();
  connectLayers();
  registerModules();
  initSignals();
  osSetAlarmTimer(TimerTickMs);
  initMarshaler();
  setCollectorStress(qx_envFlag("QX_GC_STRESS", false));
}

void MachineState::start(int argc, char** argv) {
  config.useFutures = qx_envFlag("qx.style.useFutures", false);
  initOs();
  describeInstallation(argc > 0 ? argv[0] : "");
  Options options = readOptions(argc, argv);
  chooseInitFile(options, argv);
  qx_bootMachine();
  if (options.pickleToText) osExit(pickleToText() ? 0 : 1);
  startFirstThread(options.initFile.c_str());
}

void QX_main(int argc, char** argv) {
  machine.start(argc, argv);
  scheduler();
}
