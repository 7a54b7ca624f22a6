/*
 * Finds the X registers that code may read before writing them, by walking it from an address. A
 * worklist holds the targets still to explore; interpret follows one straight path and turns its
 * operands into reads, writes and forks. The state of the path in hand is in unwritten_, while
 * live_ gathers the reads of all paths. Answers are kept by address, so forgetLiveness has to run
 * when code is freed, or new code at an old address would get the old answer.
 */
#include "code/liveness.h"

#include <unordered_map>
#include <vector>

#include "code/instruction.h"
#include "code/match_table.h"
#include "code/side_records.h"

namespace {

using RegisterSet = std::vector<bool>;

// Follows every path from an address. A path carries the registers that it has not written yet; reading one
// of those makes it live.
class Analysis {
 public:
  explicit Analysis(uint32_t count) : live_(count, false) {}

  RegisterSet run(CodeWord* start) {
    unwritten_.assign(live_.size(), true);
    fork(start);
    while (!work_.empty()) {
      CodeWord* pc = work_.back();
      work_.pop_back();
      // The state is fetched when the target is taken up, not when it was queued, so it includes
      // what other paths have added meanwhile.
      unwritten_ = entries_[pc];
      while (pc) pc = interpret(pc);
    }
    while (!live_.empty() && !live_.back()) live_.pop_back();
    return live_;
  }

 private:
  void read(uint32_t index) {
    // Registers at or beyond the count are ignored, so operands may name higher ones than the
    // caller asked about.
    if (index < live_.size() && unwritten_[index]) live_[index] = true;
  }

  void readFirst(size_t count) {
    for (size_t index = 0; index < count && index < live_.size(); ++index) read(index);
  }

  void write(uint32_t index) {
    if (index < live_.size()) unwritten_[index] = false;
  }

  // A target is explored again only for a path that brings it further unwritten registers, so loops end.
  void fork(CodeWord* target) {
    auto [known, isNews] = entries_.try_emplace(target, unwritten_);
    for (size_t index = 0; index < unwritten_.size(); ++index) {
      // The sets are united: a register counts as unwritten at the target if one path leaves it
      // so. Sets only grow, up to the count, which bounds the number of repeats.
      if (unwritten_[index] && !known->second[index]) known->second[index] = isNews = true;
    }
    if (isNews) work_.push_back(target);
  }

  void forkAll(CodeWord* pc, const MatchTable& table) {
    fork(pc + table.elseTarget);
    if (table.listTarget) fork(pc + table.listTarget);
    using enum MatchTable::Sort;
    for (const auto sort : {Literal, Record, Number}) {
      for (const auto* entry : table.entries(sort)) fork(pc + entry->target);
    }
  }

  void interpretOperand(CodeWord* pc, int operand, OperandKind kind) {
    switch (kind) {
      case OperandKind::XRead: return read(registerOperand(pc, operand));
      // The read must come first, as the write would hide it.
      case OperandKind::XUpdate: read(registerOperand(pc, operand)); [[fallthrough]];
      case OperandKind::XWrite: return write(registerOperand(pc, operand));
      case OperandKind::ArgCount: return readFirst(pc[operand]);
      case OperandKind::CallShape: return readFirst(CallShape::fromWord(pc[operand]).arity);
      case OperandKind::Callee: return readFirst(pointerOperand<CallCache>(pc, operand)->arity);
      case OperandKind::MessageArity: return readFirst(arityOperand(pc, operand).width());
      case OperandKind::GenCallInfo:
        return readFirst(pointerOperand<GenCallInfo>(pc, operand)->arity.width());
      case OperandKind::MethodInfo: return readFirst(pointerOperand<MethodInfo>(pc, operand)->arity.width());
      case OperandKind::MatchTable: return forkAll(pc, *pointerOperand<MatchTable>(pc, operand));
      case OperandKind::Locations:
        for (const int index : pointerOperand<ArgLocations>(pc, operand)->inputs()) read(index);
        for (const int index : pointerOperand<ArgLocations>(pc, operand)->outputs()) write(index);
        return;
      case OperandKind::Label:
        if (infoAt(pc).flow != Flow::Stop) fork(labelOperand(pc, operand));
        return;
      default: return;
    }
  }

  // Answers where the path goes on, or null.
  CodeWord* interpret(CodeWord* pc) {
    const InstructionInfo& info = infoAt(pc);
    if (info.flow == Flow::Opaque) {
      // The effect of such an instruction is not known here, so whatever is still unwritten counts
      // as live and the path ends.
      readFirst(live_.size());
      return nullptr;
    }
    if (isDefinition(opcodeAt(pc))) {
      // The captured registers are read before the operands are walked, so a register that the
      // definition also writes still counts as read.
      for (const auto& source : pointerOperand<GRegisterList>(pc, 5)->entries()) {
        if (source.kind == GRegisterList::Kind::X) read(source.index);
      }
    }
    int operand = 0;
    for (const OperandKind kind : info.operands()) interpretOperand(pc, ++operand, kind);
    return info.flow == Flow::Next ? pc + info.size : nullptr;
  }

  RegisterSet live_;
  RegisterSet unwritten_;
  std::unordered_map<CodeWord*, RegisterSet> entries_;  // What is unwritten on any path to each target.
  std::vector<CodeWord*> work_;
};

// By address and count. A million threads may wait at one instruction.
std::unordered_map<uint64_t, RegisterSet> results;

}  // namespace

uint32_t qx_liveXRegisters(CodeWord* pc, TermWord* saved, uint32_t count) {
  const auto [result, isNew] = results.try_emplace(uint64_t{toWord(pc)} << 32 | count);
  if (isNew) result->second = Analysis(count).run(pc);
  const RegisterSet& live = result->second;
  for (uint32_t index = 0; saved && index < count; ++index) {
    // The answer has no trailing dead entries, hence the size test. With a count of 4 and
    // registers 0 and 2 live, its size is 3, and entries 1 and 3 become 0.
    if (index >= live.size() || !live[index]) saved[index] = 0;
  }
  return live.size();
}

void forgetLiveness() {
  if (!results.empty()) results.clear();
}
