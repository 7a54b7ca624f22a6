// Bit arrays: mutable sets of the integers of a fixed range. They belong to no space, so any space may change
// one and a clone gets a copy.

#include <bit>
#include <functional>

#include "builtins/args.h"

namespace {

class BitArray final : public QX_Extension {
 public:
  static constexpr ExtensionKind Kind = BitArrayKind;

  BitArray(int low, int high) : low(low), high(high), words_(heapNewArray<uint32_t>(wordCount())) {
    std::ranges::fill(words(), 0);
  }
  BitArray(const BitArray& original) : BitArray(original.low, original.high) {
    std::ranges::copy(original.words(), words().begin());
  }

  int kindId() const override { return Kind; }
  BitArray* copyForGc() override { return new BitArray(*this); }
  TermWord typeAtom() const override { return qx_atomFromString("bitArray"); }
  TermWord printTerm(int /*depth*/) override { return qx_atomFromString("<BitArray>"); }
  TermWord printLongTerm(int /*depth*/) override {
    return qx_makeTuple(atoms::hash, {qx_atomFromString("bit array: "), qx_intFromLong(size()),
                                      qx_atomFromString(" bits at "), qx_intFromLong(toWord(this))});
  }

  // The bits of the last word that lie above `high` are always clear.
  std::span<uint32_t> words() const { return {words_.get(), wordCount()}; }

  bool test(long index) const { return (wordOf(index) & maskOf(index)) != 0; }
  void assign(long index, bool on) { on ? wordOf(index) |= maskOf(index) : wordOf(index) &= ~maskOf(index); }

  // The indices whose bit has this value, ascending.
  TermWord indices(bool value) const {
    ListBuilder list;
    long first = low;
    for (const uint32_t word : words()) {
      for (uint32_t bits = value ? word : ~word; bits != 0; bits &= bits - 1) {
        const long index = first + std::countr_zero(bits);
        if (index <= high) list.add(qx_intFromLong(index));
      }
      first += WordBits;
    }
    return list.finish();
  }

  const int low;
  const int high;

 private:
  static constexpr int WordBits = 32;

  long size() const { return long{high} - low + 1; }
  size_t wordCount() const { return (size() + WordBits - 1) / WordBits; }
  uint32_t& wordOf(long index) const { return words_[(index - low) / WordBits]; }
  uint32_t maskOf(long index) const { return uint32_t{1} << (index - low) % WordBits; }

  Low<uint32_t> words_;
};

Expected<BitArray*> bitArray(const Args& args, int index) {
  return args.extension<BitArray>(index, "BitArray");
}

Expected<long> indexInto(const BitArray* array, const Args& args) {
  QX_EXPECT(index, args.longValue(1));
  if (index < array->low || index > array->high) return raiseKernelError("BitArray.index", args[0], args[1]);
  return index;
}

// The second argument of an operation on two arrays.
Expected<BitArray*> partnerOf(const BitArray* first, const Args& args) {
  QX_EXPECT(second, bitArray(args, 1));
  if (first->low != second->low || first->high != second->high) {
    return raiseKernelError("BitArray.binop", args[0], args[1]);
  }
  return second;
}

BuiltinStatus BIbitArrayNew(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(low, args.longValue(0));
  QX_EXPECT(high, args.longValue(1));
  if (high < low || low < INT32_MIN || high > INT32_MAX)
    return raiseKernelError("BitArray.new", args[0], args[1]);
  return args.result(2, qx_makeExtension(new BitArray(static_cast<int>(low), static_cast<int>(high))));
}

template <bool On>
BuiltinStatus BIbitArrayAssign(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(array, bitArray(args, 0));
  QX_EXPECT(index, indexInto(array, args));
  array->assign(index, On);
  return StatusProceed;
}

BuiltinStatus BIbitArrayTest(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(array, bitArray(args, 0));
  QX_EXPECT(index, indexInto(array, args));
  return args.boolResult(2, array->test(index));
}

struct AndNot {
  uint32_t operator()(uint32_t a, uint32_t b) const { return a & ~b; }
};

template <class Operation>
BuiltinStatus BIbitArrayCombine(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(first, bitArray(args, 0));
  QX_EXPECT(second, partnerOf(first, args));
  std::ranges::transform(first->words(), second->words(), first->words().begin(), Operation());
  return StatusProceed;
}

BuiltinStatus BIbitArrayDisjoint(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(first, bitArray(args, 0));
  QX_EXPECT(second, partnerOf(first, args));
  const auto shareNoBit = [](uint32_t a, uint32_t b) { return (a & b) == 0; };
  return args.boolResult(2, std::ranges::equal(first->words(), second->words(), shareNoBit));
}

TermWord lowOf(BitArray& array) { return qx_intFromLong(array.low); }
TermWord highOf(BitArray& array) { return qx_intFromLong(array.high); }
TermWord cloneOf(BitArray& array) { return qx_makeExtension(array.copyForGc()); }
TermWord membersOf(BitArray& array) { return array.indices(true); }
TermWord nonMembersOf(BitArray& array) { return array.indices(false); }

TermWord cardinalityOf(BitArray& array) {
  long count = 0;
  for (const uint32_t word : array.words()) count += std::popcount(word);
  return qx_intFromLong(count);
}

template <TermWord (*Query)(BitArray&)>
BuiltinStatus BIbitArrayQuery(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(array, bitArray(args, 0));
  return args.result(1, Query(*array));
}

}  // namespace

const BuiltinDescriptor* mod_int_BitArray() {
  static const BuiltinDescriptor table[] = {
      {"new", 2, 1, BIbitArrayNew},
      {"is", 1, 1, BItypeTest<isExtensionOf<BitArray>>},
      {"set", 2, 0, BIbitArrayAssign<true>},
      {"clear", 2, 0, BIbitArrayAssign<false>},
      {"test", 2, 1, BIbitArrayTest},
      {"low", 1, 1, BIbitArrayQuery<lowOf>},
      {"high", 1, 1, BIbitArrayQuery<highOf>},
      {"clone", 1, 1, BIbitArrayQuery<cloneOf>},
      {"disj", 2, 0, BIbitArrayCombine<std::bit_or<>>},
      {"conj", 2, 0, BIbitArrayCombine<std::bit_and<>>},
      {"nimpl", 2, 0, BIbitArrayCombine<AndNot>},
      {"disjoint", 2, 1, BIbitArrayDisjoint},
      {"card", 1, 1, BIbitArrayQuery<cardinalityOf>},
      {"toList", 1, 1, BIbitArrayQuery<membersOf>},
      {"complementToList", 1, 1, BIbitArrayQuery<nonMembersOf>},
      {},
  };
  return table;
}
