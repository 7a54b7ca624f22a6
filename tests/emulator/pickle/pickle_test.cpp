/*
 * Turns text items into pickle bodies, and moves values through bodies and back. assembleFile()
 * puts the version in front of the items and assembleBody() drops the marker, so load() and save()
 * deal in the same kind of body. The text of a procedure is joined from a head, a body and a tail,
 * which share their labels. The last helpers build a closure full of identities and run a
 * procedure on the machine. Terms are returned without a Root, so a test that collects has to hold
 * them itself.
 */
#include "tests/emulator/pickle/pickle_test.h"

#include <cstdlib>
#include <set>

#include "common/crc32.h"
#include "common/pickle_format.h"
#include "include/qx.h"
#include "pickleasm/pickleasm.h"
#include "terms/object.h"
#include "terms/printer.h"

std::string assembleFile(const std::string& items) {
  return writePickleItems(readPickleText("S:'1#5' " + items), PickleForm::Binary);
}

std::string assembleBody(const std::string& items) {
  return assembleFile(items).substr(sizeof(PickleMarker));
}

std::string fileAround(const std::string& body) {
  const PickleMarker marker = pickleMarker(crc32Update(0, body));
  return std::string(marker.data(), marker.size()) + body;
}

// The id is the fourth number and counts up: the first call gives I:7 I:0 I:0 I:1 I:0 I:1. Were
// two procedures to share it, loading the second would find the first as long as that is alive.
std::string freshGlobalName() {
  static int id = 0;
  return " I:7 I:0 I:0 I:" + std::to_string(++id) + " I:0 I:1 ";
}

// The body can use the labels self, p and nil, which are defined here, and jump to start, or to
// end, which ProcedureTail defines. The arity goes in twice, for the procedure and for the
// definition in its code.
std::string procedureHead(int arity, const std::string& globalName) {
  const std::string arguments = " I:" + std::to_string(arity);
  return " D:PROC t:self" + globalName + "D:ATOM t:p S:p" + arguments +
         " I:0 I:9 C: l:start O:definition I:0 L:end" + " D:REF T:p I:0" + arguments +
         " D:REF T:p I:0 I:0 D:ATOM t:nil S:nil I:9 I:0 I:0 ";
}

namespace {

// Operands that vary from one instruction to the next, with every node defined once.
class OperandTexts {
 public:
  std::string of(OperandKind kind) {
    // Moves on first, so an operand of kind Term at turn 1 gets numbers[1], the big ~99999999999,
    // and one at turn 4 gets the copyable name.
    ++turn_;
    switch (kind) {
      case OperandKind::Label: return turn_ % 2 ? " L:start" : " L:end";
      case OperandKind::Term: return turn_ % 2 ? number() : literal();
      case OperandKind::Number: return number();
      case OperandKind::Literal:
      case OperandKind::Feature: return literal();
      case OperandKind::Arity:
      case OperandKind::MessageArity: return arity();
      case OperandKind::CallCache:
      case OperandKind::Callee: return " I:1" + node("callee", "ABSTRENTRY", "");
      case OperandKind::GenCallInfo: return message(" I:23");
      case OperandKind::MethodInfo: return message("");
      case OperandKind::MatchTable: return matchTable();
      case OperandKind::Builtin: return node("builtin", "BUILTIN", " S:'Int.mod'");
      case OperandKind::Locations: return " I:2 I:1 I:9999 I:0 I:4";
      case OperandKind::MethodCache:
      case OperandKind::FieldCache: return "";
      default: return " I:" + std::to_string(turn_);
    }
  }

 private:
  std::string node(const std::string& name, const std::string& tag, const std::string& rest) {
    // insert() tells whether the name is new: the first use defines the node, later ones refer to
    // it. One object therefore has to serve the whole text.
    return defined_.insert(name).second ? " D:" + tag + " t:" + name + rest : " D:REF T:" + name;
  }

  std::string number() const {
    const char* numbers[] = {" D:SMALLINT I:-5", " D:BIGINT S:'~99999999999'", " D:FLOAT I:1 I:1072693248"};
    return numbers[turn_ % 3];
  }

  std::string literal() {
    if (turn_ % 3 == 0) return node("plain", "NAME", " S:'' I:8 I:0 I:0 I:1 I:0 I:0");
    return turn_ % 3 == 1 ? node("copyable", "COPYABLENAME", " S:c") : node("true", "UNIQUENAME", " S:true");
  }

  std::string arity() {
    return turn_ % 2 ? " I:0 I:3" : " I:1" + node("features", "LIST", " D:SMALLINT I:2 D:REF T:nil");
  }

  std::string message(std::string text) {
    text += literal();
    return text + arity();
  }

  std::string matchTable() {
    const std::string head = " I:4 L:end L:start I:1";
    // The first table gets an entry with a literal, the second one with a number, and those after
    // them one with a literal and an arity.
    switch (tables_++) {
      case 0: return head + " I:0 L:end" + literal();
      case 1: return head + " I:1 L:start" + number();
      default: return message(head + " I:2 L:end");
    }
  }

  int turn_ = 0;
  int tables_ = 0;
  std::set<std::string> defined_;
};

}  // namespace

std::string everyInstructionText() {
  OperandTexts operands;
  std::string text = procedureHead(2);
  // Stops at the first opcode that does not occur in code, so the ones that do must stand together
  // from row 1 on.
  for (uint32_t row = 1; occursInCode(Opcode{row}); ++row) {
    // This one is written as the call that it will turn into.
    if (Opcode{row} == Opcode::genFastCall) continue;
    const InstructionInfo& info = OpcodeTable[row];
    text += std::string("\nO:") + info.name;
    if (isDefinition(Opcode{row})) {
      text += " I:5 L:after" + std::to_string(row) + " D:REF T:p I:0 I:1 D:REF T:p I:12 I:-1 D:LIST t:_";
      // Row 3 has to be the first definition in the table, since it defines the atom `sited` that
      // the later ones refer to.
      text += row == 3 ? " D:ATOM t:sited S:sited" : " D:REF T:sited";
      text +=
          " D:REF T:nil I:-1" + operands.of(OperandKind::CallCache) + " I:3 I:4 I:9 I:14 O:return l:after";
      text += std::to_string(row);
    } else {
      for (const OperandKind kind : info.operands()) text += operands.of(kind);
    }
  }

  text += "\nO:setConstant D:ATOM t:_ S:'";
  // Zero is left out. Code 171 becomes \xab, from 171 / 16 = 10 and 171 % 16 = 11.
  for (int code = 1; code < 256; ++code)
    text += "\\x" + std::string{"0123456789abcdef"[code / 16], "0123456789abcdef"[code % 16]};
  // A block inside a block, with the same labels, in the middle of an instruction.
  text += "' O:debugEntry D:REF T:p D:SMALLINT I:3 D:PROC t:_" + freshGlobalName() +
          "D:REF T:p I:0 I:1 I:0 D:REF T:self C: l:start O:definition I:0 L:end D:REF T:p I:0 I:0 D:REF T:p "
          "I:0 I:0"
          " D:REF T:nil I:0 I:0 I:0 O:fastTailCall I:1 D:REF T:callee I:0" +
          ProcedureTail + "D:REF T:nil O:branch L:start";
  return text + ProcedureTail;
}

std::string PickleTest::keyOf(BuiltinStatus status) {
  if (status != StatusRaise)
    return status == StatusProceed ? "proceed" : status == StatusSuspend ? "suspend" : "?";
  // Field 0 of the exception is the error record, and field 1 of that is the key.
  return qx_literalPrintName(RecordView(RecordView(machine.exception.value)[0])[1]);
}

std::string PickleTest::save(TermWord value) {
  QX_Datum datum{};
  if (const BuiltinStatus status = QX_valueToDatum(value, &datum); status != StatusProceed)
    return keyOf(status);
  std::string body(datum.data, datum.size);
  std::free(datum.data);
  return body;
}

TermWord PickleTest::load(std::string body) {
  const TermWord value = qx_makeVariable();
  return QX_datumToValue({body.data(), body.size()}, value) == StatusProceed ? qx_deref(value) : 0;
}

TermWord PickleTest::makeRichClosure() {
  // In rich, x1 becomes the environment, x2 its chunk.key, hidden, and x3 its class.greeting,
  // hello. It binds x0 to result(x2 x3 _), takes the open third field into x0 and calls g1, which
  // binds that to 7.
  evaluate(R"(
      proc seven/1 x1; getNumber 7 x0; return; end
      proc rich/1 x0 (x1 x1)
        move g0 x1; inlineDot x1 self x1
        inlineDot x1 chunk x2; inlineDot x1 key x3; callBI Value.'.' x2 x3 x2
        inlineDot x1 class x3; inlineDot x3 greeting x3
        getRecord result 3 x0; unifyValue x2; unifyValVar x3 x0
        tailCall g1 1
      end)");
  // The machine holds on to those two, and these must be able to die.
  const auto anotherClosure = [](TermWord procedure) {
    return ProcedureConst::make(qx_as<ProcedureConst>(qx_follow(procedure))->entry, machine.rootBoard);
  };
  const TermWord rich = qx_follow(qx_head(term("Evaluated")));
  ProcedureConst* closure = anotherClosure(rich);
  closure->g()[1] = anotherClosure(qx_as<ProcedureConst>(rich)->g()[1])->term();

  const auto safeDictionary = [&] {
    auto* dictionary = heapNew<DictionaryConst>(machine.rootBoard);
    dictionary->safe = true;
    // Closes a cycle: the closure reaches the class through g0, and the class reaches the closure
    // through this dictionary.
    dictionary->put(atom("method"), closure->term());
    return dictionary->term();
  };
  auto* cls = heapNew<ClassRecord>(machine.rootBoard);
  cls->set(ClassFlag::Locking);
  cls->describe(qx_makeRecord(atom("class"), {{names::ooFastMeth, safeDictionary()},
                                              {names::ooDefaults, safeDictionary()},
                                              {atom("greeting"), atom("hello")}}));
  const TermWord key = qx_makeName(machine.rootBoard);
  const TermWord secrets = qx_makeRecord(qx_makeNamedName("Secrets"), {{key, atom("hidden")}});
  const TermWord environment = qx_makeRecord(
      atom("environment"), {{atom("self"), atoms::nil},
                            {atom("key"), key},
                            {atom("chunk"), heapNew<ChunkConst>(machine.rootBoard, secrets)->term()},
                            {atom("class"), cls->term()}});
  // The record cannot hold itself while it is being made, so self starts as nil and is replaced
  // here.
  qx_recordPutFeature(environment, atom("self"), environment);
  closure->g()[0] = environment;
  return closure->term();
}

std::string PickleTest::resultOf(TermWord procedure) {
  // The single argument of the call, read once the machine is idle. A Root keeps it through
  // collections during the run.
  const Root result = qx_makeVariable();
  qx_newRunnableThread(machine.rootBoard)->stack->pushCall(procedure, {result});
  runUntilIdle();
  return qx_termText(result);
}
