/*
 * Turns bytecode text into a procedure that can run, in two passes over one list of statements.
 * The first pass picks an opcode for each statement and adds up the sizes, which fixes the
 * addresses of instructions and labels. With the total known, the code area is allocated and the
 * second pass writes its words, so jumps and calls may name what comes later in the text. Both
 * passes share the procedures: the first notes their bounds and labels, the second their call
 * caches and highest x register. An Assembler serves one text, as its counters and lists are not
 * reset.
 */
#include "tests/support/machine/bytecode.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "code/breakpoints.h"
#include "code/code_area.h"
#include "code/match_table.h"
#include "code/side_records.h"
#include "support/characters.h"
#include "terms/list.h"

namespace {

using Words = std::vector<std::string_view>;

// Where a procedure goes that is only called by name. Nothing reads it, so it is not counted as used.
constexpr uint32_t ScratchRegister = XRegisterCount - 1;

[[noreturn]] void reject(const char* problem, std::string_view culprit) {
  // The inner parentheses make a std::string first; two plain C strings could not be added.
  throw std::invalid_argument(problem + (": " + std::string(culprit)));
}

// At semicolons and line ends, without the comments.
Words splitStatements(std::string_view text) {
  // The loop takes one step past the text and sees a line end there, so the last statement is
  // closed like the others. Blank lines give empty statements, which read() passes over.
  Words statements;
  char quote = 0;
  for (size_t start = 0, at = 0; at <= text.size(); ++at) {
    const char c = at < text.size() ? text[at] : '\n';
    if (quote) {
      // A backslash hides the character after it, so an escaped quote does not close the quoted
      // text.
      if (c == '\\') ++at;
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';' || c == '\n' || c == '%') {
      statements.push_back(text.substr(start, at - start));
      // This lands on the line end itself, which the loop's own step then passes, so a comment
      // does not yield a second, empty statement.
      if (c == '%') at = std::min(text.find('\n', at), text.size());
      start = at + 1;
    }
  }
  return statements;
}

char fileLetter(OperandKind kind) {
  return kind == OperandKind::Y ? 'y' : kind == OperandKind::G ? 'g' : 'x';
}

// A missing register operand counts as a misfit, so it is reported as an unknown instruction.
// Operands beyond the table's count are not looked at, which leaves room for words such as `tail`.
bool fitsRegisters(const InstructionInfo& info, const Words& operands) {
  for (size_t index = 0; index < info.operandCount; ++index) {
    const OperandKind kind = info.kinds[index];
    if (isRegister(kind) && (index >= operands.size() || operands[index][0] != fileLetter(kind)))
      return false;
  }
  return true;
}

// A row matches when its name is the mnemonic followed by nothing but X, Y and G, and the
// registers fit. With `move x0 y0`, a name such as moveXX is passed over because y0 is no x
// register, while moveXY fits. The full name works too, since nothing is left after it. The first
// match in table order wins.
Opcode findOpcode(std::string_view mnemonic, const Words& operands) {
  // Two mnemonics share this opcode; emit() tells them apart again by the mnemonic.
  if (mnemonic == "fastCall" || mnemonic == "fastTailCall") return Opcode::genFastCall;
  for (uint32_t row = 0; row < OpcodeCount; ++row) {
    const std::string_view name = OpcodeTable[row].name;
    if (name.starts_with(mnemonic) &&
        name.find_first_not_of("XYG", mnemonic.size()) == std::string_view::npos &&
        fitsRegisters(OpcodeTable[row], operands)) {
      return Opcode{row};
    }
  }
  reject("no such instruction for these registers", mnemonic);
}

// Positions count words from the start of the code area. `outer` is null for main alone, and `end`
// lies behind the end instruction and the register names that follow it.
struct Procedure {
  Procedure* outer;
  size_t start;
  size_t end = 0;
  ProcedureEntry* entry = nullptr;
  CallCache* cache = nullptr;
  std::map<std::string_view, size_t> labels = {};
};

// The mnemonic and operands are views into the source text, or into assemble()'s own strings for
// main, so those must live until the second pass is over.
struct Statement {
  bool has(std::string_view flag) const { return std::ranges::find(operands, flag) != operands.end(); }

  std::string_view mnemonic;
  Opcode opcode;
  Words operands;
  size_t address;
  Procedure* procedure;  // Of a definition and its end, the one defined.
};

class Assembler {
 public:
  explicit Assembler(NamedTerms& variables) : variables_(variables) {}

  // The text is wrapped in a procedure of its own, so top-level code has labels and a register
  // count like any other.
  ProcedureConst* assemble(std::string_view text, uint32_t arity) {
    const std::string head = "main/" + std::to_string(arity);
    add("proc", {head});
    for (const std::string_view statement : splitStatements(text)) read(splitWords(statement));
    // Fails both when an inner `proc` is still open and when an extra `end` has closed main and
    // left current_ null.
    if (current_ != &procedures_.front()) reject("unbalanced proc and end", text);
    add("end", {});

    area_ = CodeArea::make(size_);
    for (const Statement& statement : statements_) emit(statement);
    ProcedureEntry* entry = procedures_.front().entry;
    // The closure is made here by hand instead of by running main's definition, so its code begins
    // behind that instruction.
    entry->code = area_->begin() + DefinitionSize;
    return ProcedureConst::make(entry, qx_currentBoard());
  }

 private:
  // The first pass finds the opcodes, and so the addresses.

  void read(Words words) {
    if (!current_) reject("too many", "end");
    // Labels take the address of whatever comes next, so several may stand before one instruction,
    // or alone on a line.
    for (; !words.empty() && words[0].ends_with(':'); words.erase(words.begin())) {
      if (!current_->labels.emplace(words[0].substr(0, words[0].size() - 1), size_).second)
        reject("twice", words[0]);
    }
    if (!words.empty()) add(words[0], Words(words.begin() + 1, words.end()));
  }

  // The statement is built before anything moves: size_ is still its own address, and for `end`,
  // current_ is still the procedure being closed.
  void add(std::string_view mnemonic, const Words& operands) {
    Statement statement{mnemonic, Opcode::endDefinition, operands, size_, current_};
    if (mnemonic == "proc") {
      statement.opcode = statement.has("copy") ? Opcode::definitionCopy : Opcode::definition;
      statement.procedure = current_ = openProcedure(operands.at(0));
    } else if (mnemonic == "end") {
      lastClosed_ = std::exchange(current_, current_->outer);
    } else {
      statement.opcode = findOpcode(mnemonic, operands);
    }
    size_ += instructionSize(statement.opcode);
    // The names of a procedure's registers follow its end, and are skipped with it. Anything else in between
    // is code of the procedure around it.
    const bool isName = isBetween(statement.opcode, Opcode::globalVarname, Opcode::localVarname);
    if (mnemonic != "end" && !isName) lastClosed_ = nullptr;
    // Runs for the `end` itself and again for each name behind it, so the bound moves along with
    // size_.
    if (lastClosed_) lastClosed_->end = size_;
    statements_.push_back(statement);
  }

  // The entry is made in the first pass, so that a call can be written before the definition it
  // names.
  Procedure* openProcedure(std::string_view head) {
    const auto [name, arity] = shape(head);
    // The procedures are in a deque because statements and current_ keep pointers to them, which
    // must survive further additions.
    Procedure& procedure = procedures_.emplace_back(Procedure{current_, size_});
    procedure.entry = ProcedureEntry::make(name, arity, qx_atomFromString("test.qx"), 1, 0, 0);
    return &procedure;
  }

  // The second pass writes the words.

  TermWord term(std::string_view text) { return qx_follow(parseTerm(text, variables_)); }

  static uint32_t number(std::string_view text) { return std::stoul(std::string(text)); }

  // `f/2` gives a tuple of width 2, `f/[a b]` the arity with the features a and b. The features
  // are sorted first, so their order in the text does not matter.
  ArityWord arity(std::string_view text) {
    return isDigitChar(text[0]) ? ArityWord::tuple(number(text))
                                : ArityTable::find(qx_sortFeatureList(term(text)));
  }

  // label/arity
  std::pair<TermWord, ArityWord> shape(std::string_view text) {
    // The last slash divides, so the label may hold one itself: 'a/b'/2 is the atom a/b with width
    // 2.
    const size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) reject("label/arity expected", text);
    return {term(text.substr(0, slash)), arity(text.substr(slash + 1))};
  }

  // Also raises maxX of the procedure that uses the register, when it is an x register. A null
  // user leaves the count alone.
  static uint32_t registerIndex(std::string_view text, Procedure* user) {
    const uint32_t index = number(text.substr(1));
    if (text[0] == 'x' && user) user->entry->maxX = std::max(user->entry->maxX, static_cast<int>(index));
    return index;
  }

  // Counted from the start of the jumping instruction, not from its end. From address 14 to a
  // label at 10 it is -4: the unsigned difference wraps, and the cast brings back the sign. Labels
  // of other procedures are not found.
  static int32_t distance(const Statement& from, std::string_view label) {
    const auto found = from.procedure->labels.find(label);
    if (found == from.procedure->labels.end()) reject("no such label", label);
    return static_cast<int32_t>(found->second - from.address);
  }

  // All calls by name to a procedure share one cache with its definition. It is made at the first
  // call, and is also put into word 4 of the definition, the word that emitDefinition() leaves
  // out.
  CallCache* cacheOf(Procedure& procedure) {
    if (!procedure.cache) {
      procedure.cache = CallCache::make(true);  // Only a copyable one can be pickled before it is bound.
      area_->addProcRef(procedure.cache, area_->begin() + procedure.start + 4);
    }
    return procedure.cache;
  }

  // Looks through all procedures of the text, main and nested ones too, by name without arity. Of
  // two with one name, the first in the text is found.
  Procedure& procedureNamed(std::string_view name) {
    const auto found =
        std::ranges::find(procedures_, term(name), [](const auto& each) { return each.entry->name; });
    if (found == procedures_.end()) reject("no such procedure", name);
    return *found;
  }

  // Its registers are those of the surrounding procedure, so they count towards that one's maxX.
  // The word `copy` has had its effect on the opcode and matches neither test here.
  void emitDefinition(const Statement& statement, CodeWord* pc) {
    Procedure& procedure = *statement.procedure;
    uint32_t destination = procedure.outer ? ScratchRegister : 0;
    std::vector<GRegisterList::Entry> captured;
    for (const std::string_view word : std::span(statement.operands).subspan(1)) {
      if (word[0] == 'x') destination = registerIndex(word, procedure.outer);
      if (word[0] != '(') continue;
      for (const std::string_view source : splitWords(word.substr(1, word.size() - 2))) {
        // The position in "xyg" is the enumerator's value, so this string and the order of
        // GRegisterList::Kind must agree.
        const auto kind = GRegisterList::Kind(std::string_view("xyg").find(source[0]));
        captured.push_back({registerIndex(source, procedure.outer), kind});
      }
    }
    pc[1] = destination * RegisterScale;
    // The span covers the definition, the body, the end and the names, so adding it to the
    // definition's address leads to the code behind them.
    pc[2] = procedure.end - procedure.start;
    pc[3] = toWord(procedure.entry);
    pc[5] = toWord(GRegisterList::make(captured));
  }

  void emitBuiltinCall(const Statement& statement, CodeWord* pc) {
    BuiltinConst* builtin = findBuiltin(statement.operands.at(0));
    const bool isTest = statement.opcode == Opcode::testBI;
    // The extra operands are the builtin's name and, for testBI, the label. With two inputs and
    // one output, callBI takes 4 operands and testBI 5.
    if (statement.operands.size() != builtin->arity() + (isTest ? 2U : 1U))
      reject("wrong arity", statement.operands[0]);
    std::vector<int> indices;
    for (int index = 1; index <= builtin->arity(); ++index) {
      indices.push_back(static_cast<int>(registerIndex(statement.operands[index], statement.procedure)));
    }
    pc[1] = toWord(builtin);
    pc[2] = toWord(ArgLocations::make(std::span(indices).first(builtin->inArity),
                                      std::span(indices).subspan(builtin->inArity)));
    if (isTest) pc[3] = distance(statement, statement.operands.back());
  }

  // Operand 0 is the register and operand 1 the label for no match; the clauses follow. Targets
  // are distances from the match instruction itself.
  MatchTable* matchTable(const Statement& statement) {
    MatchTable* table =
        MatchTable::make(statement.operands.size(), distance(statement, statement.operands.at(1)));
    for (const std::string_view clause : std::span(statement.operands).subspan(2)) {
      // For `f/2=>more` the key is `f/2`, and the label begins two characters behind it.
      const std::string_view key = clause.substr(0, clause.rfind("=>"));
      const int32_t target = distance(statement, clause.substr(key.size() + 2));
      if (key == "pair") {
        table->listTarget = target;
      } else if (key.find('/') != std::string_view::npos) {
        table->addRecord(shape(key).first, shape(key).second, target);
      } else if (!table->addNumber(term(key), target)) {
        table->addLiteral(term(key), target);
      }
    }
    return table;
  }

  void emitOperand(const Statement& statement, OperandKind kind, size_t index, CodeWord* at) {
    // Must come before the check for a missing operand: a cache takes up a word of the instruction
    // but has no text.
    if (isInlineCache(kind)) {
      area_->addRefCell(at);
      return;
    }
    if (index >= statement.operands.size()) reject("operand missing", statement.mnemonic);
    const std::string_view text = statement.operands[index];
    if (isTerm(kind)) {
      area_->addTermRef(term(text), at);
    } else if (isRegister(kind)) {
      *at = registerIndex(text, statement.procedure) * RegisterScale;
    } else if (kind == OperandKind::CallCache) {
      area_->addProcRef(cacheOf(procedureNamed(text)), at);
    } else if (kind == OperandKind::Arity || kind == OperandKind::MessageArity) {
      area_->addArityRef(arity(text), at);
    } else {
      *at = plainOperand(statement, kind, text);
    }
  }

  CodeWord plainOperand(const Statement& statement, OperandKind kind, std::string_view text) {
    switch (kind) {
      case OperandKind::Label: return distance(statement, text);
      case OperandKind::CallShape: return CallShape{number(text), statement.has("tail")}.word();
      case OperandKind::MatchTable: return toWord(matchTable(statement));
      case OperandKind::MethodInfo:
        return toWord(MethodInfo::make(area_, shape(text).first, shape(text).second));
      default: return number(text);
    }
  }

  // The cases of the switch fill their words by hand, because their text does not match the
  // table's operands one to one. The rest go through emitOperand().
  void emit(const Statement& statement) {
    CodeWord* pc = area_->begin() + statement.address;
    const Words& operands = statement.operands;
    *pc = CodeArea::opcodeHandler(statement.opcode);
    switch (statement.opcode) {
      case Opcode::definition:
      case Opcode::definitionCopy: return emitDefinition(statement, pc);
      case Opcode::callBI:
      case Opcode::testBI: return emitBuiltinCall(statement, pc);
      // Leads back to the definition, which lies before this instruction.
      case Opcode::endDefinition: pc[1] = statement.procedure->start - statement.address; return;
      case Opcode::genFastCall: {
        Procedure& callee = procedureNamed(operands.at(0));
        area_->addProcRef(cacheOf(callee), pc + 1);
        // The arity comes from the callee's head, so the text of the call does not repeat it.
        pc[2] = CallShape{callee.entry->arity, statement.mnemonic == "fastTailCall"}.word();
        return;
      }
      case Opcode::genCall: {
        const auto [label, message] = shape(operands.at(1));
        // The register is a g register and does not touch maxX, hence the null user.
        pc[1] = toWord(GenCallInfo::make(registerIndex(operands[0], nullptr), statement.has("method"),
                                         statement.has("tail"), label, message));
        return;
      }
      default: break;
    }
    // The instruction is looked up through pc, so its handler must have been written already.
    const auto kinds = infoAt(pc).operands();
    for (size_t index = 0; index < kinds.size(); ++index)
      emitOperand(statement, kinds[index], index, pc + 1 + index);
    // Comes last because it reads back the file and line that the loop has just written.
    if (statement.opcode == Opcode::debugEntry)
      addBreakpointPosition(pc, pc[DebugFile], qx_smallIntValue(pc[DebugLine]));
  }

  NamedTerms& variables_;
  std::deque<Procedure> procedures_;
  std::vector<Statement> statements_;
  Procedure* current_ = nullptr;
  Procedure* lastClosed_ = nullptr;
  size_t size_ = 0;
  CodeArea* area_ = nullptr;
};

}  // namespace

// The variables are the caller's, so texts assembled with the same map share them.
ProcedureConst* assembleProcedure(std::string_view text, uint32_t arity, NamedTerms& variables) {
  return Assembler(variables).assemble(text, arity);
}
