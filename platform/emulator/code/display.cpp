#include "code/display.h"

#include <string>

#include "code/code_area.h"
#include "code/frame_records.h"
#include "code/side_records.h"
#include "support/config.h"
#include "terms/entities.h"
#include "terms/printer.h"

namespace {

using std::string;
using std::to_string;

string address(const void* pointer) {
  char text[sizeof "FFFFFFFF"];
  std::snprintf(text, sizeof text, "%08X", toWord(pointer));
  return text;
}

string termText(TermWord term) { return qx_termText(term, config.errorPrintDepth, config.errorPrintWidth); }

string arityText(ArityWord arity) {
  return arity.isTuple() ? to_string(arity.width()) : termText(arity.featureList());
}

string registerText(char file, uint32_t index) { return file + ("(" + to_string(index) + ")"); }

template <class Item, class Show>
string listText(std::span<Item> items, Show show) {
  string text;
  for (const Item& item : items) text += (text.empty() ? "[" : " ") + show(item);
  return text.empty() ? "nil" : text + "]";
}

string locationsText(ArgLocations& locations) {
  const auto show = [](int index) { return registerText('x', index); };
  return listText(locations.inputs(), show) + "#" + listText(locations.outputs(), show);
}

string entryText(const ProcedureEntry& entry) {
  return "pid(" + termText(entry.name) + " " + to_string(entry.arity) + " pos(" + termText(entry.file) + " " +
         to_string(entry.line) + " " + to_string(entry.column) + ") [" + (entry.sited ? " sited" : "") +
         " ] " + to_string(entry.maxX) + ")";
}

string callCacheText(const CallCache* cache, bool brief) {
  if (!cache) return "unit";
  return address(cache) +
         (brief ? "" : "[pc:" + address(cache->code) + " n:" + to_string(cache->arity) + "]");
}

// Where the name of the instruction does not tell a register's file, the operand does.
bool namesRegisterFile(Opcode opcode, int operand) {
  if (isBetween(opcode, Opcode::createVariableMoveX, Opcode::createVariableMoveG)) return operand == 2;
  if (isBetween(opcode, Opcode::getListValVarX, Opcode::getListValVarG)) return operand != 2;
  return isDefinition(opcode) || isBetween(opcode, Opcode::lockThread, Opcode::inlineAssign) ||
         isBetween(opcode, Opcode::inlinePlus1, Opcode::testLE);
}

string operandText(CodeWord* pc, int operand, OperandKind kind) {
  const Opcode opcode = opcodeAt(pc);
  if (isTerm(kind)) return termText(pc[operand]);
  if (isRegister(kind)) {
    const uint32_t index = registerOperand(pc, operand);
    return namesRegisterFile(opcode, operand) ? registerText('x', index) : to_string(index);
  }
  switch (kind) {
    case OperandKind::Label:
      return isDefinition(opcode) ? to_string(pc[operand]) : address(labelOperand(pc, operand));
    case OperandKind::Arity:
    case OperandKind::MessageArity: return arityText(arityOperand(pc, operand));
    case OperandKind::ProcEntry: return entryText(*pointerOperand<ProcedureEntry>(pc, operand));
    case OperandKind::CallCache:
    case OperandKind::Callee:
      return callCacheText(pointerOperand<CallCache>(pc, operand), isDefinition(opcode));
    case OperandKind::GRegisters:
      return listText(pointerOperand<GRegisterList>(pc, operand)->entries(), [](const auto& entry) {
        return registerText("xyg"[static_cast<int>(entry.kind)], entry.index);
      });
    case OperandKind::GenCallInfo: {
      const auto* info = pointerOperand<GenCallInfo>(pc, operand);
      return address(info) + "[ri:" + to_string(info->gIndex) + " l:" + termText(info->label) +
             " a:" + termText(info->arity.featureList()) + "]";
    }
    case OperandKind::MethodInfo: {
      const auto* info = pointerOperand<MethodInfo>(pc, operand);
      return "ami(" + termText(info->label) + " " + arityText(info->arity) + ")";
    }
    case OperandKind::MatchTable: return "...";
    case OperandKind::Builtin: return qx_builtinPrintName(pc + operand);
    case OperandKind::Locations: return locationsText(*pointerOperand<ArgLocations>(pc, operand));
    case OperandKind::MethodCache: return "cache";
    default: return to_string(static_cast<int32_t>(pc[operand]));
  }
}

string operandsText(CodeWord* pc) {
  string text;
  int operand = 0;
  for (const OperandKind kind : infoAt(pc).operands()) {
    ++operand;
    if (kind != OperandKind::FieldCache) text += (operand == 1 ? "(" : " ") + operandText(pc, operand, kind);
  }
  return text.empty() ? text : text + ")";
}

// False when nothing that could be printed follows.
bool printInstruction(CodeWord* pc, std::FILE* file) {
  const Opcode opcode = opcodeAt(pc);
  std::fprintf(file, "%s:\t", address(pc).c_str());
  if (opcode == Opcode::endOfFile || opcode == Opcode::QXERROR) {
    std::fputs("End of code block reached\n", file);
    return false;
  }
  const bool isLegal = !isBetween(opcode, Opcode::test1, Opcode::testLabel4);
  std::fprintf(file, "%03d\t%s%s", static_cast<int>(opcode), infoAt(pc).name,
               isLegal ? (operandsText(pc) + "\n").c_str() : "Illegal instruction");
  return isLegal;
}

}  // namespace

void printCode(CodeWord* pc, int count, std::FILE* file, const CodeWord* last) {
  int depth = 0;
  for (int printed = 0; count > 0 ? printed < count : !last || pc <= last;
       ++printed, pc = nextInstruction(pc)) {
    if (!printInstruction(pc, file)) break;
    if (isDefinition(opcodeAt(pc))) ++depth;
    if (opcodeAt(pc) == Opcode::endDefinition && count <= 0 && --depth <= 0) break;
  }
  std::fflush(file);
}

CodeWord* printProcedurePosition(CodeWord* pc, std::FILE* file) {
  CodeWord* definition = CodeArea::definitionOf(pc);
  if (!definition) {
    std::fprintf(file, "***\tspecial task or on toplevel (PC=%s)\n", infoAt(pc).name);
    return nullptr;
  }
  const char* name = qx_literalPrintName(CodeArea::readDefinitionOperands(definition).name);
  const CodePosition position = positionInProcedure(pc, definition);
  std::fputs("***\tprocedure", file);
  if (*name) std::fprintf(file, " '%s'", name);
  std::fprintf(file, " f: \"%s\" l: %d c: %d PC: %s\n", qx_literalPrintName(position.file), position.line,
               position.column, address(definition).c_str());
  return definition;
}

void printProcedureCode(CodeWord* pc, int count) {
  if (CodeWord* definition = printProcedurePosition(pc, stderr)) printCode(definition, count, stderr, pc);
}

const char* qx_builtinPrintName(const CodeWord* operand) {
  return qx_constPrintName(fromWord<BuiltinConst>(*operand));
}
