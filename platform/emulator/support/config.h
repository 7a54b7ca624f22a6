// The settings that the properties read and write.
#pragma once

struct EngineConfig {
  bool standalone = true;
};
inline EngineConfig config;
