// On the platform a child receives one line of text and splits it into words itself. Programs rely on that:
// they quote for themselves, or pass several arguments as one. Here the line is split before the start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Blanks and tabs separate words, except between double quotes. Before a quote, each pair of backslashes
// stands for one, and a backslash left over makes the quote an ordinary character; other backslashes are
// ordinary. The first word is a path, so none of its backslashes is special.
std::vector<std::string> splitCommandLine(std::string_view line);
