// What the builtins of the module OS share: errors, keywords, waiting, and the results of reads and writes.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "builtins/args.h"
#include "modules/os_text.h"
#include "os/descriptors.h"

// system(os(Group Call Number Text) debug:unit)
BuiltinStatus raiseOsError(const char* call, int number, const char* text, const char* group = "os");

// The same for the last error of the operating-system layer.
BuiltinStatus raiseOsError(const char* call);

// Proceeds unless a call has answered a negative number.
inline BuiltinStatus checkCall(const char* call, int64_t result) {
  return result < 0 ? raiseOsError(call) : StatusProceed;
}

// The first argument of a builtin that works at the top level only.
inline Expected<int> toplevelDescriptor(const Args& args) {
  QX_TRY(requireToplevel());
  return args.intValue(0);
}
inline Expected<std::string> toplevelText(const Args& args) {
  QX_TRY(requireToplevel());
  return osText(args[0]);
}

// An atom that stands for a constant of the host.
template <class T>
struct Keyword {
  std::string_view name;
  T value;
};

// The type error names `type` and `argument`.
template <class T, size_t Count>
Expected<T> keywordValue(TermWord atom, const Keyword<T> (&table)[Count], int argument, const char* type) {
  for (const Keyword<T>& keyword : table) {
    if (keyword.name == qx_literalPrintName(atom)) return keyword.value;
  }
  return raiseTypeError(argument, type);
}

inline Expected<TermWord> atomList(const Args& args, int index) {
  return args.list(index, "list(Atom)", qx_isAtom);
}

// The union of the bits that a checked list of atoms names.
template <size_t Count>
Expected<unsigned> keywordBits(TermWord list, const Keyword<unsigned> (&table)[Count], int argument,
                               const char* type) {
  unsigned bits = 0;
  for (const TermWord atom : ListElements(list)) {
    QX_EXPECT(bit, keywordValue(atom, table, argument, type));
    bits |= bit;
  }
  return bits;
}

// Has the thread wait until the descriptor is ready. It proceeds if that is so already.
BuiltinStatus suspendUntilReady(int fd, IoDirection direction);

// The same, but a descriptor that cannot be asked is an error.
BuiltinStatus requireReady(int fd, IoDirection direction);

// Room for one read of at most `wanted` bytes. A program may ask for any number, so there is a cap.
class ReadBuffer {
 public:
  explicit ReadBuffer(int wanted);

  char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  TermWord toString(size_t count, TermWord tail) const { return qx_makeString({data(), count}, tail); }

 private:
  size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// The most that a read may give: an integer that is not negative.
Expected<int> readLimit(const Args& args, int index);

// For a builtin that has consumed its input and so cannot be called again: whatever would wait, fails.
BuiltinStatus unifyAtOnce(TermWord a, TermWord b);

// The count of a write, which is 0 when the descriptor had no room after all.
Expected<size_t> writtenCount(const char* call, ptrdiff_t result);

// The count when that was everything, or else suspend(Count Stopper Rest). `rest` is what is left to write.
TermWord writeResult(size_t count, const ConvertedText& converted, TermWord rest);

TermWord makeStringList(std::span<const std::string> texts);

struct NamedField {
  const char* feature;
  TermWord value;
};
TermWord makeNamedRecord(const char* label, std::initializer_list<NamedField> fields);
