// The module CompilerSupport: the assembler with which the compiler writes code, and a few questions that
// it has about values.
//
// The compiler allocates a block and fills it word by word at its cursor. A builtin that waits or raises has
// written nothing, so each checks its arguments, then the room in the block, and only then makes its operand.
// What is written is trusted to be a sound program.

#include "builtins/registry.h"
#include "builtins/values.h"
#include "code/breakpoints.h"
#include "compiler/operands.h"
#include "machine/variable.h"

namespace {

// The same limit to which MatchTable::make clamps a size.
constexpr int MaxTableSize = 1 << 30;
constexpr int MaxBlockSize = ArenaEnd / sizeof(CodeWord);
// Up to this index, scaling a register number cannot overflow an int.
constexpr int MaxRegisterIndex = INT32_MAX / RegisterScale;

// The block is always the first argument.
BuiltinStatus requireRoom(const Args& args, const CodeArea* block, int words = 1) {
  // The cursor is left alone, so a caller that fails here has changed nothing in the block.
  return block->end() - block->cursor >= words ? StatusProceed
                                               : raiseAssemblerError("illegalCodeBlockSize", args[0]);
}

// There is no bounds check here; the caller must have called requireRoom.
BuiltinStatus writeWord(CodeArea* block, CodeWord word) {
  *block->cursor++ = word;
  return StatusProceed;
}

// The block stores the term itself, so that it knows where its code refers to terms, and answers
// the cursor behind it.
BuiltinStatus writeTerm(CodeArea* block, TermWord term) {
  block->cursor = block->addTermRef(term, block->cursor);
  return StatusProceed;
}

// Blocks and instructions.

BuiltinStatus BIgetOpcode(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // QX_EXPECT leaves the builtin at once when the argument is not ready or is wrong, so the lines
  // after it can rely on the value.
  QX_EXPECT(opcode, instructionArgument(args, 0));
  return args.intResult(1, static_cast<long>(opcode));
}

BuiltinStatus BIgetInstructionSize(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(opcode, instructionArgument(args, 0));
  return args.intResult(1, instructionSize(opcode));
}

// Answers the block, and the procedure without arguments that runs it with these G registers.
BuiltinStatus BIallocateCodeBlock(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(size, args.intValue(0));
  QX_EXPECT(globals, args.value(1));
  if (size < 0 || size >= MaxBlockSize) return raiseAssemblerError("illegalCodeBlockSize", args[0]);
  // The list is checked before it is turned into a vector, and before a block or an entry is made.
  if (!qx_checkList(globals).isProper()) return raiseTypeError(1, "List");

  const std::vector<TermWord> registers = qx_listToVector(globals);
  const Coordinates nowhere;
  CodeArea* block = CodeArea::make(size);
  ProcedureEntry* entry =
      ProcedureEntry::make(qx_atomFromString("toplevelAbstraction"), ArityWord::tuple(0), nowhere.file,
                           nowhere.line, nowhere.column, ProcedureEntry::UnknownMaxX);
  entry->gCount = registers.size();
  // The entry points at the start of the block while that is still empty. The procedure may run
  // only after the compiler has filled in the code.
  entry->code = block->begin();
  ProcedureConst* procedure = ProcedureConst::make(entry, qx_currentBoard());
  // G registers follow the order of the list: its first element becomes G register 0.
  std::ranges::copy(registers, procedure->g());
  args.slot(2) = foreignPointerTo(block);
  return args.result(3, procedure->term());
}

BuiltinStatus BIaddDebugInfo(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(file, args.atom(1));
  QX_EXPECT(line, args.intValue(2));
  // Setting a breakpoint will write to the line operand of the instruction that comes next.
  QX_TRY(requireRoom(args, block, DebugLine + 1));
  addBreakpointPosition(block->cursor, file, line);
  return StatusProceed;
}

// Starts an instruction. Only the opcode's own word is checked for room here, since each operand
// checks for itself when it is stored.
BuiltinStatus BIstoreOpcode(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(number, args.intValue(1));
  const Opcode opcode = opcodeOfWord(number);
  if (opcode == Opcode::QXERROR) return raiseAssemblerError("unknownInstruction", args[1]);
  QX_TRY(requireRoom(args, block));
  // Remembered before the write moves the cursor on. Label distances count from the opcode word,
  // as labelOperand adds them to the address of the instruction.
  block->currentInstruction = block->cursor;
  // The block receives the word that opcodeHandler gives for the opcode, not the number that the
  // compiler passed.
  return writeWord(block, CodeArea::opcodeHandler(opcode));
}

// Operands that are written from one argument. A reader checks the argument; a writer stores its value.

template <auto Read, auto Write>
BuiltinStatus BIstore(TermWord* x, const int* locations) {
  // Write runs last because it may allocate a record that is never freed, or register a reference
  // at the cursor. Neither may happen for an operand that is then refused. With readRegister and
  // writeWord, index 3 is checked, scaled, and stored as 3 * RegisterScale.
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(operand, Read(args, 1));
  QX_TRY(requireRoom(args, block));
  return Write(block, operand);
}

Expected<TermWord> readNumber(const Args& args, int index) {
  return args.valueThat(index, qx_isNumber, "Int");
}
Expected<TermWord> readLiteral(const Args& args, int index) { return args.literal(index); }
Expected<TermWord> readFeature(const Args& args, int index) { return args.feature(index); }
// The argument is taken as it stands, without waiting for it, so a variable that is still unbound
// can be stored as a constant.
Expected<TermWord> readAnyTerm(const Args& args, int index) { return args[index]; }
Expected<int> readInt(const Args& args, int index) { return args.intValue(index); }

// The operand is the address of the builtin, found by name while assembling, so running the code
// needs no search. An unknown name raises an error and leaves the block as it was.
Expected<CodeWord> readBuiltin(const Args& args, int index) {
  QX_EXPECT(name, args.virtualString(index));
  const BuiltinConst* builtin = builtinByName(qx_atomFromString(name));
  if (!builtin) return raiseAssemblerError("builtinUndefined", args[index]);
  return toWord(builtin);
}

// Registers are stored scaled, and registerOperand divides by the same factor to get the index
// back.
Expected<CodeWord> readRegister(const Args& args, int index) {
  QX_EXPECT(number, args.intValue(index));
  if (number < 0 || number > MaxRegisterIndex)
    return raiseAssemblerError("registerIndexOutOfRange", args[index]);
  return number * RegisterScale;
}

// The atom unit stands for having no predicate reference and gives a null cache, which is passed
// to addProcRef like a real one.
Expected<CallCache*> readPredicateRefOrUnit(const Args& args, int index) {
  if (args[index] == names::unit) return nullptr;
  return predicateRefArgument(args, index);
}

BuiltinStatus writePredicateRef(CodeArea* block, CallCache* predicateRef) {
  block->cursor = block->addProcRef(predicateRef, block->cursor);
  return StatusProceed;
}

BuiltinStatus writeArity(CodeArea* block, ArityWord arity) {
  block->cursor = block->addArityRef(arity, block->cursor);
  return StatusProceed;
}

// The record is copied from the span into memory of its own, so the operand does not depend on the
// reader's list.
BuiltinStatus writeRegisterList(CodeArea* block, std::span<const GRegisterList::Entry> registers) {
  return writeWord(block, toWord(GRegisterList::make(registers)));
}

// Inputs and outputs go into a single record, so the instruction needs just one word for both.
BuiltinStatus writeLocation(CodeArea* block, const RegisterLocation& location) {
  return writeWord(block, toWord(ArgLocations::make(location.inputs, location.outputs)));
}

// The other operands.

BuiltinStatus BIstoreLabel(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(distance, labelArgument(args, 1, block));
  QX_TRY(requireRoom(args, block));
  // A backward target gives a negative distance. It survives as an unsigned word, because
  // labelOperand casts it back to int32_t.
  return writeWord(block, distance);
}

BuiltinStatus BIstoreCache(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  // A method cache takes more than one word, a class and a method, so the default room of one
  // would not do.
  QX_TRY(requireRoom(args, block, operandWords(OperandKind::MethodCache)));
  block->cursor = block->addRefCell(block->cursor);
  return StatusProceed;
}

BuiltinStatus BIstorePredId(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(name, args.atom(1));
  QX_EXPECT(arity, recordArityArgument(args, 2));
  QX_EXPECT(place, coordinatesArgument(args, 3));
  QX_EXPECT(flags, args.list(4));
  QX_EXPECT(maxX, args.intValue(5));
  QX_TRY(requireRoom(args, block));
  // The entry has no code yet at this point; it describes the procedure that a definition will
  // create. The highest X register is given by the compiler here, unlike for a toplevel block,
  // where it is unknown.
  ProcedureEntry* entry = ProcedureEntry::make(name, arity, place.file, place.line, place.column, maxX);
  // Only this one flag is looked for; other members of the list have no effect.
  entry->sited = qx_listMember(qx_atomFromString("sited"), flags);
  return writeWord(block, toWord(entry));
}

BuiltinStatus BIstoreGenCallInfo(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(gIndex, args.intValue(1));
  QX_EXPECT(isMethod, args.boolean(2));
  QX_EXPECT(name, args.literal(3));
  QX_EXPECT(isTail, args.boolean(4));
  QX_EXPECT(arity, recordArityArgument(args, 5));
  QX_TRY(requireRoom(args, block));
  // The name comes between the two flags among the arguments, but GenCallInfo::make takes both
  // flags first. The flags have the same type, so swapping them would go unnoticed by the
  // compiler.
  return writeWord(block, toWord(GenCallInfo::make(gIndex, isMethod, isTail, name, arity)));
}

BuiltinStatus BIstoreApplMethInfo(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(name, args.literal(1));
  QX_EXPECT(arity, recordArityArgument(args, 2));
  QX_TRY(requireRoom(args, block));
  // The block is passed along because the cache inside the record is entered in its references.
  return writeWord(block, toWord(MethodInfo::make(block, name, arity)));
}

// Match tables. Their targets count from the instruction being assembled, so the compiler fills a table
// before it goes on to the next instruction.

BuiltinStatus BInewHashTable(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(size, args.intValue(1));
  QX_EXPECT(elseTarget, labelArgument(args, 2, block));
  // Only sizes above the limit are refused. Negative ones pass and count as 0, which
  // MatchTable::make raises to 2.
  if (size > MaxTableSize) return raiseAssemblerError("illegalCodeBlockSize", args[1]);
  QX_TRY(requireRoom(args, block));
  // Without the max, -1 would turn into 4294967295 as an unsigned size and be clamped to the
  // largest table instead of the smallest.
  MatchTable* table = MatchTable::make(std::max(size, 0), elseTarget);
  // The block gets the address of a table that is still empty, and the compiler gets a handle to
  // the same table. Entries added through the handle therefore reach the instruction without
  // touching the block again.
  writeWord(block, toWord(table));
  return args.result(3, foreignPointerTo(table));
}

BuiltinStatus BIstoreHTScalar(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(table, matchTableArgument(args, 1));
  QX_EXPECT(key, args.value(2));
  // The block serves only to compute the distance; nothing is written to it, so no room is needed.
  QX_EXPECT(target, labelArgument(args, 3, block));
  if (qx_isLiteral(key)) {
    // Literals and numbers are kept as separate sorts, because lookups search them separately. For
    // a key that is neither, addNumber answers false and leaves the table unchanged.
    table->addLiteral(key, target);
  } else if (!table->addNumber(key, target)) {
    return raiseTypeError(2, "NumberOrLiteral");
  }
  return StatusProceed;
}

BuiltinStatus BIstoreHTRecord(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(block, codeBlockArgument(args, 0));
  QX_EXPECT(table, matchTableArgument(args, 1));
  QX_EXPECT(label, args.literal(2));
  QX_EXPECT(arity, recordArityArgument(args, 3));
  if (arity.width() == 0) return raiseTypeError(3, "NonemptyRecordArity");
  QX_EXPECT(target, labelArgument(args, 4, block));
  // List pairs get no entry, since lookupPlain tests for a pair first and goes straight to
  // pairTarget. A second clause for pairs replaces the first, whereas among equal record entries
  // the first one wins.
  if (label == atoms::cons && arity == ArityWord::tuple(2)) {
    table->listTarget = target;
  } else {
    table->addRecord(label, arity, target);
  }
  return StatusProceed;
}

// Predicate references: call caches that the compiler shares between a definition and the calls of it.

template <bool Copyable>
BuiltinStatus BInewPredicateRef(TermWord* x, const int* locations) {
  // The cache starts without a procedure and is filled by bind. Being in the list of all caches,
  // it can be found even before code refers to it.
  return Args{x, locations}.result(0, foreignPointerTo(CallCache::make(Copyable)));
}

BuiltinStatus BIisCopyablePredicateRef(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(predicateRef, predicateRefArgument(args, 0));
  return args.boolResult(1, predicateRef->copyable);
}

// Values.

BuiltinStatus BIchunkArity(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(term, args.valueThat(0, qx_isChunk, "Chunk"));
  // The kinds are tried in turn. A plain chunk answers the features of the record that it wraps,
  // objects and classes have their own lists, and a chunk of another kind answers the empty list.
  if (const auto* chunk = qx_as<ChunkConst>(term)) {
    return args.result(1, RecordView(qx_deref(chunk->record)).arity().featureList());
  }
  if (const auto* object = qx_as<ObjectRecord>(term)) return args.result(1, qx_objectFeatureList(object));
  if (const auto* cls = qx_as<ClassRecord>(term)) return args.result(1, qx_classFeatureList(cls));
  return args.result(1, atoms::nil);
}

BuiltinStatus BIfeatureLess(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(first, args.feature(0));
  QX_EXPECT(second, args.feature(1));
  return args.boolResult(2, featureLess(first, second));
}

BuiltinStatus BIconcatenateAtomAndInt(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(atom, args.atom(0));
  QX_EXPECT(number, args.intValue(1));
  // The atom x and the number 12 give x12; with -1 the result is x-1.
  return args.result(2, qx_atomFromString(qx_literalPrintName(atom) + std::to_string(number)));
}

// MakeName is the only difference between the instances, which take the print name from an atom in
// the same way.
template <TermWord (*MakeName)(const char*)>
BuiltinStatus BInewName(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(printName, args.atom(0));
  return args.result(1, MakeName(qx_literalPrintName(printName)));
}

// Whether code may name it directly.
bool isUnsitedBuiltin(TermWord term) {
  // A sited builtin therefore answers false, as does a term that is no builtin.
  const auto* builtin = qx_as<BuiltinConst>(term);
  return builtin && !builtin->sited;
}

template <LiteralFlag Flag>
bool isLiteralWith(TermWord term) {
  // The literal test must come first, as only a literal has flags to look at.
  return qx_isLiteral(term) && qx_literal(term)->has(Flag);
}

// It neither waits nor asks another site.
BuiltinStatus BIisLocalDet(TermWord* x, const int* locations) {
  const Args args{x, locations};
  // The raw argument is dereferenced here, because args.value would wait for an unbound variable.
  // The status is asked only of a word that is not a value already.
  const TermWord word = qx_deref(args[0]);
  return args.boolResult(1, qx_isValue(word) || qx_varStatus(word) == VarStatus::Determined);
}

}  // namespace

// Each entry gives a name, the number of inputs, the number of outputs and the function. Outputs
// are numbered on from the inputs: allocateCodeBlock has 2 and 2, so it reads arguments 0 and 1
// and answers in 2 and 3. Changing a count means changing the indices in the function too.
const BuiltinDescriptor* mod_int_CompilerSupport() {
  static constexpr BuiltinDescriptor Builtins[] = {
      {"getOpcode", 1, 1, BIgetOpcode},
      {"getInstructionSize", 1, 1, BIgetInstructionSize},
      {"allocateCodeBlock", 2, 2, BIallocateCodeBlock},
      {"addDebugInfo", 3, 0, BIaddDebugInfo},
      {"storeOpcode", 2, 0, BIstoreOpcode},
      {"storeNumber", 2, 0, BIstore<readNumber, writeTerm>},
      {"storeLiteral", 2, 0, BIstore<readLiteral, writeTerm>},
      {"storeFeature", 2, 0, BIstore<readFeature, writeTerm>},
      {"storeConstant", 2, 0, BIstore<readAnyTerm, writeTerm>},
      {"storeBuiltinname", 2, 0, BIstore<readBuiltin, writeWord>},
      {"storeRegisterIndex", 2, 0, BIstore<readRegister, writeWord>},
      {"storeInt", 2, 0, BIstore<readInt, writeWord>},
      {"storeLabel", 2, 0, BIstoreLabel},
      {"storePredicateRef", 2, 0, BIstore<readPredicateRefOrUnit, writePredicateRef>},
      {"storePredId", 6, 0, BIstorePredId},
      {"newHashTable", 3, 1, BInewHashTable},
      {"storeHTScalar", 4, 0, BIstoreHTScalar},
      {"storeHTRecord", 5, 0, BIstoreHTRecord},
      {"storeRecordArity", 2, 0, BIstore<recordArityArgument, writeArity>},
      {"storeGenCallInfo", 6, 0, BIstoreGenCallInfo},
      {"storeApplMethInfo", 3, 0, BIstoreApplMethInfo},
      {"storeGRegRef", 2, 0, BIstore<registerListArgument, writeRegisterList>},
      {"storeLocation", 2, 0, BIstore<locationArgument, writeLocation>},
      {"storeCache", 2, 0, BIstoreCache},
      {"chunkArity", 1, 1, BIchunkArity},
      {"featureLess", 2, 1, BIfeatureLess},
      {"concatenateAtomAndInt", 2, 1, BIconcatenateAtomAndInt},
      {"isBuiltin", 1, 1, BItypeTest<isUnsitedBuiltin>},
      {"nameVariable", 2, 0, BInameVariable},
      {"newNamedName", 1, 1, BInewName<qx_makeNamedName>},
      {"newCopyableName", 1, 1, BInewName<qx_makeCopyableName>},
      {"isCopyableName", 1, 1, BItypeTest<isLiteralWith<LiteralFlag::Copyable>>},
      {"isUniqueName", 1, 1, BItypeTest<isLiteralWith<LiteralFlag::Unique>>},
      {"newPredicateRef", 0, 1, BInewPredicateRef<false>},
      {"newCopyablePredicateRef", 0, 1, BInewPredicateRef<true>},
      {"isCopyablePredicateRef", 1, 1, BIisCopyablePredicateRef},
      {"isLocalDet", 1, 1, BIisLocalDet},
      {},
  };
  // The array is static, so the pointer stays valid after the return. It carries no length, so the
  // empty last entry has to mark the end.
  return Builtins;
}
