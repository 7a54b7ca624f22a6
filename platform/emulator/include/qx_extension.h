// The base classes of values that are implemented in C++. Modules include qx.h, not this file.
//
// An extension lives on the collected heap and is never destroyed, so it owns no memory off that heap.
// The defaults are inline because native modules do not link to the emulator.
#pragma once

class QX_Extension {
 public:
  QX_Extension() = default;
  QX_Extension(const QX_Extension& /*original*/) {}
  QX_Extension& operator=(const QX_Extension&) = delete;
  virtual ~QX_Extension() { QX_error("invoking destructor ~QX_Extension()"); }

  static void* operator new(size_t size) { return _QX_new_QX_Extension(size); }
  static void operator delete(void* /*object*/, size_t /*size*/) {
    QX_error("invoking QX_Extension::operator delete(void*,size_t)");
  }

  // Tells the classes apart; a class of a native module takes its id from QX_getUniqueId.
  virtual int kindId() const = 0;

  // The collector and the space cloner make a shallow copy first. Later they call gcRecurse on the copy,
  // which passes every term field to QX_collect.
  virtual QX_Extension* copyForGc() = 0;
  virtual void gcRecurse() {}

  // These two answer virtual strings.
  virtual TermWord printTerm(int /*depth*/) { return typeAtom(); }
  virtual TermWord printLongTerm(int depth) { return QX_pair2(printTerm(depth), QX_atom("\n")); }

  virtual TermWord typeAtom() const { return QX_atom("extension"); }
  virtual TermWord inspect() { return typeAtom(); }
  virtual bool isChunk() const { return true; }

  // The field at a feature, or 0.
  virtual TermWord getFeature(TermWord /*feature*/) { return 0; }

  // Asked only about another extension object, which may be of any kind.
  virtual bool equals(TermWord /*other*/) { return false; }

  // Writes the value and answers true, or answers false when values of this class cannot travel.
  virtual bool marshal(MarshalStream* /*stream*/) { return false; }

  virtual Board* homeBoard() const { return nullptr; }
  virtual void setHomeBoard(Board* /*board*/) {}

  // The collector's forwarding mark, which must not overwrite the vtable pointer. It is 0 in a live object.
  uint32_t forward = 0;
};

// A value that belongs to the space in which it was made, and is copied with that space.
class SituatedExtension : public QX_Extension {
 public:
  SituatedExtension() { SituatedExtension::setHomeBoard(_QX_currentBoard()); }

  TermWord typeAtom() const override { return QX_atom("situatedExtension"); }
  Board* homeBoard() const override { return reinterpret_cast<Board*>(uintptr_t{board_}); }
  void setHomeBoard(Board* board) override {
    board_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(board));
  }
  bool isLocal() const { return _QX_isLocal_QX_Extension(homeBoard()) != 0; }

 private:
  uint32_t board_ = 0;
};
