// The one place that knows every module and every layer.
#pragma once

// Fills the seams through which the lower layers reach the higher ones.
void connectLayers();

// Registers all modules and fills the machine's cache of builtins.
void registerModules();
