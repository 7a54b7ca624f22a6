#include "modules/tk_module.h"

#include "modules/tk_connection.h"

namespace {

// Never destroyed, since it holds roots.
TkConnection* currentConnection = nullptr;

// Before Tk.init there is a connection without a descriptor, on which sending raises.
TkConnection& connection() {
  if (!currentConnection)
    currentConnection = new TkConnection(-1, names::unit, qx_makeVariable(machine.rootBoard));
  return *currentConnection;
}

// Tk.init(Fd Actions Replies)
BuiltinStatus BItkInit(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(fd, args.intValue(0));
  delete std::exchange(currentConnection, new TkConnection(fd, args[1], args[2]));
  return StatusProceed;
}

BuiltinStatus BItkGetNames(TermWord* x, const int* locations) {
  const Args args{x, locations};
  args.result(0, connection().dependantsFeature);
  args.result(1, connection().groupFeature);
  return args.result(2, connection().nameFeature);
}

// Names.

TermWord nextNumber(TkNameKind kind) { return qx_intFromLong(connection().nextNumber(kind)); }

template <char Prefix, TkNameKind Kind>
BuiltinStatus BItkGenName(TermWord* x, const int* locations) {
  constexpr char Text[] = {Prefix, 0};
  return Args{x, locations}.result(0, qx_makeHashPair(qx_atomFromString(Text), nextNumber(Kind)));
}

BuiltinStatus BItkGenWidgetName(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(parent, args.value(0));
  return args.result(1, qx_makeTuple(atoms::hash, {parent, atoms::dot, nextNumber(TkNameKind::Widget)}));
}

// Groups. A group is a list that is changed in place, and whose first pair belongs to the group itself. A
// member's entry is its pair. An entry cannot unlink itself, so it is only made void, and unlinked by the
// next change to the pair before it.

TermWord skipVoidEntries(TermWord list) {
  list = qx_follow(list);
  while (qx_isPair(list) && qx_deref(qx_head(list)) == names::groupVoid) list = qx_follow(qx_tail(list));
  return list;
}

// A field that is a variable's own cell must not be overwritten. The pairs that this module makes have none.
void removeGroupEntry(TermWord entry) {
  if (!qx_isPair(entry)) return;
  Pair& pair = *qx_pair(entry);
  if (!qx_isVarWord(pair.tail)) pair.tail = skipVoidEntries(pair.tail);
  if (!qx_isVarWord(pair.head)) pair.head = names::groupVoid;
}

BuiltinStatus BItkAddGroup(TermWord* x, const int* locations) {
  const Args args{x, locations};
  QX_EXPECT(group, args.valueThat(0, qx_isPair, "List"));
  TermWord& members = qx_pair(group)->tail;
  if (qx_isVarWord(members)) return qx_suspendOn(qx_tail(group));
  members = qx_makePair(args[1], skipVoidEntries(members));
  return args.result(2, members);
}

BuiltinStatus BItkDelGroup(TermWord* x, const int* locations) {
  removeGroupEntry(Args{x, locations}[0]);
  return StatusProceed;
}

// Closing.

// The feature's value, followed, or 0.
TermWord featureOf(const ObjectRecord* object, TermWord feature) {
  const TermWord value = object->feature(feature);
  return value ? qx_follow(value) : 0;
}

// False when the object is no widget, or is closed already.
bool markClosed(ObjectRecord* widget) {
  const TkConnection& tk = connection();
  const TermWord name = featureOf(widget, tk.nameFeature);
  if (!name || name == tk.closedMark) return false;
  const bool isOwn = widget->freeFeatures && qx_recordField(widget->freeFeatures, tk.nameFeature);
  TermWord& features = isOwn ? widget->freeFeatures : widget->objectClass->unfreeFeatures;
  // In a copy: the old field may have been a variable's cell, through which others still see the name.
  features = qx_recordAdjoinAt(qx_deref(features), tk.nameFeature, tk.closedMark);
  return true;
}

void tkCloseObject(ObjectRecord* first) {
  DictionaryConst* actions = qx_as<DictionaryConst>(qx_deref(connection().actions));
  for (std::vector<ObjectRecord*> widgets{first}; !widgets.empty();) {
    ObjectRecord* widget = widgets.back();
    widgets.pop_back();
    const TermWord list = markClosed(widget) ? featureOf(widget, connection().dependantsFeature) : 0;
    if (!list) continue;
    ListElements dependant(list);
    for (int left = qx_checkList(list).length; left > 0; --left, ++dependant) {
      if (actions && qx_isInt(*dependant)) actions->remove(*dependant);
      if (ObjectRecord* object = qx_as<ObjectRecord>(*dependant)) widgets.push_back(object);
    }
  }
}

// Tk.close(Command Widget)
BuiltinStatus BItkClose(TermWord* x, const int* locations) {
  const Args args{x, locations};
  TkConnection& tk = connection();
  ObjectRecord* widget = qx_as<ObjectRecord>(args[1]);
  if (!tk.isResuming(args)) {
    QX_TRY(tk.awaitTurn());
    QX_TRY(args.value(1).status);
    const TermWord name = widget ? featureOf(widget, tk.nameFeature) : 0;
    if (!name) return raiseNoTickle();
    if (qx_isRef(name)) return qx_suspendOn(name);
    if (name == tk.closedMark) return StatusProceed;
  }
  return tk.send(args, [&](TkWriter& writer) {
    QX_TRY(writer.writeTerm(args[0]));
    if (const TermWord entry = featureOf(widget, tk.groupFeature)) removeGroupEntry(entry);
    tkCloseObject(widget);
    return StatusProceed;
  });
}

// Commands.

// A record with a first field, and that field.
Expected<TermWord> firstFieldOf(const Args& args, int index) {
  QX_EXPECT(message, args.value(index));
  const TermWord first = qx_isProperRecord(message) ? RecordView(message).find(qx_makeSmallInt(1)) : 0;
  if (!first) return raiseNoTickle();
  return first;
}

// Each term, and a blank behind it.
BuiltinStatus writeWords(TkWriter& writer, std::initializer_list<TermWord> terms) {
  for (const TermWord term : terms) {
    QX_TRY(writer.writeTerm(term));
    writer.writeText(" ");
  }
  return StatusProceed;
}

// Tk.send(Command)
BuiltinStatus renderCommand(const Args& args, TkWriter& writer) { return writer.writeTerm(args[0]); }

// Tk.batch(Commands)
BuiltinStatus renderBatch(const Args& args, TkWriter& writer) { return writer.writeList(args[0], ';'); }

// Tk.sendTuple(Command Message)
BuiltinStatus renderTuple(const Args& args, TkWriter& writer) {
  QX_TRY(firstFieldOf(args, 1).status);
  QX_TRY(writeWords(writer, {args[0]}));
  return writer.writeMessage(RecordView(args[1]), 0);
}

// Tk.sendTagTuple(Command Tag Message)
BuiltinStatus renderTagTuple(const Args& args, TkWriter& writer) {
  QX_EXPECT(first, firstFieldOf(args, 2));
  QX_TRY(writeWords(writer, {args[0], first, args[1]}));
  return writer.writeMessage(RecordView(args[2]), 1);
}

// Tk.sendFilter(Command Subcommand Record Filter Last)
BuiltinStatus renderFiltered(const Args& args, TkWriter& writer) {
  QX_TRY(writeWords(writer, {args[0]}));
  QX_TRY(writer.writeVs(args[1]));
  writer.writeText(" ");
  QX_TRY(writer.writeFiltered(args[2], args[3]));
  writer.writeText(" ");
  return writer.writeTerm(args[4]);
}

// The program defines `qxr` in the host, to print its argument.
constexpr char QueryOpener[] = "qxr [";

// Tk.return(Command Type ?Result)
BuiltinStatus renderQuery(const Args& args, TkWriter& writer) {
  writer.writeText(QueryOpener);
  QX_TRY(writer.writeTerm(args[0]));
  writer.writeText("]");
  connection().expectReply(args[2], args[1]);
  return StatusProceed;
}

// Tk.returnMess(Command Message Tag Type)
BuiltinStatus renderMessageQuery(const Args& args, TkWriter& writer) {
  QX_EXPECT(first, firstFieldOf(args, 1));
  writer.writeText(QueryOpener);
  QX_TRY(writeWords(writer, {args[0], first, args[2]}));
  QX_EXPECT(result, writer.writeReturnRest(RecordView(args[1])));
  writer.writeText("]");
  connection().expectReply(result, args[3]);
  return StatusProceed;
}

template <BuiltinStatus (*Render)(const Args&, TkWriter&)>
BuiltinStatus BItkCommand(TermWord* x, const int* locations) {
  const Args args{x, locations};
  return connection().send(args, [&](TkWriter& writer) { return Render(args, writer); });
}

}  // namespace

const BuiltinDescriptor* mod_int_Tk() {
  static constexpr BuiltinDescriptor Table[] = {
      {"return", 3, 0, BItkCommand<renderQuery>},
      {"batch", 1, 0, BItkCommand<renderBatch>},
      {"delGroup", 1, 0, BItkDelGroup},
      {"genVarName", 0, 1, BItkGenName<'v', TkNameKind::Variable>},
      {"send", 1, 0, BItkCommand<renderCommand>},
      {"genTopName", 0, 1, BItkGenName<'.', TkNameKind::Widget>},
      {"sendFilter", 5, 0, BItkCommand<renderFiltered>},
      {"sendTagTuple", 3, 0, BItkCommand<renderTagTuple>},
      {"genFontName", 0, 1, BItkGenName<'f', TkNameKind::Font>},
      {"getNames", 0, 3, BItkGetNames},
      {"sendTuple", 2, 0, BItkCommand<renderTuple>},
      {"init", 3, 0, BItkInit},
      {"addGroup", 2, 1, BItkAddGroup},
      {"close", 2, 0, BItkClose},
      {"genTagName", 0, 1, BItkGenName<'t', TkNameKind::Tag>},
      {"returnMess", 4, 0, BItkCommand<renderMessageQuery>},
      {"genImageName", 0, 1, BItkGenName<'i', TkNameKind::Image>},
      {"genWidgetName", 1, 1, BItkGenWidgetName},
      {},
  };
  return Table;
}
