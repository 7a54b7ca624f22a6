/*
 * Turns the terms that a builtin receives into the C++ values that the assembler works with, and
 * wraps pointers to its objects as terms for the way back. Wrapping and unwrapping meet in a tag:
 * makePointer stores it and pointerArgument compares it before casting. Structured operands are
 * checked for shape first, over the whole list or tuple, and only then read, because the small
 * accessors here rely on that shape. A failed check leaves as a type error, or as an assembler
 * error when the shape is right but the name or number is not.
 */
#include "compiler/operands.h"

#include <optional>
#include <string_view>

namespace {

using Target = ForeignPointerConst::Target;

TermWord makePointer(void* pointer, Target target) {
  return heapNew<ForeignPointerConst>(pointer, target)->term();
}

template <class T>
Expected<T*> pointerArgument(const Args& args, int index, Target target) {
  QX_EXPECT(foreign, args.constant<ForeignPointerConst>(index, "ForeignPointer"));
  // The pointer is stored without its type, so the tag alone justifies the cast below. Each pair
  // of foreignPointerTo and its argument function must therefore use the same tag for the same
  // class.
  if (foreign->target != target) return raiseTypeError(index, "ForeignPointer");
  return static_cast<T*>(foreign->pointer);
}

// The label is not looked at; callers that care about it check it themselves.
bool isTupleOfWidth(TermWord term, uint32_t width) {
  return qx_isTuple(term) && RecordView(term).width() == width;
}

// Label(N), with a small integer N.
bool isRegisterTerm(TermWord term) {
  // The width test must come first, as RecordView is applied to the term only once it is known to
  // be a tuple. The field may be a reference, hence the qx_deref.
  return isTupleOfWidth(term, 1) && qx_isSmallInt(qx_deref(RecordView(term)[0]));
}

// Requires a term that isRegisterTerm accepts. The index may still be negative, so callers check
// the range.
int registerIndex(TermWord term) { return qx_smallIntValue(qx_deref(RecordView(term)[0])); }

std::optional<GRegisterList::Kind> registerKind(TermWord term) {
  const std::string_view label = qx_literalPrintName(RecordView(term).label());
  if (label == "x") return GRegisterList::Kind::X;
  if (label == "y") return GRegisterList::Kind::Y;
  if (label == "g") return GRegisterList::Kind::G;
  return std::nullopt;
}

}  // namespace

BuiltinStatus raiseAssemblerError(const char* label, TermWord argument) {
  return raiseException(atoms::error, "assembler", label, {argument});
}

TermWord foreignPointerTo(CodeArea* block) { return makePointer(block, Target::CodeBlock); }
TermWord foreignPointerTo(MatchTable* table) { return makePointer(table, Target::MatchTable); }
TermWord foreignPointerTo(CallCache* predicateRef) { return makePointer(predicateRef, Target::CallCache); }

Expected<CodeArea*> codeBlockArgument(const Args& args, int index) {
  return pointerArgument<CodeArea>(args, index, Target::CodeBlock);
}

Expected<MatchTable*> matchTableArgument(const Args& args, int index) {
  return pointerArgument<MatchTable>(args, index, Target::MatchTable);
}

Expected<CallCache*> predicateRefArgument(const Args& args, int index) {
  return pointerArgument<CallCache>(args, index, Target::CallCache);
}

Expected<Opcode> instructionArgument(const Args& args, int index) {
  QX_EXPECT(name, args.atom(index));
  const Opcode opcode = opcodeByName(qx_literalPrintName(name));
  // QXERROR is the answer for a name that no instruction has.
  if (opcode == Opcode::QXERROR) return raiseAssemblerError("unknownInstruction", name);
  return opcode;
}

Expected<int32_t> labelArgument(const Args& args, int index, const CodeArea* block) {
  QX_EXPECT(label, args.intValue(index));
  // With the current instruction at word 40, label 52 gives 12 and label 10 gives -30. The result
  // is right only while currentInstruction points at the instruction being assembled.
  return static_cast<int32_t>(label - (block->currentInstruction - block->begin()));
}

Expected<ArityWord> recordArityArgument(const Args& args, int index) {
  QX_EXPECT(term, args.value(index));
  // A negative integer is no width and goes on to the list check.
  if (qx_isSmallInt(term) && qx_smallIntValue(term) >= 0) return ArityWord::tuple(qx_smallIntValue(term));
  QX_EXPECT(list, args.list(index, "RecordArity", qx_isFeature));
  std::vector<TermWord> features = qx_listToVector(list);
  // Sorting makes the order in which the features were written irrelevant.
  qx_quickSortFeatures(features);
  return ArityWord::of(features);
}

Expected<Coordinates> coordinatesArgument(const Args& args, int index) {
  QX_EXPECT(term, args.value(index));
  if (term == names::unit) return Coordinates{};
  if (!isTupleOfWidth(term, 3)) return raiseTypeError(index, "Coordinates");

  TermWord fields[3];
  for (uint32_t i = 0; i < std::size(fields); ++i) {
    // An unbound field suspends the builtin instead of counting as a type error.
    fields[i] = qx_follow(RecordView(term)[i]);
    if (qx_isRef(fields[i])) return qx_suspendOn(fields[i]);
  }
  // The file goes into the procedure entry as it is. Whatever reads an entry, to print it or to pickle
  // its code, takes the file for a literal.
  const auto [file, line, column] = fields;
  if (!qx_isLiteral(file) || !qx_isInt(line) || !qx_isInt(column))
    return raiseTypeError(index, "Coordinates");
  const auto number = [](TermWord integer) {
    // An integer beyond 32 bits is brought to the nearest limit, 2147483648 to 2147483647 for
    // instance, where a bare cast would change it arbitrarily.
    return static_cast<int>(qx_clampInt(integer, INT32_MIN, INT32_MAX));
  };
  return Coordinates{file, number(line), number(column)};
}

Expected<std::vector<GRegisterList::Entry>> registerListArgument(const Args& args, int index) {
  QX_EXPECT(list, args.value(index));
  if (!qx_checkList(list, isRegisterTerm).isProper()) return raiseTypeError(index, "RegisterList");
  std::vector<GRegisterList::Entry> entries;
  for (const TermWord element : ListElements(list)) {
    const auto kind = registerKind(element);
    if (!kind) return raiseTypeError(index, "RegisterList");
    // Tested before the cast to unsigned, which would turn -1 into 4294967295.
    if (registerIndex(element) < 0) return raiseAssemblerError("registerIndexOutOfRange", list);
    entries.push_back({static_cast<uint32_t>(registerIndex(element)), *kind});
  }
  return entries;
}

Expected<RegisterLocation> locationArgument(const Args& args, int index) {
  QX_EXPECT(pair, args.value(index));
  if (!qx_isTuple(pair, atoms::hash, 2)) return raiseTypeError(index, "Location");
  // Serves both halves of the pair. A shape fault names the argument, while an index outside 0 to
  // XRegisterCount - 1 is reported with the whole pair.
  const auto readIndices = [&](TermWord list, std::vector<int>& indices) {
    if (!qx_checkList(list, isRegisterTerm).isProper()) return raiseTypeError(index, "Location");
    for (const TermWord element : ListElements(list)) {
      const int number = registerIndex(element);
      if (number < 0 || number >= int{XRegisterCount})
        return raiseAssemblerError("registerIndexOutOfRange", pair);
      indices.push_back(number);
    }
    return StatusProceed;
  };
  RegisterLocation location;
  // Inputs are read first, so their fault is the one raised when both lists have one.
  QX_TRY(readIndices(RecordView(pair)[0], location.inputs));
  QX_TRY(readIndices(RecordView(pair)[1], location.outputs));
  return location;
}
