/*
 * Splits a command line into words at blanks and tabs outside quotes, dropping the quotes; an
 * unclosed quote runs to the end.
 */
#include "os/command_line.h"

namespace {

constexpr std::string_view Separators = " \t";

// Takes one word from the front of `line`.
std::string takeWord(std::string_view& line, bool hasEscapes) {
  std::string word;
  bool quoted = false;
  size_t backslashes = 0;
  for (; !line.empty(); line.remove_prefix(1)) {
    const char next = line.front();
    if (!quoted && Separators.find(next) != std::string_view::npos) break;
    const bool escaped = backslashes % 2 == 1;
    // Backslashes are halved only before a quote: two leave one and the quote toggles quoting,
    // three leave one and a literal quote.
    if (next == '"') word.resize(word.size() - (backslashes + 1) / 2);
    if (next == '"' && !escaped) {
      quoted = !quoted;
    } else {
      word += next;
    }
    backslashes = hasEscapes && next == '\\' ? backslashes + 1 : 0;
  }
  return word;
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  for (size_t start; (start = line.find_first_not_of(Separators)) != std::string_view::npos;) {
    line.remove_prefix(start);
    // In the first word backslashes are literal, so a quoted path may end with one.
    words.push_back(takeWord(line, !words.empty()));
  }
  return words;
}
