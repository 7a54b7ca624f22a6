/*
 * Builds a nested term in one pass over the instructions that describe it, without running them. A
 * loop moves pc_ along: while the newest record has unfilled fields, unify instructions fill them,
 * and once it has none, a get instruction may open a further record in a field left unbound
 * earlier. The link between the two is written_, which maps a register's address to the term it
 * would hold, so the real registers are read but not written.
 */
#include "engine/build_record.h"

#include <cstdio>
#include <map>

#include "code/display.h"
#include "engine/control.h"

namespace {

class RecordBuilder {
 public:
  TermWord build(TermWord label, ArityWord arity) {
    const TermWord whole = open(label, arity);
    for (pc_ = followingInstruction(); unfilled_.empty() ? buildPart() : fillFields();)
      pc_ = nextInstruction(pc_);
    return whole;
  }

 private:
  TermWord* registerOf(int operand) const {
    const OperandKind kind = infoAt(pc_).kinds[operand - 1];
    return registerFile(kind) + registerOperand(pc_, operand);
  }

  // A value left by an earlier instruction of the walk hides the register's real content, which is
  // out of date by then.
  TermWord read(int operand) const {
    const auto written = written_.find(registerOf(operand));
    return written == written_.end() ? *registerOf(operand) : written->second;
  }

  bool isAny(Opcode first, Opcode last) const { return isBetween(opcodeAt(pc_), first, last); }

  TermWord open(TermWord label, ArityWord arity) {
    const RecordView structure(qx_makeFreshRecord(label, arity));
    unfilled_ = structure.fields();
    return structure.term();
  }

  TermWord* takeField() {
    TermWord* field = unfilled_.data();
    unfilled_ = unfilled_.subspan(1);
    return field;
  }

  void fillWith(TermWord term) { *takeField() = term; }

  void leaveVariableIn(int operand) {
    // No field is left to refer to when the value of a unifyValVar has taken the last one.
    if (!unfilled_.empty()) written_[registerOf(operand)] = qx_makeRef(takeField());
  }

  bool fillFields() {
    if (isAny(Opcode::unifyVariableX, Opcode::unifyVariableG)) {
      leaveVariableIn(1);
    } else if (isAny(Opcode::unifyValueX, Opcode::unifyValVarGG)) {
      fillWith(read(1));
      if (isAny(Opcode::unifyValVarXX, Opcode::unifyValVarGG)) leaveVariableIn(2);
    } else if (isAny(Opcode::unifyNumber, Opcode::unifyLiteral)) {
      fillWith(pc_[1]);
    } else if (opcodeAt(pc_) == Opcode::unifyVoid) {
      // With two fields left, a count of 3 skips just those two. Skipped fields stay as open()
      // made them.
      unfilled_ = unfilled_.subspan(std::min<size_t>(pc_[1], unfilled_.size()));
    } else {
      printCodeToStderr(pc_, 1);
      printProcedurePosition(pc_, stderr);
      std::fprintf(stderr, "buildRecord: unhandled opcode: %d\n", static_cast<int>(opcodeAt(pc_)));
      return false;
    }
    return true;
  }

  // The field, still unbound, that this walk has put into the register; else null.
  TermWord* openFieldIn(int operand) const {
    const auto written = written_.find(registerOf(operand));
    return written != written_.end() && qx_isVarWord(*qx_refCell(written->second))
               ? qx_refCell(written->second)
               : nullptr;
  }

  // False at the first instruction that does not describe a part of the structure.
  bool buildPart() {
    const bool isRecord = isAny(Opcode::getRecordX, Opcode::getRecordG);
    const bool isList = isAny(Opcode::getListX, Opcode::getListValVarG);
    const bool isConstant = isAny(Opcode::getLiteralX, Opcode::getNumberG);
    TermWord* field = isRecord     ? openFieldIn(3)
                      : isList     ? openFieldIn(1)
                      : isConstant ? openFieldIn(2)
                                   : nullptr;
    // For f(g(1)), unifyVariable notes a reference to f's field under a register; getRecord on
    // that register finds the field here and puts g there, and unifyNumber then fills g with 1.
    // Replacing unfilled_ loses nothing, since f is full by now.
    if (!field) return false;
    *field = isRecord ? open(pc_[1], arityOperand(pc_, 2))
             : isList ? open(atoms::cons, ArityWord::tuple(2))
                      : pc_[1];
    if (isAny(Opcode::getListValVarX, Opcode::getListValVarG)) {
      // This instruction carries both fields of its pair, so no unify instructions are needed to
      // fill them.
      fillWith(read(2));
      leaveVariableIn(3);
    }
    return true;
  }

  CodeWord* pc_ = nullptr;
  std::span<TermWord> unfilled_;
  std::map<TermWord*, TermWord> written_;  // What the registers would hold by now.
};

}  // namespace

TermWord buildRecord(TermWord label, ArityWord arity) { return RecordBuilder().build(label, arity); }
