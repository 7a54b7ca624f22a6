// Terms as Tcl text. A term that can be written is a *tickle*: a number, a text, a widget, or a record whose
// label says how its fields are joined.
//
//   o(a b bg:red)  a b -bg red      l(x y)  [x y]        b([x y])     x y
//   label(a 1)     label a 1        q(x y)  {x y}        c(255 0 16)  #ff0010
//   d(any(a n:1))  a -n 1           s(x y)  "x y"        v(Text)      Text, unquoted
//                                   p(x y z)  {x.y z}
//
// Atoms and strings are quoted, so that any bytes make one word. Labels and option names are not.
//
// Every writer answers StatusProceed, or suspends or raises and leaves the text unfinished. None recurses on
// the C stack, and a cyclic term is a type error.
#pragma once

#include <string>
#include <vector>

#include "builtins/args.h"

// How the writer knows a widget: an object with its Tcl name under `nameFeature`.
struct WidgetMarks {
  TermWord nameFeature;
  TermWord closedMark;  // Takes the name's place once the widget is closed.
};

BuiltinStatus raiseNoTickle();

class TkWriter {
 public:
  TkWriter(std::string& text, WidgetMarks marks) : text_(text), marks_(marks) {}

  void writeText(std::string_view text) { text_ += text; }

  BuiltinStatus writeTerm(TermWord term);
  BuiltinStatus writeVs(TermWord virtualString) { return writeVirtualString(virtualString, Quoting::Off); }
  BuiltinStatus writeList(TermWord list, char separator);

  // The fields of a record from `first` on, without its label.
  BuiltinStatus writeMessage(RecordView message, uint32_t first);

  // The fields of a record except those whose features are in `filter`, a list in feature order.
  BuiltinStatus writeFiltered(TermWord record, TermWord filter);

  // The fields after the first, each behind a blank, except the last positional one, which it gives instead.
  Expected<TermWord> writeReturnRest(RecordView message);

 private:
  enum class Quoting { Off, On };

  // A record or a list whose items are being written.
  struct Sequence {
    TermWord whole;
    TermWord restOfList;  // 0 for a record.
    uint32_t first;
    uint32_t next;
    uint32_t end;
    char separator = ' ';
    const char* closer = "";
    bool dotAfterFirst = false;
  };

  // Each `begin` writes what it can at once, and leaves the rest as a sequence for `finish`.
  BuiltinStatus beginTerm(TermWord term);
  BuiltinStatus beginRecord(RecordView record);
  BuiltinStatus beginFields(RecordView record, uint32_t first, const char* opener = "",
                            const char* closer = "");
  BuiltinStatus beginField(RecordView record, uint32_t index);
  BuiltinStatus beginList(TermWord list, char separator);
  BuiltinStatus beginSequence(const Sequence& sequence);
  BuiltinStatus step();
  BuiltinStatus finish();

  BuiltinStatus writeField(RecordView record, uint32_t index);
  BuiltinStatus writeWord(TermWord virtualString);
  BuiltinStatus writeVirtualString(TermWord virtualString, Quoting quoting);
  BuiltinStatus writeWidget(ObjectRecord* widget);
  BuiltinStatus writeColour(RecordView colour);
  void writeNumber(TermWord number);
  void writeQuoted(std::string_view bytes);

  std::string& text_;
  WidgetMarks marks_;
  std::vector<Sequence> open_;  // Outermost first.
};
