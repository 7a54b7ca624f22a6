// What the system calls itself. Programs of the language, stored files and peers compare these texts.
#pragma once

// The name of the platform whose conventions the programs follow, and of its folder in an installation.
extern const char PlatformName[];

// Where to report internal errors; a setting of the build.
extern const char ContactAddress[];

// What programs are told of the operating system.
inline constexpr char PlatformSystemName[] = "WIN32";

inline constexpr char SystemVersion[] = "1.0.1";
inline constexpr char SystemDate[] = "19990218";
