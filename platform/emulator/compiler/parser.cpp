/*
 * Runs a parse from source text to the pair of tree and log. Both entry points end in parse, which
 * sets up a log, a view of the caller's dictionary, a scanner and a tree builder, and lets yyparse
 * drive them. Scanner and builder share the log and the settings; the log becomes a term only once
 * parsing is over.
 */
#include "compiler/parser.h"

#include "compiler/tree_builder.h"

namespace {

// A directive in one parse holds for all later ones.
VeskSettings veskSettings;

// Lets the scanner work directly on the caller's dictionary, so definitions and removals outlast
// the parse.
class DictionaryOfNames final : public DefinedNames {
 public:
  explicit DictionaryOfNames(DictionaryConst& dictionary) : dictionary_(dictionary) {}

  bool contains(const std::string& name) const override { return dictionary_.get(qx_atomFromString(name)); }
  void add(const std::string& name) override { dictionary_.put(qx_atomFromString(name), names::true_); }
  void remove(const std::string& name) override { dictionary_.remove(qx_atomFromString(name)); }

 private:
  DictionaryConst& dictionary_;
};

TermWord entryTerm(const ParseLog::Message& message) {
  return qx_makeRecord(qx_atomFromString(message.kind.isWarning ? "warn" : "error"),
                       {Field{qx_atomFromString("coord"), positionTerm(message.position)},
                        Field{qx_atomFromString("kind"), qx_atomFromString(message.kind.name)},
                        Field{qx_atomFromString("msg"), qx_atomFromString(message.text)}});
}

TermWord entryTerm(const ParseLog::Insertion& insertion) {
  const TermWord label = qx_atomFromString("logInsert");
  const TermWord path = qx_atomFromString(insertion.path);
  if (!insertion.position) return qx_makeTuple(label, {path});
  return qx_makeTuple(label, {path, positionTerm(*insertion.position)});
}

TermWord logTerm(const ParseLog& log) {
  TermWord list = atoms::nil;
  for (const ParseLog::Entry& entry : log.entries()) {
    // Each entry goes in front of the older ones, which turns the log's oldest-first order into
    // newest first.
    list = qx_makePair(std::visit([](const auto& item) { return entryTerm(item); }, entry), list);
  }
  return list;
}

TermWord parse(SourceText source, const ParseOptions& options) {
  // Declared first and so destroyed last: scanner and builder refer to it, and positions view file
  // names that it owns.
  ParseLog log;
  DictionaryOfNames defines(*options.defines);
  Scanner scanner(std::move(source), defines, veskSettings, log);
  scanner.setVeskMode(options.vesk);
  TreeBuilder builder(scanner, veskSettings, log, options.allowDeprecated);
  yyparse(builder);
  return qx_makeHashPair(builder.result(), logTerm(log));
}

}  // namespace

TermWord parseText(std::string text, const ParseOptions& options) {
  return parse({std::move(text), ""}, options);
}

TermWord parseFile(const std::string& name, const ParseOptions& options) {
  auto source = loadSourceFile(name);
  // No scanner has run at this point, so the log is empty.
  if (!source) return qx_makeHashPair(qx_atomFromString("fileNotFound"), atoms::nil);
  return parse(std::move(*source), options);
}
