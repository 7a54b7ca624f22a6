/*
 * Writes the source of the generated scanner by alternating the fixed parts of the skeleton with
 * pieces that depend on the options and on what the rules use. ScannerText only forwards its four
 * stages to a ScannerWriter, which gathers text in a CodeWriter and hands it to the sink at the
 * end of each stage. The stages share the position in the skeleton: writeHead() takes the first
 * part and writeRest() goes on from there, so they must run in that order, with the prologue and
 * the transitions between them.
 */
#include "qxflex/write_scanner.h"

#include <utility>

#include "qxflex/diagnostics.h"

#include "qxflex/text.h"
#include "qxflex/write_tables.h"

namespace qxflex {
namespace {

// What follows "yy" in the names that take the prefix.
constexpr const char* CxxNames[] = {
    "VeskLexer",          "_lexer_create",       "_lexer_delete",      "_lexer_getNextMatch",
    "_lexer_getString",   "_lexer_getAtom",      "_lexer_getLength",   "_lexer_switchToBuffer",
    "_lexer_setMode",     "_lexer_currentMode",  "_lexer_input",       "_lexer_unput",
    "_lexer_appendMatch", "_lexer_shortenMatch", "_lexer_rejectMatch",
};
constexpr const char* CNames[] = {
    "_create_buffer",
    "_delete_buffer",
    "_scan_buffer",
    "_scan_string",
    "_scan_bytes",
    "_vesk_debug",
    "_init_buffer",
    "_flush_buffer",
    "_load_buffer_state",
    "_switch_to_buffer",
    "in",
    "leng",
    "lex",
    "out",
    "restart",
    "text",
};

constexpr const char* NullStreams = "FILE *yyin = (FILE *) 0, *yyout = (FILE *) 0;\n";

// C wants constants as initial values of globals, which stdin and stdout need not be, whereas C++
// can set them at start-up. GNU C does so in a constructor function that runs before main; with
// other C compilers the streams start out null.
constexpr const char* StandardStreams = R"(#if defined(__cplusplus) && !defined(VMS)
FILE *yyin = stdin, *yyout = stdout;
#else
/* Here the standard streams need not be constants. */
FILE *yyin = (FILE *) 0, *yyout = (FILE *) 0;
#ifdef __GNUC__
__attribute__((constructor)) static void yy_init_streams( void ) { yyin = stdin; yyout = stdout; }
#endif
#endif
)";

// Gives yyVeskLexer a yylex of its own when YY_DECL puts the real one into the class named in the
// options.
constexpr const char* UnusedYylex = R"(int yyVeskLexer::yylex()
{
    LexerError( "yyVeskLexer::yylex invoked but %option yyclass used" );
    return 0;
}
)";

// A read that a signal interrupts fails with EINTR and is tried again; any other failure is fatal.
// A result of 0 leaves the loop as the end of the input.
constexpr const char* InputByRead =
    R"(    while ( ((result) = (int) read( fileno( yyin ), (buf), (size_t) (max_size) )) < 0 ) \
        { if ( errno != EINTR ) YY_FATAL_ERROR( "input in vesk scanner failed" ); }
)";

// Interactive input is read one character at a time up to and including a newline, so that a line
// can be scanned before the next is typed. An error counts only when nothing was read.
constexpr const char* InputByStream = R"(    { \
    int yy_c = 0; \
    if ( yy_current_buffer->yy_is_interactive ) \
        for ( (result) = 0; (result) < (max_size) && yy_c != '\n' && (yy_c = getc( yyin )) != EOF; ) \
            (buf)[(result)++] = (char) yy_c; \
    else \
        (result) = (int) fread( (buf), 1, (size_t) (max_size), yyin ); \
    if ( (result) == 0 && ferror( yyin ) ) \
        YY_FATAL_ERROR( "input in vesk scanner failed" ); \
    }
)";

// REJECT comes back to yy_next_match, possibly in a later call of yylex.
constexpr const char* FindActionAmongMatches = R"(        yy_act = YY_END_OF_BUFFER;
        if ( yy_current_state != YY_END_OF_BUFFER_STATE ) {
            yy_match_length = (int) (yy_cp - yy_bp);
            yy_match_entry = (int) yy_accept[yy_current_state];
yy_next_match: YY_MAYBE_UNUSED_LABEL
            yy_act = yy_find_match( yy_bp, &yy_cp );
            if ( yy_act == 0 )
                goto yy_jammed;
        }
)";

// The match is first cut down to the text kept by yymore, and the held character put back into the
// buffer, before the search goes on. The do-while makes the macro a single statement, which can
// follow an "if" without braces.
constexpr const char* RejectMacro = R"(#define REJECT \
    do { \
        yyless( YY_MORE_LENGTH ); \
        yy_bp = yy_c_buf_p; \
        *yy_bp = yy_hold_char; \
        goto yy_next_match; \
    } while ( 0 )
)";

// The matching loop has noted where the last match that it passed ends, unless a refill has moved the text
// since and left no note.
constexpr const char* BackUpAction = R"(case 0: /* must back up */
    if ( !yy_last_accepting_cpos ) {
        yytext_ptr = yy_bp;
        yy_c_buf_p = yy_cp;
        yy_get_previous_state();
    }
    yy_current_state = yy_last_accepting_state;
    yy_cp = yy_last_accepting_cpos;
    goto yy_find_action;
)";

// The lines of -d: when each is due, and what stderr and cerr are given for it.
struct DebugLine {
  // An expression of the generated code; debugTrace() joins it to the test of yy_vesk_debug.
  const char* condition;
  const char* inC;
  const char* inCxx;
};

// Raw strings keep the quotes and escapes as the generated source needs them. The C text is the
// rest of the arguments of fprintf after stderr, and the C++ text is what follows the first "<<".
constexpr DebugLine DebugLines[] = {
    {"yy_act == 0", R"("--scanner backing up\n")", R"("--scanner backing up\n")"},
    {"yy_act > 0 && yy_act < YY_NUM_RULES",
     R"*("--accepting rule at line %d (\"%s\")\n", (int) yy_rule_linenum[yy_act], yytext)*",
     R"*("--accepting rule at line " << yy_rule_linenum[yy_act] << " (\"" << yytext << "\")\n")*"},
    {"yy_act == YY_NUM_RULES", R"*("--accepting default rule (\"%s\")\n", yytext)*",
     R"*("--accepting default rule (\"" << yytext << "\")\n")*"},
    {"yy_act == YY_END_OF_BUFFER", R"("--(end of buffer or a NUL)\n")", R"("--(end of buffer or a NUL)\n")"},
    {"yy_act > YY_END_OF_BUFFER", R"("--EOF (start condition %d)\n", YY_START)",
     R"*("--EOF (start condition " << YY_START << ")\n")*"},
};

}  // namespace

class ScannerWriter {
 public:
  ScannerWriter(const Scanner& scanner, Skeleton skeleton, ScannerText::Sink sink)
      : scanner_(scanner),
        options_(scanner.options),
        file_(scanner.file),
        skeleton_(std::move(skeleton)),
        sink_(std::move(sink)),
        out_(scanner.options) {}

  void writeHead() {
    // Comes before the first part, so that the renaming macros act on every declaration after
    // them.
    renames();
    if (!options_.outputFile.empty()) out_.resumeOwnLines();
    writePart();
    flush();
  }

  void writePrologue() {
    prologue();
    flush();
  }

  // Writes a table only when the tables are full, but flushes in either case.
  void writeTransitions() {
    if (options_.fullTables) writeFullTable(scanner_, out_);
    flush();
  }

  void writeRest() {
    // One piece for each further mark of the skeleton, in their order, each after the part before it.
    static constexpr void (ScannerWriter::*Pieces[])() = {
        &ScannerWriter::textLength, &ScannerWriter::textCopy,    &ScannerWriter::data,
        &ScannerWriter::inputMacro, &ScannerWriter::ruleSetup,   &ScannerWriter::localCode,
        &ScannerWriter::moreText,   &ScannerWriter::matchLoop,   &ScannerWriter::findAction,
        &ScannerWriter::countLines, &ScannerWriter::debugTrace,  &ScannerWriter::actions,
        &ScannerWriter::stepBack,   &ScannerWriter::replayStart, &ScannerWriter::replayStep,
        &ScannerWriter::stepOnNul,  &ScannerWriter::afterUnput,  &ScannerWriter::afterInput,
    };
    // The first part belongs to writeHead(). With these 18 pieces, a skeleton of 20 parts thus
    // leaves one for the loop below. If it has fewer, writePart() does nothing and the remaining
    // pieces follow each other directly.
    for (const auto piece : Pieces) {
      writePart();
      (this->*piece)();
    }
    while (nextPart_ < skeleton_.parts.size()) writePart();
    // Makes compilers report errors in the user's code at its place in the rule file.
    if (!file_.userCode.text.empty()) out_.lineDirective(file_.userCode.where);
    out_.write(file_.userCode.text);
    flush();
  }

 private:
  // A skeleton that ends in a bad line ends the run there.
  void writePart() {
    if (nextPart_ >= skeleton_.parts.size()) return;
    out_.write(skeleton_.parts[nextPart_++]);
    if (nextPart_ < skeleton_.parts.size() || !skeleton_.endsInBadLine) return;
    // What comes before the bad line still reaches the sink before the error is reported.
    flush();
    reportFatal("bad line in skeleton file");
  }

  void flush() { sink_(out_.take()); }

  void lineIf(bool condition, std::string_view text) {
    if (condition) out_.line(text);
  }

  void renames() {
    if (options_.prefix == DefaultPrefix) return;
    const auto rename = [&](const char* name) {
      // With the prefix "foo", the name "lex" gives "#define yylex foolex".
      out_.write(format("#define yy%s %s%s\n", name, options_.prefix.c_str(), name));
    };
    // The two arrays differ in length and so in type; the span gives both branches one type.
    for (const char* name : options_.cxx ? std::span<const char* const>(CxxNames) : CNames) rename(name);
    if (options_.yylineno && !options_.cxx) rename("lineno");
    // Without yywrap the prologue defines that name as a macro itself, and a second definition
    // would clash with it.
    if (options_.yywrap) rename("wrap");
    out_.write("\n");
  }

  void prologue() {
    lineIf(file_.keepsAllMatches(), "\n#define YY_USES_REJECT");
    lineIf(!options_.yywrap, "\n#define yywrap() 1\n#define YY_SKIP_YYWRAP");
    lineIf(options_.debug, "\n#define VESK_DEBUG");
    out_.line(options_.characterSetSize == EightBitSize ? "typedef unsigned char YY_CHAR;"
                                                        : "typedef char YY_CHAR;");
    options_.cxx ? cxxDeclarations() : cDeclarations();

    lineIf(options_.textIsArray, "#define YY_TEXT_IS_ARRAY");
    lineIf(options_.yylineno, "#define YY_COUNTS_LINES");
    lineIf(file_.usesLineStart, "#define YY_USES_BOL");
    for (const auto& [name, value] : options_.macros) out_.define(name, value);
  }

  void cxxDeclarations() {
    out_.line("#define yytext_ptr yytext");
    // Must come before the #include, or the header could not see it. The option is dereferenced,
    // so it must have been settled by now.
    lineIf(*options_.interactive, "#define YY_INTERACTIVE");
    out_.line("\n#include <VeskLexer.h>");
    if (options_.scannerClass.empty()) return;
    out_.write(UnusedYylex);
    out_.write(format("\n#define YY_DECL int %s::yylex()\n", options_.scannerClass.c_str()));
  }

  void cDeclarations() {
    out_.write(options_.standardStreams ? StandardStreams : NullStreams);
    // With fast tables a state is a pointer to its entries, and elsewhere a number; step(),
    // startState() and acceptedRule() follow the same choice.
    out_.line(options_.fastTables ? "typedef yyconst struct yy_trans_info *yy_state_type;"
                                  : "typedef int yy_state_type;");
    lineIf(options_.lexCompatible, "#define YY_VESK_LEX_COMPAT");
    lineIf(options_.yylineno, "extern int yylineno;\nint yylineno = 1;");
    // As an array, yytext has storage of its own and the match is copied there, with yytext_ptr as
    // a separate pointer that data() defines. Otherwise the two are names for one pointer into the
    // buffer.
    out_.line(options_.textIsArray ? "extern char yytext[];"
                                   : "extern char *yytext;\n#define yytext_ptr yytext");
  }

  // These lines stand inside a macro, hence the backslashes. For yymore in the buffer the start of
  // the text moves back over what was kept: 3 kept and 4 new characters give a yyleng of 7.
  void textLength() {
    if (file_.usesYymore && !options_.textIsArray) {
      out_.line(1, "yytext_ptr -= yy_more_len; \\");
      out_.line(1, "yyleng = (int) (yy_cp - yytext_ptr); \\");
    } else {
      out_.line(1, "yyleng = (int) (yy_cp - yy_bp); \\");
    }
  }

  void textCopy() {
    if (!options_.textIsArray) return;
    const char* offset = file_.usesYymore ? " + yy_more_offset" : "";
    // The test leaves room for the terminator: with a YYLMAX of 8192, at most 8191 characters fit,
    // kept ones included.
    out_.line(1, format("if ( yyleng%s >= YYLMAX ) \\", offset));
    out_.line(2, "YY_FATAL_ERROR( \"token too large, exceeds YYLMAX\" ); \\");
    out_.line(1, format("memcpy( yytext%s, yytext_ptr, (size_t) yyleng + 1 ); \\", offset));
    // Only after the copy, which needs the length of the new text alone.
    if (file_.usesYymore) out_.line(1, "yyleng += yy_more_offset; \\");
  }

  void data() {
    writeTables(scanner_, out_);
    out_.line(*options_.interactive
                  ? "#define YY_IS_DEAD_END(state) (yy_base[state] == yy_base[YY_JAM_STATE])"
                  : "#define YY_IS_DEAD_END(state) 0");
    lineIf(scanner_.backsUp(), "#define YY_BACKS_UP");
    lineIf(scanner_.backsUp() && !options_.cxx,
           "static yy_state_type yy_last_accepting_state;\nstatic char *yy_last_accepting_cpos;");
    if (scanner_.hasNulTable()) writeNulTransitions(scanner_, out_);
    lineIf(options_.debug && !options_.cxx, "int yy_vesk_debug = 1;");
    if (options_.debug) writeRuleLines(scanner_, out_);
    rejectMachinery();
    yymoreMachinery();
    if (options_.textIsArray) {
      out_.line(
          "#ifndef YYLMAX\n#define YYLMAX 8192\n#endif\nchar yytext[YYLMAX];\nstatic char *yytext_ptr;");
    } else if (!options_.cxx) {
      out_.line("char *yytext;");
    }

    // The number also moves on for conditions without a macro, so each macro stands for the index
    // of its condition.
    for (int number = 0; const StartCondition& condition : file_.conditions) {
      if (condition.hasMacro()) out_.define(condition.name, number);
      ++number;
    }
    for (const Code& code : file_.declarations) out_.userCode(code);
  }

  void rejectMachinery() {
    // An action that uses REJECT all the same expands to this name, which says what went wrong.
    if (!file_.keepsAllMatches()) return out_.line("#define REJECT reject_used_but_not_detected");
    out_.write(format("#define YY_TRAILING_MASK 0x%x\n", TrailingMark));
    out_.write(format("#define YY_TRAILING_HEAD_MASK 0x%x\n", TrailingHeadMark));
    out_.write(RejectMacro);
  }

  void yymoreMachinery() {
    // Kept text is handled in two ways. In the buffer, yy_more_len says how far its start moves
    // back; with an array, yy_more_offset says where the new text is appended. YY_MORE_LENGTH
    // covers both, but YY_MORE_ADJ is other than 0 only for the first.
    const bool inBuffer = file_.usesYymore && !options_.textIsArray;
    const char* keptLength = inBuffer ? "yy_more_len" : "yy_more_offset";
    out_.line(file_.usesYymore ? "#define yymore() (yy_more_flag = 1)"
                               : "#define yymore() yymore_used_but_not_detected");
    if (file_.usesYymore && !options_.cxx) out_.write(format("static int yy_more_flag, %s;\n", keptLength));
    out_.write(format("#define YY_MORE_LENGTH %s\n", file_.usesYymore ? keptLength : "0"));
    out_.write(format("#define YY_MORE_ADJ %s\n", inBuffer ? keptLength : "0"));
  }

  void inputMacro() {
    if (!options_.cxx) out_.write(options_.useRead ? InputByRead : InputByStream);
  }

  void ruleSetup() {
    out_.line("#define YY_RULE_SETUP \\");
    if (file_.usesLineStart) {
      // An empty match has no last character to look at and leaves the flag as it was.
      out_.line(1, "if ( yyleng > 0 ) \\");
      out_.line(2, "{ yy_current_buffer->yy_at_bol = yytext[yyleng - 1] == '\\n'; } \\");
    }
    out_.line(1, "YY_USER_ACTION");
  }

  void localCode() {
    for (const Code& code : file_.localCode) out_.userCode(code);
  }

  void moreText() {
    if (!file_.usesYymore) return;
    if (options_.textIsArray) {
      out_.line(2, "yy_more_offset = yy_more_flag ? yyleng : 0;");
    } else {
      out_.line(2, "yy_more_len = yy_more_flag ? yy_join_text() : 0;");
    }
    // Cleared once it has been read, so that a yymore() acts on the next match only.
    out_.line(2, "yy_more_flag = 0;");
  }

  std::string startState() const {
    // Where rules depend on the line start, the state chosen also depends on YY_AT_BOL(), which is
    // added to the number of the condition's state.
    const char* number = file_.usesLineStart ? "yy_start + YY_AT_BOL()" : "yy_start";
    return format(
        options_.fastTables ? "yy_current_state = yy_start_state_list[%s];" : "yy_current_state = %s;",
        number);
  }

  // The column for the byte at yy_cp.
  const char* columnOfByte() const {
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed. Without
    // classes, a 7-bit scanner sends them to column 0: byte 200 gives 0, while 'A' gives 65.
    if (options_.equivalenceClasses) return "yy_ec[(unsigned char) *yy_cp]";
    return options_.characterSetSize == EightBitSize ? "(unsigned char) *yy_cp"
                                                     : "(unsigned char) *yy_cp < 128 ? *yy_cp : 0";
  }

  // Sets yy_next_state to where yy_current_state goes in a column, or runs `ifNone`.
  void step(int depth, const std::string& column, const char* ifNone) {
    // The generated code declares yy_c, so each step must stand in a block or function body of its
    // own.
    out_.line(depth, "int yy_c = " + column + ";");
    if (options_.fastTables) {
      // Entries of several states may interleave, so one belongs to this state only if yy_verify
      // names the column. The yy_nxt of a fast table is a distance in entries, not a state number.
      out_.line(depth, format("if ( yy_current_state[yy_c].yy_verify != yy_c ) %s", ifNone));
      out_.line(depth, "yy_next_state = yy_current_state + yy_current_state[yy_c].yy_nxt;");
      return;
    }
    if (options_.fullTables) {
      out_.line(depth, "yy_next_state = (int) yy_nxt[yy_current_state][yy_c];");
    } else {
      // An entry is valid only if yy_chk names the row; if not, the search goes on in the row's
      // default. It uses a copy, since yy_current_state must survive a failed step.
      out_.line(depth, "int yy_row = yy_current_state;");
      out_.line(depth, "while ( yy_chk[yy_base[yy_row] + yy_c] != yy_row ) {");
      out_.line(depth + 1, "yy_row = (int) yy_def[yy_row];");
      if (options_.metaEquivalenceClasses)
        out_.line(depth + 1, "if ( yy_row > YY_JAM_STATE ) yy_c = yy_meta[yy_c];");
      out_.line(depth, "}");
      out_.line(depth, "yy_next_state = (int) yy_nxt[yy_base[yy_row] + yy_c];");
    }
    out_.line(depth, format("if ( yy_next_state <= 0 ) %s", ifNone));
  }

  // In a fast table the entry just before a state holds its rule. The result serves as a condition
  // too, as 0 means that the state accepts nothing.
  const char* acceptedRule() const {
    return options_.fastTables ? "yy_current_state[-1].yy_nxt" : "yy_accept[yy_current_state]";
  }

  // A scanner that can back up notes each accepting state that it leaves, and where its match ends. The
  // state in which matching stops is not noted: it is taken as it is when it accepts, and backed out of
  // when it does not. Nor is the end-of-buffer state, which is never left.
  void noteAcceptingState(int depth) {
    if (!scanner_.backsUp()) return;
    out_.line(depth, format("if ( %s ) {", acceptedRule()));
    out_.line(depth + 1, "yy_last_accepting_state = yy_current_state;");
    out_.line(depth + 1, "yy_last_accepting_cpos = yy_cp;");
    out_.line(depth, "}");
  }

  void matchLoop() {
    out_.line(2, startState());
    out_.line("yy_match:");
    // Entry n holds the state after n characters, with the start state as entry 0, so that shorter
    // matches can be found later from the buffer.
    if (file_.keepsAllMatches()) out_.line(2, "yy_state_buf[yy_cp - yy_bp] = yy_current_state;");
    out_.line(2, "for ( ;; ) {");
    step(3, columnOfByte(), "break;");
    // Comes after the step, whose break skips it in the state where matching stops, and before
    // yy_current_state and yy_cp move on.
    noteAcceptingState(3);
    // Kept for stepBack(), which can undo one step and no more.
    out_.line(3, "yy_previous_state = yy_current_state;");
    out_.line(3, "yy_current_state = yy_next_state;");
    out_.line(3, "++yy_cp;");
    if (file_.keepsAllMatches()) out_.line(3, "yy_state_buf[yy_cp - yy_bp] = yy_current_state;");
    out_.line(2, "}");
  }

  void findAction() {
    if (file_.keepsAllMatches()) return out_.write(FindActionAmongMatches);
    out_.line(2, format("yy_act = (int) %s;", acceptedRule()));
  }

  void countLines() {
    if (options_.yylineno) out_.line(3, "yylineno += yy_count_lines( yy_bp, yy_cp );");
  }

  void debugTrace() {
    if (!options_.debug) return;
    // The exchange yields "if" for the first line and "else if" for the rest, so at most one
    // message is printed for an action.
    for (const char* keyword = "if"; const DebugLine& line : DebugLines) {
      out_.line(2, format("%s ( yy_vesk_debug && %s )", std::exchange(keyword, "else if"), line.condition));
      out_.line(3, options_.cxx ? format("std::cerr << %s;", line.inCxx)
                                : format("fprintf( stderr, %s );", line.inC));
    }
  }

  void actions() {
    if (scanner_.backsUp()) out_.write(BackUpAction);
    for (const Action& action : file_.actions) writeAction(action);

    bool anyLeft = false;
    for (const StartCondition& condition : file_.conditions) {
      if (!condition.hasEndOfFileRule) endOfFileLabel(condition);
      anyLeft |= !condition.hasEndOfFileRule;
    }
    // The labels of all conditions without an end-of-file rule of their own run into this one
    // statement.
    lineIf(anyLeft, "\tyyterminate();");
  }

  void writeAction(const Action& action) {
    for (int condition : action.endOfFileIn) endOfFileLabel(file_.conditions[condition]);
    // Rule 0 marks code that belongs to no rule and gets no case label.
    if (action.rule) {
      out_.write(format("case %d:\n", action.rule));
      const bool cut = cutFixedContext(file_.rule(action.rule));
      // The cut puts statements between this label and the next, so the fall-through has to be
      // marked; bare labels in a row need no mark.
      lineIf(cut && !action.endsCase, "YY_FALL_THROUGH");
      // Left to the last case of a shared action; otherwise YY_USER_ACTION would run once for each
      // label passed.
      lineIf(action.endsCase, "YY_RULE_SETUP");
    }
    out_.userCode(action.code);
    lineIf(action.endsCase, "\tYY_BREAK");
  }

  void endOfFileLabel(const StartCondition& condition) {
    out_.write(format("case YY_STATE_EOF(%s):\n", condition.name.c_str()));
  }

  bool cutFixedContext(const Rule& rule) {
    if (rule.trailing != Trailing::FixedHead && rule.trailing != Trailing::FixedTail) return false;
    // The terminator at yy_cp must go before yy_cp moves, or it would stay in the text that is
    // scanned next.
    out_.line("*yy_cp = yy_hold_char; /* undo effects of setting up yytext */");
    // Lines are taken off for the whole match and added again for the shortened one: with 2
    // newlines, one of them in the trailing part, the count goes down by 2 and up by 1.
    lineIf(options_.yylineno, "yylineno -= yy_count_lines( yy_bp, yy_cp );");
    // With a known head of 2 this gives "yy_c_buf_p = yy_cp = yy_bp + 2;", and with a known tail
    // of 3 "yy_c_buf_p = yy_cp -= 3;".
    out_.write(format(rule.trailing == Trailing::FixedHead ? "%s = yy_bp + %d;\n" : "%s -= %d;\n",
                      "yy_c_buf_p = yy_cp", rule.fixedLength));
    out_.line("YY_DO_BEFORE_ACTION; /* set up yytext again */");
    lineIf(options_.yylineno, "yylineno += yy_count_lines( yy_bp, yy_cp );");
    return true;
  }

  void stepBack() {
    out_.line(3, "yy_current_state = yy_previous_state;");
    out_.line(3, "--yy_cp;");
  }

  // Starts from the same state as matchLoop(), so that going over the text again leads through the
  // same states.
  void replayStart() { out_.line(1, startState()); }

  void replayStep() {
    // The accepting states are noted afresh on the way, because the action for backing up relies
    // on this when a refill has left no note.
    noteAcceptingState(2);
    // A character in the text that equals the end-of-buffer mark takes the separate path for NUL
    // instead of the usual column.
    out_.line(2, "if ( *yy_cp == YY_END_OF_BUFFER_CHAR ) {");
    out_.line(3, "yy_next_state = yy_try_NUL_trans( yy_current_state );");
    out_.line(2, "} else {");
    step(3, columnOfByte(), "break;");
    out_.line(2, "}");
    out_.line(2, "yy_current_state = yy_next_state;");
  }

  void stepOnNul() {
    if (scanner_.hasNulTable()) return out_.line(1, "yy_next_state = (int) yy_NUL_trans[yy_current_state];");
    // The column of NUL is known already and goes into the code as a number. A failed step returns
    // 0 here, as there is no loop to break out of.
    step(1, std::to_string(scanner_.alphabet.classOf('\0')), "return 0;");
  }

  void afterUnput() {
    // The comparison counts as 1 for a newline and 0 otherwise, so putting back other characters
    // changes nothing.
    if (options_.yylineno) out_.line(1, "yylineno -= c == '\\n';");
  }

  void afterInput() {
    if (file_.usesLineStart) out_.line(1, "yy_current_buffer->yy_at_bol = c == '\\n';");
    if (options_.yylineno) out_.line(1, "yylineno += c == '\\n';");
  }

  // This and the two references below are not copies, so the Scanner must outlive the writer.
  const Scanner& scanner_;
  const Options& options_;
  const RuleFile& file_;
  const Skeleton skeleton_;
  const ScannerText::Sink sink_;
  CodeWriter out_;
  size_t nextPart_ = 0;
};

ScannerText::ScannerText(const Scanner& scanner, Skeleton skeleton, Sink sink)
    : writer_(std::make_unique<ScannerWriter>(scanner, std::move(skeleton), std::move(sink))) {}

// Defined here, where ScannerWriter is complete, since the owning pointer must be able to delete
// it.
ScannerText::~ScannerText() = default;

void ScannerText::writeHead() { writer_->writeHead(); }
void ScannerText::writePrologue() { writer_->writePrologue(); }
void ScannerText::writeTransitions() { writer_->writeTransitions(); }
void ScannerText::writeRest() { writer_->writeRest(); }

}  // namespace qxflex
