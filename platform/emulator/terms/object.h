// Objects and classes, and the lookups into a class that method calls use. The compiler describes a class as
// a record keyed by the unique names that start with "oo".
#pragma once

#include "terms/entities.h"
#include "terms/procedure.h"

enum class ClassFlag : uint32_t { Locking = 0x01, Sited = 0x02 };

struct ClassRecord : SituatedConst, Flags<ClassFlag> {
  static constexpr ConstKind Kind = ConstKind::Class;

  explicit ClassRecord(Board* home) : SituatedConst(Kind, home) {}

  // Takes the description and the parts that it names. False when it lacks one of the two dictionaries.
  bool describe(TermWord record);

  TermWord description = 0;
  TermWord unfreeFeatures = 0;  // The record of the features that all its objects share, or 0.
  Low<DictionaryConst> fastMethods = nullptr;
  Low<DictionaryConst> defaults = nullptr;
};

struct ObjectRecord : Tertiary {
  static constexpr ConstKind Kind = ConstKind::Object;

  ObjectRecord(Board* home, ClassRecord* objectClass) : Tertiary(Kind, home), objectClass(objectClass) {}

  void setState(TermWord record) { attributes = record; }
  void setState(CellConst* cell) { attributes = cell->term(); }

  // The cell that holds the attributes once the object is distributed, or null.
  CellConst* stateCell() const { return qx_as<CellConst>(attributes); }

  // A free feature, or else one of the class's; 0 when there is none.
  TermWord feature(TermWord name) const;

  Low<ClassRecord> objectClass;

  // The attribute record, or the cell that holds it. Its fields are overwritten, so they must never be the
  // cells of variables.
  TermWord attributes = 0;
  Low<LockConst> lock = nullptr;
  TermWord freeFeatures = 0;  // A record, or 0.
  Low<GName> gname = nullptr;
};

// The object gets a lock when its class is locking.
ObjectRecord* makeObject(TermWord freeFeatures, TermWord attributes, ClassRecord* objectClass, Board* home);

const char* qx_classPrintName(const ClassRecord* cls);

// A field of the description, or else a feature that the class gives a value; 0 when there is none.
TermWord qx_classFeature(const ClassRecord* cls, TermWord feature);

TermWord qx_objectFeatureList(const ObjectRecord* object);
TermWord qx_classFeatureList(const ClassRecord* cls);
uint32_t qx_objectWidth(const ObjectRecord* object);
uint32_t qx_classWidth(const ClassRecord* cls);

// The procedures through which the language makes objects and applies messages; null when the class has none.
ProcedureConst* qx_classFallbackNew(const ClassRecord* cls);
ProcedureConst* qx_classFallbackApply(const ClassRecord* cls);

// The method for a message of this label and shape, or null. When the method's head has another shape,
// `needsDefaults` is set and the arguments in `values`, if given, are completed for it.
ProcedureConst* qx_classLookupMethod(const ClassRecord* cls, TermWord label, ArityWord arity,
                                     TermWord* values, bool& needsDefaults);

// False when the message does not fit the method's defaults; `values` is then unchanged.
bool qx_classFillDefaults(const ClassRecord* cls, TermWord label, ArityWord arity, TermWord* values);
