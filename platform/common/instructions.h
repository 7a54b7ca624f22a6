// The instruction set as data: opcodes, sizes and operand kinds, all derived from instructions.def.
//
// An instruction is its opcode word followed by its operands in table order. The engine, the marshaler, the
// code checker, code copying, display, liveness and the two assemblers all read this one table.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

enum class Opcode : uint32_t {
#define QX_OP(name, ...) name,
#include "common/instructions.def"
};

inline constexpr uint32_t OpcodeCount = static_cast<uint32_t>(Opcode::QXERROR) + 1;
inline constexpr uint32_t XRegisterCount = 10000;

// A register operand holds the register's byte offset, which is its index times this.
inline constexpr uint32_t RegisterScale = 4;

// What an operand's code words hold. An instruction reads and writes X registers in operand order, except
// that a definition reads its GRegisters before it writes its destination.
enum class OperandKind : uint8_t {
  XRead,
  XWrite,
  XUpdate,  // Read, then written.
  Y,
  G,

  Count,      // A plain number.
  ArgCount,   // The arity n of a call, which reads X0 to X(n-1).
  CallShape,  // 2n, plus 1 for a tail call. The call reads X0 to X(n-1); a Callee that is set knows n better.
  Label,      // A signed distance in words from the first word of the instruction.

  Term,     // Any term.
  Literal,  // A term that is an atom or a name.
  Number,   // A term that is an integer or a float.
  Feature,  // A term that is a literal or an integer.

  Arity,         // An arity word.
  MessageArity,  // The arity word of a message, whose fields are read from X0 up.

  ProcEntry,    // A ProcedureEntry.
  CallCache,    // A CallCache, or null.
  Callee,       // The CallCache of the procedure to call; never null.
  GRegisters,   // A GRegisterList; its X entries are read.
  GenCallInfo,  // A GenCallInfo; the call reads as many X registers as its arity is wide.
  MethodInfo,   // A MethodInfo; likewise.
  MatchTable,   // A MatchTable; control goes on at one of its targets.
  Builtin,      // The untagged address of a builtin constant.
  Locations,    // The ArgLocations of the builtin: its inputs are read, then its outputs written.

  MethodCache,  // Two words, class and method, that the engine fills. They are never marshaled.
  FieldCache,   // Two words, arity and field index; likewise.
};

// Where the contents of the X registers go after an instruction.
enum class Flow : uint8_t {
  Next,    // To the next instruction, and to each Label operand.
  Jump,    // To the Label operand only.
  Stop,    // Nowhere (a call, a return, a failure, the end of a guard or of the code), except to the
           // targets of a MatchTable.
  Opaque,  // Unknown: a task marker, or a word that is no instruction. Any register may be read.
};

constexpr bool isRegister(OperandKind kind) { return kind <= OperandKind::G; }
constexpr bool isTerm(OperandKind kind) { return kind >= OperandKind::Term && kind <= OperandKind::Feature; }
constexpr bool isInlineCache(OperandKind kind) { return kind >= OperandKind::MethodCache; }
constexpr uint32_t operandWords(OperandKind kind) { return isInlineCache(kind) ? 2 : 1; }

struct InstructionInfo {
  static constexpr uint32_t MaxOperands = 5;

  constexpr InstructionInfo(const char* rowName, uint32_t words, Flow rowFlow,
                            std::initializer_list<OperandKind> list)
      : name(std::string_view(rowName) == "return_" ? "return" : rowName), size(words), flow(rowFlow) {
    for (const OperandKind kind : list) kinds[operandCount++] = kind;
  }

  // Operand i is word i + 1 of the instruction: an inline cache, the only wider kind, always comes last.
  constexpr std::span<const OperandKind> operands() const { return {kinds.data(), operandCount}; }

  const char* name;
  uint32_t size;  // In words, the opcode included.
  Flow flow;
  uint8_t operandCount = 0;
  std::array<OperandKind, MaxOperands> kinds{};
};

inline constexpr std::array<InstructionInfo, OpcodeCount> OpcodeTable = [] {
  using enum OperandKind;
  return std::array<InstructionInfo, OpcodeCount>{{
#define QX_OP(name, size, flow, ...) {#name, size, Flow::flow, {__VA_ARGS__}},
#include "common/instructions.def"
  }};
}();

constexpr const InstructionInfo& instructionInfo(Opcode opcode) {
  return OpcodeTable[static_cast<uint32_t>(opcode)];
}
constexpr uint32_t instructionSize(Opcode opcode) { return instructionInfo(opcode).size; }

// The opcode that a code word holds, or QXERROR when it holds none.
constexpr Opcode opcodeOfWord(uint32_t word) { return word < OpcodeCount ? Opcode{word} : Opcode::QXERROR; }

// The opcode with exactly this printed name, or QXERROR.
constexpr Opcode opcodeByName(std::string_view name) {
  uint32_t row = 0;
  while (row < OpcodeCount && name != OpcodeTable[row].name) ++row;
  return opcodeOfWord(row);
}

// False for the frame markers and QXERROR.
constexpr bool occursInCode(Opcode opcode) { return opcode < Opcode::taskXCont; }

static_assert(OpcodeCount == 226 && Opcode::taskXCont == Opcode{214},
              "Pickles hold opcodes, so rows must not move.");
static_assert(
    [] {
      for (const InstructionInfo& info : OpcodeTable) {
        uint32_t words = 1;
        for (uint32_t i = 0; i < info.operandCount; ++i) {
          if (words != i + 1) return false;
          words += operandWords(info.kinds[i]);
        }
        if (words != info.size) return false;
      }
      return true;
    }(),
    "An instruction is as long as its operands, and an inline cache comes last.");
