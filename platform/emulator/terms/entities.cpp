/*
 * Classifies terms by the tag of the word and, for a constant, by the kind in its header. The type
 * atoms come from the variables that initAtomCache fills, so qx_termType gives useful answers only
 * after that has run. The heap checks at the end look at addresses alone and do not follow what
 * the terms contain.
 */
#include "terms/entities.h"

#include <algorithm>

#include "terms/extension.h"
#include "terms/object.h"
#include "terms/procedure.h"

namespace {

TermWord constType(ConstKind kind) {
  switch (kind) {
    case ConstKind::BigInt: return atoms::int_;
    case ConstKind::ForeignPointer: return atoms::foreignPointer;
    case ConstKind::Procedure:
    case ConstKind::Builtin: return atoms::procedure;
    case ConstKind::Cell: return atoms::cell;
    case ConstKind::Space: return atoms::space;
    case ConstKind::Resource: return atoms::resource;
    case ConstKind::Object: return atoms::object;
    case ConstKind::Port: return atoms::port;
    case ConstKind::Chunk: return atoms::chunk;
    case ConstKind::Array: return atoms::array;
    case ConstKind::Dictionary: return atoms::dictionary;
    case ConstKind::Lock: return atoms::lock;
    case ConstKind::Class: return atoms::class_;
  }
  // Reached only when the header holds no known kind. Without a default case, a compiler can warn
  // about a kind that is added to the enumeration but not here.
  return 0;
}

}  // namespace

// A constant answers from the order of ConstKind, where Object and all kinds after it are chunks;
// an extension is asked through its own isChunk.
bool qx_isChunk(TermWord word) {
  return qx_isConst(word) ? qx_constObject(word)->isChunk()
                          : qx_isExtension(word) && qx_extensionIsChunk(word);
}

const char* qx_constPrintName(const ConstObject* constant) {
  switch (constant->kind()) {
    case ConstKind::Builtin: return qx_literalPrintName(static_cast<const BuiltinConst*>(constant)->name);
    case ConstKind::Procedure:
      // A procedure takes its name from its entry, while a builtin holds its own.
      return qx_literalPrintName(static_cast<const ProcedureConst*>(constant)->entry->name);
    case ConstKind::Object: return qx_classPrintName(static_cast<const ObjectRecord*>(constant)->objectClass);
    case ConstKind::Class: return qx_classPrintName(static_cast<const ClassRecord*>(constant));
    default: return "UnknownConst";
  }
}

TermWord qx_termType(TermWord word) {
  switch (qx_tagOf(word)) {
    case TagFreeVar:
    case TagVarObject: return atoms::variable;
    case TagPair:
    case TagRecord: return qx_isTuple(word) ? atoms::tuple : atoms::record;
    case TagSmallInt: return atoms::int_;
    case TagFloat: return atoms::float_;
    case TagFSetValue: return atoms::fset;
    case TagLiteral: return qx_isName(word) ? atoms::name : atoms::atom;
    case TagExtension: return qx_extension(word)->typeAtom();
    case TagConst: return constType(qx_constObject(word)->kind());
    // A reference ends up here too, so a word that has not been dereferenced gets 0 instead of a
    // type.
    default: return 0;
  }
}

bool qx_isHeapTerm(TermWord word) {
  switch (const Tag tag = qx_tagOf(word)) {
    // A zero word passes without being looked up. For others only the cell's address is checked,
    // not the word in the cell.
    case TagRef: return word == 0 || qx_inHeapChunks(qx_refCell(word));
    case TagFreeVar:
    case TagPair:
    case TagRecord: return qx_inHeapChunks(qx_untag<void>(word, tag));
    // Builtins are accepted wherever they lie.
    case TagConst: return qx_inHeapChunks(qx_constObject(word)) || qx_isConst(word, ConstKind::Builtin);
    // Other tags, such as small integers, literals and extensions, are not checked, so true says
    // nothing about where they point.
    default: return true;
  }
}

bool qx_areHeapTerms(std::span<const TermWord> words) { return std::ranges::all_of(words, qx_isHeapTerm); }
