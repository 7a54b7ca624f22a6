// The module Dictionary.
#include "builtins/args.h"

namespace {

constexpr const char* EntityName = "dict";

Expected<DictionaryConst*> dictionaryAt(const Args& args, int index) {
  return args.constant<DictionaryConst>(index, "Dictionary");
}

// A key lookup whose two arguments have already been checked. It holds only the pointer and the
// key, so creating one does not search the table yet.
struct Entry {
  // Gives 0 when the key is absent, which is how member, get and condGet recognise a miss. Each
  // call searches the table again, so callers that need the value afterwards keep it in a local.
  TermWord value() const { return dictionary->get(key); }

  DictionaryConst* dictionary;
  TermWord key;
};

// The first two arguments of a builtin with so many inputs.
Expected<Entry> entryOf(const Args& args, int inputs) {
  // This comes before both type checks, so a wrong dictionary raises no error while the key is
  // still unbound. The number of inputs is passed in because condGet and put have a third one.
  if (qx_isRef(args[0]) || qx_isRef(args[1])) return args.suspendOnInputs(inputs);
  QX_EXPECT(dictionary, dictionaryAt(args, 0));
  QX_EXPECT(key, args.feature(1, "feature"));
  return Entry{dictionary, key};
}

BuiltinStatus BIdictionaryNew(TermWord* x, const int* locations) {
  return Args{x, locations}.result(0, heapNew<DictionaryConst>(machine.currentBoard)->term());
}

BuiltinStatus BIdictionaryIsEmpty(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(dictionary, dictionaryAt(args, 0));
  return args.boolResult(1, dictionary->table->count() == 0);
}

[[gnu::flatten]] BuiltinStatus BIdictionaryMember(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(entry, entryOf(args, 2));
  return args.boolResult(2, entry.value() != 0);
}

[[gnu::flatten]] BuiltinStatus BIdictionaryGet(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(entry, entryOf(args, 2));
  // A missing key is an exception here, whereas condGet answers it with a default.
  if (const TermWord value = entry.value()) return args.result(2, value);
  return raiseException(atoms::system, atoms::kernel, EntityName, {args[0], args[1]});
}

[[gnu::flatten]] BuiltinStatus BIdictionaryCondGet(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(entry, entryOf(args, 3));
  const TermWord value = entry.value();
  // The default is handed back just as it stands in its slot. Nothing here looks at its value, so
  // it need not be known.
  return args.result(3, value ? value : args.slot(2));
}

[[gnu::flatten]] BuiltinStatus BIdictionaryPut(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(entry, entryOf(args, 3));
  // The check stands before the change, so a refusal leaves the table as it was.
  QX_TRY(requireLocal(entry.dictionary, EntityName));
  entry.dictionary->put(entry.key, args[2]);
  return StatusProceed;
}

BuiltinStatus BIdictionaryRemove(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(entry, entryOf(args, 2));
  QX_TRY(requireLocal(entry.dictionary, EntityName));
  entry.dictionary->remove(entry.key);
  return StatusProceed;
}

// Replaces the whole table with an empty one of the initial size instead of deleting entry by
// entry. The dictionary object stays the same, so all who hold it see it empty. The old table is
// disposed of first and must not be used after that.
BuiltinStatus BIdictionaryRemoveAll(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(dictionary, dictionaryAt(args, 0));
  QX_TRY(requireLocal(dictionary, EntityName));
  dictionary->table->dispose();
  dictionary->table = FeatureHashTable::create(DictionaryConst::InitialSlots);
  dictionary->safe = false;
  return StatusProceed;
}

// Keys, entries and items differ only in the table method that builds the list, so that method is
// the template argument.
template <TermWord (FeatureHashTable::*MakeList)()>
BuiltinStatus BIdictionaryList(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(dictionary, dictionaryAt(args, 0));
  return args.result(1, (dictionary->table.get()->*MakeList)());
}

BuiltinStatus BIdictionaryClone(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(dictionary, dictionaryAt(args, 0));
  // The clone gets its own copy of the table, so a later put into one does not show in the other.
  // It belongs to the current board, whatever board the original belongs to.
  auto* clone = heapNew<DictionaryConst>(machine.currentBoard, dictionary->table->copy());
  clone->safe = dictionary->safe;
  return args.result(1, clone->term());
}

BuiltinStatus BIdictionaryMarkSafe(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(dictionary, dictionaryAt(args, 0));
  dictionary->safe = true;
  return StatusProceed;
}

BuiltinStatus BIdictionaryToRecord(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(label, args.literal(0));
  QX_EXPECT(dictionary, dictionaryAt(args, 1));
  return args.result(2, dictionary->table->toRecord(label));
}

}  // namespace

const BuiltinDescriptor* mod_int_Dictionary() {
  // Each row gives the name, the number of inputs, the number of outputs and the function. A
  // result index equals the number of inputs: get has two, so it writes argument 2.
  static constexpr BuiltinDescriptor Table[] = {
      {"is", 1, 1, BItypeTest<isConstOf<DictionaryConst>>},
      {"new", 0, 1, BIdictionaryNew},
      {"isEmpty", 1, 1, BIdictionaryIsEmpty},
      {"member", 2, 1, BIdictionaryMember},
      {"get", 2, 1, BIdictionaryGet},
      {"condGet", 3, 1, BIdictionaryCondGet},
      {"put", 3, 0, BIdictionaryPut},
      {"remove", 2, 0, BIdictionaryRemove},
      {"removeAll", 1, 0, BIdictionaryRemoveAll},
      {"keys", 1, 1, BIdictionaryList<&FeatureHashTable::keysList>},
      {"entries", 1, 1, BIdictionaryList<&FeatureHashTable::entriesList>},
      {"items", 1, 1, BIdictionaryList<&FeatureHashTable::itemsList>},
      {"clone", 1, 1, BIdictionaryClone},
      {"markSafe", 1, 0, BIdictionaryMarkSafe},
      {"toRecord", 2, 1, BIdictionaryToRecord},
      {},
  };
  return Table;
}
