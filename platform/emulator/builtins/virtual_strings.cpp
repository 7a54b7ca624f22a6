// The module VirtualString. A builtin that has to wait first replaces its input by what it has not seen yet,
// so a text that arrives piece by piece is walked once in all.
#include "builtins/args.h"
#include "builtins/packed_strings.h"
#include "terms/virtual_string.h"

namespace {

constexpr const char* VirtualStringType = "Virtual String";

// How far a walk has come.
struct Progress {
  ListShape::Verdict verdict = ListShape::Proper;
  long length = 0;
  TermWord unbound = 0;  // The variable that stopped it.
  TermWord rest = 0;     // The virtual string that is not counted yet.
};

// The first part, and then all that the walk has not yielded.
TermWord withFollowingParts(TermWord first, const VirtualStringParts& parts) {
  const RecordView following(parts.rest());
  if (following.width() == 0) return first;
  std::vector<TermWord> fields = {first};
  fields.insert(fields.end(), following.fields().begin(), following.fields().end());
  return qx_makeTuple(atoms::hash, fields);
}

// Counts the codes before the place where the walk of a string is to go on, and answers that place. An
// unbound tail is resumed at the pair before it, since there only a list will do.
TermWord skipKnownCodes(TermWord string, int known, long& length) {
  for (; known > 0 && qx_isPair(qx_deref(qx_tail(string))); --known, ++length)
    string = qx_deref(qx_tail(string));
  return string;
}

Progress walk(TermWord virtualString, bool (*isCode)(TermWord), long length) {
  VirtualStringParts parts(virtualString);
  std::string text;
  while (const TermWord part = parts.next()) {
    if (qx_appendSimpleText(text, part)) {
      length += std::ssize(text);
      text.clear();
      continue;
    }
    const ListShape shape = qx_checkList(part, isCode);
    if (shape.verdict == ListShape::Invalid) return {ListShape::Invalid};
    if (shape.verdict == ListShape::Unbound) {
      const TermWord rest = withFollowingParts(skipKnownCodes(part, shape.length, length), parts);
      return {ListShape::Unbound, length, shape.unbound, rest};
    }
    length += shape.length;
  }
  return {parts.isCyclic() ? ListShape::Invalid : ListShape::Proper, length};
}

Progress checkVirtualString(TermWord term) { return walk(term, qx_isNonZeroCharCode, 0); }

// The second argument plus the length of the first. Waiting overwrites both, unless they are needed as they
// are.
Expected<long> virtualStringLength(const Args& args, bool keepsInputs) {
  QX_EXPECT(counted, args.smallInt(1, "Int"));
  const Progress progress = walk(args[0], qx_isCharCode, counted);
  if (progress.verdict == ListShape::Proper) return progress.length;
  if (progress.verdict == ListShape::Invalid) return raiseTypeError(0, VirtualStringType);
  if (!keepsInputs && qx_fitsSmallInt(progress.length)) {
    args.slot(0) = progress.rest;
    args.slot(1) = qx_intFromLong(progress.length);
  }
  return qx_suspendOn(progress.unbound);
}

BuiltinStatus BIvirtualStringIs(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const Progress progress = checkVirtualString(args[0]);
  if (progress.verdict != ListShape::Unbound)
    return args.boolResult(1, progress.verdict == ListShape::Proper);
  args.slot(0) = progress.rest;
  return qx_suspendOn(progress.unbound);
}

BuiltinStatus BIvirtualStringLength(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(length, virtualStringLength(args, false));
  return args.intResult(2, length);
}

// The third argument is the whole text again, which waiting leaves alone.
BuiltinStatus BItoByteString(TermWord* x, const int* locations) {
  const Args args{x, locations};
  const bool sharesRegister = &args.slot(2) == &args.slot(0) || &args.slot(2) == &args.slot(1);
  QX_EXPECT(length, virtualStringLength(args, sharesRegister));
  std::string text;
  QX_TRY(requireShape(qx_readVirtualString(args[2], &text, ZeroCodes::Accept), 2, VirtualStringType));
  if (length < 0 || length > std::ssize(text)) return raiseTypeError(0, VirtualStringType);
  return args.result(3, makeByteString(std::string_view(text).substr(0, length)));
}

}  // namespace

const BuiltinDescriptor* mod_int_VirtualString() {
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BIvirtualStringIs},
      {"length", 2, 1, BIvirtualStringLength},
      {"toByteString", 3, 1, BItoByteString},
      {},
  };
  return Table;
}
