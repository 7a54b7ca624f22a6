#include <cstdlib>

#include "builtins/packed_strings.h"
#include "gmock/gmock.h"
#include "os/descriptors.h"
#include "os/lifecycle.h"
#include "terms/object.h"
#include "tests/emulator/modules/os_test.h"
#include "tests/support/host/virtual_display.h"

namespace {

using testing::StartsWith;

// The module, writing into a pipe that the test reads in the host's place.
class TkModule : public OsTest {
 protected:
  TkModule() { connect(std::to_string(pipe.writeEnd)); }

  void connect(const std::string& fd) {
    define("Replies", qx_makeVariable());
    let("Actions", "Dictionary.new");
    call("Tk.init", fd + " Actions Replies");
    run("callBI Tk.getNames x0 x1 x2; putRecord '#' 3 x3; setValue x0; setValue x1; setValue x2\n"
        "putConstant Names" +
        fd + " x0; unify x0 x3");
    const RecordView names(term("Names" + fd));
    define("Dependants", names[0]);
    define("Group", names[1]);
    define("Name", names[2]);
  }

  std::string written() {
    std::string text;
    char buffer[65536];
    for (ptrdiff_t count; (count = osRead(pipe.readEnd, buffer, sizeof buffer)) > 0;)
      text.append(buffer, count);
    return text;
  }

  // What the call writes, and then what it raises or that it waits.
  std::string send(std::string_view builtin, std::string_view inputs) {
    const std::string result = complaint(call(builtin, inputs));
    return written() + (result == "ok" ? "" : result);
  }

  // The features are pairs Feature#Value, of the object itself and of its class.
  void makeWidget(const std::string& name, const std::string& own, const std::string& shared = "nil") {
    const auto record = [&](const std::string& pairs) {
      return qx_makeRecord(atoms::object, qx_fieldsOfPairs(term(pairs)));
    };
    auto* widgetClass = heapNew<ClassRecord>(machine.rootBoard);
    widgetClass->description = atoms::class_;
    widgetClass->unfreeFeatures = record(shared);
    define(name, makeObject(record(own), atoms::state, widgetClass, machine.rootBoard)->term());
  }

  const Pipe pipe = osPipe().value();
};

TEST_F(TkModule, RendersEachKindOfTerm) {
  define("Bytes", makeByteString("b s"));
  makeWidget("Widget", "[Name#('.'#3)]");
  const std::pair<const char*, const char*> cases[] = {
      {R"(label(a 1 "x y"))", R"(label a 1 x\ y)"},
      {"o(a b bg:red)", "a b -bg red"},
      {"o(l(x y) q(x y) s(x y) p(x y z) p(x) c(255 0 16))", R"([x y] {x y} "x y" {x.y z} {x.} #ff0010)"},
      {"o(l(x a:1) q(a:1) s(a:1) p(x a:1 b:2) p(a:1))", R"([x -a 1] {-a 1} "-a 1" {x.-a 1 -b 2} {-a 1.})"},
      {"o(~1 ~100000000000000000000 ~1.5 1.0e20 2.0)", "-1 -100000000000000000000 -1.5 1e+20 2"},
      {"o(true unit false)", "1  0"},
      {"o(nil '#' '' nil#'')", R"("" "" "" "")"},
      {"[0 10 32 34 36 59 91 92 93 123 125 127 128 255]",
       "\\000\\012\\ \\\"\\$\\;\\[\\\\\\]\\{\\}\x7f\\200\\377"},
      {"o('a b'#~1#0.5#Bytes v('a b'#\"$x\"#Bytes))", R"(a\ b-10.5b\ s a b$xb s)"},
      {"o(b([a 'b c' l(d)]) b(nil) e)", R"(a b\ c [d]  e)"},
      {"o(d(any(a n:1)) d(any(a b)) d(n:1))", "a -n 1 a b d -n 1"},
      {"'a b'('c d':x nil:y)", "a b -c d x - y"},
      {"o(nil(a) nil(k:a))", R"( a "" -k a)"},
      {"pack(Widget)", "pack .3"},
  };
  for (const auto& [tickle, text] : cases)
    EXPECT_EQ(send("Tk.send", tickle), std::string(text) + "\n") << tickle;

  TermWord deep = atoms::nil;
  for (int depth = 0; depth < 300000; ++depth) deep = qx_makeHashPair(deep, atoms::nil);
  for (int depth = 0; depth < 300000; ++depth) deep = qx_makeTuple(term("o"), {deep});
  define("Deep", deep);
  EXPECT_EQ(send("Tk.send", "Deep"), "\"\"\n");
}

TEST_F(TkModule, SendsNothingOfWhatItCannotRender) {
  define("Bytes", makeByteString("b"));
  define("Named", qx_makeRecord(atoms::object, {{names::unit, atoms::nil}}));
  makeWidget("Nameless", "nil");
  bind("Loop#Ring#Knot", "f(g(Loop))#(a|Ring)#(a#Knot)");
  for (const char* tickle :
       {"[a]",        "97|a",     "Name",   "Bytes",   "Actions", "Nameless", "Named",  "true(a)",
        "'|'(a)",     "'#'(k:a)", "v(a b)", "v(f(a))", "v(k:a)",  "b(a)",     "b(a|b)", "c(1 2)",
        "c(1 2 256)", "d(1)",     "d(a b)", "Loop",    "b(Ring)", "Knot"}) {
    EXPECT_EQ(send("Tk.send", std::string("o(first ") + tickle + ")"), "Tickle 0") << tickle;
  }
  for (const char* tickle : {"_", "97|_", "a#_", "b(a|_)", "c(1 _ 3)", "d(_)", "f(k:_)"}) {
    EXPECT_EQ(send("Tk.send", std::string("o(first ") + tickle + ")"), "suspended") << tickle;
  }
  EXPECT_EQ(send("Tk.send", "f(a Later)"), "suspended");
  bind("Later", "b");
  EXPECT_EQ(written(), "f a b\n");

  define("Script", procedure(1, "callBI Tk.send x0; return"));
  EXPECT_EQ(call("Space.new", "Script"), "error(kernel(globalState io))");
}

TEST_F(TkModule, EachCommandHasItsForm) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Tk.batch", "[f(a) g]", "f a;g\n"},
      {"Tk.sendTuple", "w m(a b)", "w a b\n"},
      {"Tk.sendTuple", "w m(k:1)", "Tickle 0"},
      {"Tk.sendTagTuple", "w tag m(a b k:1)", "w a tag b -k 1\n"},
      {"Tk.sendTagTuple", "w tag m(a)", "w a tag \n"},
      {"Tk.sendFilter", "w 'a b' m(x b:1 c:2 d:3 e:4) [a c] z", "w a b x -b 1 -d 3 -e 4 z\n"},
      {"Tk.sendFilter", "w s m(a:1 b:_) [b] z", "w s -a 1  z\n"},
      {"Tk.sendFilter", "w s m nil z", "w s  z\n"},
      {"Tk.sendFilter", "w s _ nil z", "Tickle 0"},
      {"Tk.return", "f(a) t1 r1", "qxr [f a]\n"},
      {"Tk.return", "f([a]) never never", "Tickle 0"},
      {"Tk.returnMess", "w m(a b r2) tag t2", "qxr [w a tag  b]\n"},
      {"Tk.returnMess", "w m(a r3 k:1) tag t3", "qxr [w a tag  -k 1]\n"},
      {"Tk.returnMess", "w m(a k:1) tag never", "Tickle 0"},
  };
  for (const auto& [builtin, inputs, text] : cases)
    EXPECT_EQ(send(builtin, inputs), text) << builtin << " " << inputs;
  EXPECT_EQ(show("Replies"), show("(r1|t1)|(r2|t2)|(r3|t3)|_"));
}

TEST_F(TkModule, NamesCountByKindAndStartAgainWithInit) {
  std::string names;
  for (const char* kind : {"Top", "Top", "Tag", "Var", "Image", "Font", "Tag"}) {
    let("Made", std::string("Tk.gen") + kind + "Name");
    names += textOf("Made") + " ";
  }
  EXPECT_EQ(names, ".0 .1 t0 v0 i0 f0 t1 ");
  EXPECT_EQ(call("Tk.genWidgetName", "parent"), "parent#'.'#2");
  connect("4711");
  EXPECT_EQ(call("Tk.genTagName"), "t#0");
  EXPECT_EQ(call("Tk.send", "a"), osError(R"(os select 9 "Bad file descriptor")"));
}

TEST_F(TkModule, AFullPipeHoldsUpItsSenderAndThoseBehindIt) {
  const std::string big(200000, 'x');
  define("Big", qx_makeHashPair(makeByteString(big), atoms::nil));
  // The second send finds its register as the first one was given it.
  run("putConstant Big x0; callBI Tk.send x0; callBI Tk.send x0; putConstant Done x0; getLiteral yes x0");
  EXPECT_EQ(call("Tk.send", "other"), "suspended");
  collectBetweenSlices();
  std::string text;
  EXPECT_TRUE(runUntil([&] {
    text += written();
    return show("Done") == "yes" && outcome() == "ok";
  }));
  text += written();
  EXPECT_TRUE(text == big + "\n" + big + "\nother\n" || text == big + "\nother\n" + big + "\n");

  // A broken pipe ends the command in flight, and lets the next sender find that out too.
  initOs();
  call("Tk.send", "Big");
  call("Tk.send", "next");
  osClose(pipe.readEnd);
  std::string errors;
  EXPECT_TRUE(runUntil([&] { return !(errors = raised()).empty(); }));
  const std::string broken = osError(R"(os write 32 "Broken pipe")");
  EXPECT_EQ(errors, broken + "\n" + broken);
}

TEST_F(TkModule, ClosingAWidgetClosesItsDependantsAndLeavesItsGroup) {
  call("Dictionary.put", "Actions 7 a");
  call("Dictionary.put", "Actions 8 b");
  bind("Members", "[head]");
  let("First", "Tk.addGroup", "Members first");
  let("Entry", "Tk.addGroup", "Members parent");
  makeWidget("Child", "[Dependants#[7 Back]]", "[Name#child]");
  makeWidget("Parent", "[Name#ParentName Group#Entry Dependants#(junk|Child|_)]");
  bind("Back", "Parent");

  EXPECT_EQ(send("Tk.close", "destroy(Parent) Parent"), "suspended");
  bind("ParentName", "parent");
  EXPECT_EQ(written(), "destroy parent\n");
  EXPECT_EQ(send("Tk.close", "destroy(Parent) Parent"), "");
  EXPECT_THAT(send("Tk.send", "pack(Child)"), StartsWith("system(tk(alreadyClosed "));
  EXPECT_EQ(send("Tk.close", "destroy notAWidget"), "Tickle 0");
  EXPECT_EQ(call("Dictionary.keys", "Actions"), "[8]");

  define("Void", names::groupVoid);
  EXPECT_EQ(show("Members"), show("[head Void first]"));
  call("Tk.delGroup", "First");
  call("Tk.addGroup", "Members last");
  EXPECT_EQ(show("Members"), "[head last]");
  EXPECT_EQ(complaint(call("Tk.addGroup", "nil a")), "List 1");
}

TEST_F(TkModule, DrivesARealHost) {
  const VirtualDisplay display;
  initOs();
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("QXHOME", QX_HOME, 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  startPiped("'" QX_HOME "/platform/win32-i486/tkhost.exe' nil");
  connect(show("To"));
  const auto answer = [&] {
    std::string text;
    for (std::string more; !text.ends_with("<end>\n") && !(more = read("From")).empty();) text += more;
    return text.substr(0, text.rfind("<end>"));
  };

  let("TopName", "Tk.genTopName");
  let("ButtonName", "Tk.genWidgetName", "TopName");
  makeWidget("Top", "[Name#TopName]");
  makeWidget("Button", "[Name#ButtonName]");
  call("Tk.send", "v('proc qxr x {puts $x<end>}')");
  call("Tk.batch",
       "[toplevel(Top bg:c(0 64 128)) button(Button text:'Press [me] for $1' command:q(qxr pressed))]");
  call("Tk.batch", "[pack(Button padx:40 pady:30) update]");
  call("Tk.return", "o(Button cget '-text') string _");
  EXPECT_EQ(answer(), "Press [me] for $1");
  call("Tk.return", "winfo(viewable Button) int _");
  EXPECT_EQ(answer(), "1");
  call("Tk.batch",
       "[event(generate Button '<Enter>') event(generate Button '<1>') event(generate Button "
       "'<ButtonRelease-1>')]");
  EXPECT_EQ(answer(), "pressed");

  std::string everyByte;
  for (int code = 0; code < 256; ++code) everyByte += static_cast<char>(code);
  define("EveryByte", qx_makeString(everyByte + "\\"));
  call("Tk.send", "qxr(EveryByte)");
  EXPECT_EQ(answer(), everyByte + "\\");

  call("Tk.close", "destroy(Top) Top");
  call("Tk.return", "winfo(exists TopName) int _");
  EXPECT_EQ(answer(), "0");
  EXPECT_EQ(call("OS.kill", "Pid 'SIGTERM'"), "0");
}

}  // namespace
