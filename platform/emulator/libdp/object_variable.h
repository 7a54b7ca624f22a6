// Objects travel lazily. A reference brings only the global names of the object and its class, and a
// placeholder variable stands for the object until something waits for it. Then its home sends a description,
// from which this site makes a local object of its own. All those copies share the state cell and the lock.
#pragma once

#include "libdp/dist_variable.h"
#include "terms/global_name.h"

// What a global name in a message turned out to be.
struct NameOrValue {
  GName name;
  TermWord value = 0;  // 0 when this site does not have it.
};

class DistOprxyVariable final : public DistVariable {
 public:
  static constexpr int TypeId = 2;

  DistOprxyVariable(BorrowEntry& entry, GName* name, const NameOrValue& objectClass)
      : DistVariable(entry, false), name_(name), class_(objectClass) {}

  int typeId() const override { return TypeId; }
  ExtVar* copyForGc() override { return new DistOprxyVariable(*this); }
  void gcRecurse() override;
  BuiltinStatus unify(TermWord* cell, TermWord* otherCell, bool tentative) override;
  BuiltinStatus bind(TermWord* cell, TermWord value, bool tentative) override;
  bool valid(TermWord /*value*/) override { return false; }
  TermWord statusTerm() override;
  VarStatus status() override { return VarStatus::Determined; }
  void print(qxostream& stream, int /*depth*/) override { stream << "<dist:oprxy>"; }

  const GName* name() const { return name_; }
  const GName* className() const;

  // False for a description that was not asked for, or is no object's.
  bool receive(const ObjectDescription& description);

 private:
  TermWord waitOperation() const override { return atoms::objectFetch; }
  void need(TermWord* cell) override;

  GName* name_;
  NameOrValue class_;
  bool isRequested_ = false;
};

void makeObjectProxyVariable(BorrowEntry& entry, const GName& name, const NameOrValue& objectClass);

bool isObjectOrPlaceholder(TermWord term);

bool onGetObject(OwnerEntry& entry, const Message& message);
bool onSendObject(BorrowEntry& entry, const Message& message);
