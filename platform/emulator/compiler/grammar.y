// The grammar of the source language. Actions only name the record to build; tree_builder.h builds it.
//
// Positions come from the token that the scanner delivered last. A state with a single reduction makes
// it without reading on, so `coord` right after a token is the position of that token, whereas
// `thisCoord`, reduced on a lookahead, is that of the token to come. For the same reason an action may
// read a token's text, or switch the scanner's keywords, only in a state that needs no lookahead.

%require "3.6"
%expect 0

%define api.pure full
%define api.token.prefix {Token}
%define api.value.type {TermWord}
%define parse.error custom
%param {TreeBuilder& t}

%code requires {
#include "include/qx_types.h"

class TreeBuilder;
}

%code {
#include "compiler/tree_builder.h"

// Lists are right-recursive, so the stack holds an entry for each phrase of a sequence.
#define YYINITDEPTH 200
#define YYMAXDEPTH 1000000

using enum ParseTreeLabel;

static int yylex(TermWord* value, TreeBuilder& t) {
  *value = 0;
  return t.nextToken();
}

// Syntax errors go to yyreport_syntax_error, which leaves only one failure for this function.
static void yyerror(TreeBuilder& t, const char*) { t.reportParseError("parser stack overflow"); }
}

// The aliases are the names that messages use, and messages list tokens in this order.
%token Switch "SWITCH"   SwitchName "SWITCHNAME"   LocalSwitches "LOCALSWITCHES"
%token PushSwitches "PUSHSWITCHES"   PopSwitches "POPSWITCHES"
%token Atom "QXATOM"   AtomLabel "ATOM_LABEL"   Float "QXFLOAT"   Int "QXINT"   Character "AMPER"
%token DotInt "DOTINT"   String "STRING"   Variable "VARIABLE"   VariableLabel "VARIABLE_LABEL"
%token Default "DEFAULT"   Box "CHOICE"   Dots "LDOTS"
%token Attr "attr"   At "at"   Case "_case_"   Catch "catch"   Choice "choice"   Class "_class_"
%token Cond "cond"   Condis "_condis_"   Declare "declare"   Define "define"   Dis "dis"   Else "_else_"
%token ElseCase "elsecase"   ElseIf "elseif"   ElseOf "elseof"   End "end"   Export "export"
%token Fail "fail"   False "false"   FalseLabel "FALSE_LABEL"   Feat "feat"   Finally "finally"
%token From "_from_"   Fun "_fun_"   Functor "functor"   If "_if_"   Import "import"   In "_in_"
%token Local "local"   Lock "_lock_"   Meth "_meth_"   Not "not"   Of "of"   Or "or"   Prepare "prepare"
%token Proc "proc"   Prop "prop"   Raise "_raise_"   Require "require"   Self "self"   Skip "skip"
%token Then "then"   Thread "thread"   True "true"   TrueLabel "TRUE_LABEL"   Try "try"   Unit "unit"
%token UnitLabel "UNIT_LABEL"   EndOfFile "ENDOFFILE"
%token Regex "REGEX"   Lex "lex"   Mode "_mode_"   Parser "_parser_"   Prod "prod"   Scanner "_scanner_"
%token Syn "syn"   Token "token"   Reduce "REDUCE"   Separator "SEP"
%token Assign "OOASSIGN"   OrElse "orelse"   AndThen "andthen"   Compare "COMPARE"   FdCompare "FDCOMPARE"
%token FdIn "FDIN"   Add "ADD"   FdMul "FDMUL"   OtherMul "OTHERMUL"   ReadOnly "DEREFF"
%token '!' '#' '$' '(' ')' '+' ',' '-' '.' ':' '=' '@' '[' ']' '^' '_' '{' '|' '}' '~'

%right '='
%right Assign
%right OrElse
%right AndThen
%nonassoc Compare FdCompare
%nonassoc FdIn
%right '|'
%left Add
%left FdMul OtherMul
%right ','
%precedence '~'
%left '.' '^' DotInt
%precedence '@' ReadOnly

%%

// ---- Files and directives

file
  : queries EndOfFile                               { t.accept($1); YYACCEPT; }
  | error                                           { YYABORT; }
  ;

queries
  : sequence queries1                               { $$ = t.cons($1, $2); }
  | prodClauseList queries1                         { $$ = t.cons(t(fSynTopLevelProductionTemplates, $1), $2); }
  | queries1
  | thisCoord functorDescriptorList queries1        { $$ = t.cons(t(fFunctor, t(fDollar, $1), $2, $1), $3); }
  ;

queries1
  : directive queries                               { $$ = t.cons($1, $2); }
  | Declare coord sequence In thisCoord queries1    { $$ = t.cons(t(fDeclare, $3, t(fSkip, $5), $2), $6); }
  | Declare coord sequence In sequence queries1     { $$ = t.cons(t(fDeclare, $3, $5, $2), $6); }
  | Declare coord sequence thisCoord queries1       { $$ = t.cons(t(fDeclare, $3, t(fSkip, $4), $2), $5); }
  | %empty                                          { $$ = t.list(); }
  ;

directive
  : Switch switchList                               { $$ = t(dirSwitch, $2); }
  | LocalSwitches                                   { $$ = t(dirLocalSwitches); }
  | PushSwitches                                    { $$ = t(dirPushSwitches); }
  | PopSwitches                                     { $$ = t(dirPopSwitches); }
  ;

switchList
  : %empty                                          { $$ = t.list(); }
  | switch switchList                               { $$ = t.cons($1, $2); }
  ;

switch
  : '+' SwitchName                                  { $$ = t.setSwitch(true); }
  | '-' SwitchName                                  { $$ = t.setSwitch(false); }
  ;

// ---- Phrases

sequence
  : phrase
  | phrase sequence                                 { $$ = t(fAnd, $1, $2); }
  ;

phrase
  : phrase '=' coord phrase                         { $$ = t(fEq, $1, $4, $3); }
  | phrase Assign coord phrase                      { $$ = t(fAssign, $1, $4, $3); }
  | phrase OrElse coord phrase                      { $$ = t(fOrElse, $1, $4, $3); }
  | phrase AndThen coord phrase                     { $$ = t(fAndThen, $1, $4, $3); }
  | phrase compare coord phrase %prec Compare       { $$ = t(fOpApply, $2, t.list($1, $4), $3); }
  | phrase fdCompare coord phrase %prec FdIn        { $$ = t(fFdCompare, $2, $1, $4, $3); }
  | phrase fdIn coord phrase %prec FdIn             { $$ = t(fFdIn, $2, $1, $4, $3); }
  | phrase '|' coord phrase                         { $$ = t.listRecord($1, $4, $3); }
  | phrase2
  | phrase2 '#' coord hashes                        { $$ = t.hashRecord(t.cons($1, $4), $3); }
  ;

hashes
  : phrase2                                         { $$ = t.list($1); }
  | phrase2 '#' hashes                              { $$ = t.cons($1, $3); }
  ;

phrase2
  : phrase2 add coord phrase2 %prec Add             { $$ = t(fOpApply, $2, t.list($1, $4), $3); }
  | phrase2 fdMul coord phrase2 %prec FdMul         { $$ = t(fOpApply, $2, t.list($1, $4), $3); }
  | phrase2 otherMul coord phrase2 %prec FdMul      { $$ = t(fOpApply, $2, t.list($1, $4), $3); }
  | phrase2 ',' coord phrase2                       { $$ = t(fObjApply, $1, $4, $3); }
  | '~' coord phrase2                               { $$ = t.opApply("~", t.list($3), $2); }
  | phrase2 '.' coord phrase2                       { $$ = t.opApply(".", t.list($1, $4), $3); }
  | phrase2 DotInt                                  { $$ = t.opApply(".", t.list($1, t.intLeaf()), t.coord()); }
  | phrase2 '^' coord phrase2                       { $$ = t.opApply("^", t.list($1, $4), $3); }
  | '@' coord phrase2                               { $$ = t(fAt, $3, $2); }
  | ReadOnly coord phrase2                          { $$ = t.opApply("!!", t.list($3), $2); }
  | '(' inSequence ')'                              { $$ = $2; }
  | atom
  | variable
  | '_'                                             { $$ = t.leaf(fWildcard); }
  | Unit                                            { $$ = t.leaf(fAtom, names::unit); }
  | True                                            { $$ = t.leaf(fAtom, names::true_); }
  | False                                           { $$ = t.leaf(fAtom, names::false_); }
  | Self                                            { $$ = t.leaf(fSelf); }
  | '$'                                             { $$ = t.leaf(fDollar); }
  | string
  | int
  | float
  | record
  | '[' coord phrase fixedListArgs ']' coord        { $$ = t.listRecord($3, $4, t.span($2, $6)); }
  | '{' coord phrase phraseList '}' coord           { $$ = t(fApply, $3, $4, t.span($2, $6)); }
  | Proc coord procFlags '{' phrase phraseList '}' inSequence End coord
                                                    { $$ = t(fProc, $5, $6, $8, $3, t.span($2, $10)); }
  | Fun coord procFlags '{' phrase phraseList '}' inSequence End coord
                                                    { $$ = t(fFun, $5, $6, $8, $3, t.span($2, $10)); }
  | Functor coord phraseOpt optFunctorDescriptorList End coord
                                                    { $$ = t(fFunctor, $3, $4, t.span($2, $6)); }
  | class
  | Local coord sequence In sequence End            { $$ = t(fLocal, $3, $5, $2); }
  | If ifMain                                       { $$ = $2; }
  | Case caseMain                                   { $$ = $2; }
  | Lock coord inSequence End coord                 { $$ = t(fLock, $3, t.span($2, $5)); }
  | Lock coord phrase Then inSequence End coord     { $$ = t(fLockThen, $3, $5, t.span($2, $7)); }
  | Thread coord inSequence End coord               { $$ = t(fThread, $3, t.span($2, $5)); }
  | Try coord inSequence optCatch optFinally End coord
                                                    { $$ = t(fTry, $3, $4, $5, t.span($2, $7)); }
  | Raise coord inSequence End coord                { $$ = t(fRaise, $3, t.span($2, $5)); }
  | Skip                                            { $$ = t.leaf(fSkip); }
  | Fail                                            { $$ = t.leaf(fFail); }
  | Not coord inSequence End coord                  { $$ = t(fNot, $3, t.span($2, $5)); }
  | Cond condMain                                   { $$ = $2; }
  | Or coord orClauseList End coord                 { $$ = t(fOr, $3, t.atom("for"), t.span($2, $5)); }
  | Dis coord orClauseList End coord                { $$ = t(fOr, $3, t.atom("fdis"), t.span($2, $5)); }
  | Choice coord choiceClauseList End coord         { $$ = t(fOr, $3, t.atom("fchoice"), t.span($2, $5)); }
  | Condis coord condisClauseList End coord         { $$ = t(fCondis, $3, t.span($2, $5)); }
  | scannerSpecification
  | parserSpecification
  ;

procFlags
  : %empty                                          { $$ = t.list(); }
  | atom procFlags                                  { $$ = t.cons($1, $2); }
  ;

compare: Compare                                    { $$ = t.tokenAtom(); } ;
fdCompare: FdCompare                                { $$ = t.tokenAtom(); } ;
fdIn: FdIn                                          { $$ = t.tokenAtom(); } ;
add: Add                                            { $$ = t.tokenAtom(); } ;
fdMul: FdMul                                        { $$ = t.tokenAtom(); } ;
otherMul: OtherMul                                  { $$ = t.tokenAtom(); } ;

inSequence
  : sequence In coord sequence                      { $$ = t(fLocal, $1, $4, $3); }
  | sequence
  ;

phraseList
  : %empty                                          { $$ = t.list(); }
  | phrase phraseList                               { $$ = t.cons($1, $2); }
  ;

phraseOpt
  : phrase
  | thisCoord                                       { $$ = t(fDollar, $1); }
  ;

fixedListArgs
  : thisCoord                                       { $$ = t(fAtom, t.list(), $1); }
  | thisCoord phrase fixedListArgs                  { $$ = t.listRecord($2, $3, $1); }
  ;

optCatch
  : %empty                                          { $$ = t(fNoCatch); }
  | Catch coord caseClauseList                      { $$ = t(fCatch, $3, $2); }
  ;

optFinally
  : %empty                                          { $$ = t(fNoFinally); }
  | Finally inSequence                              { $$ = $2; }
  ;

// ---- Functors

optFunctorDescriptorList
  : %empty                                          { $$ = t.list(); }
  | functorDescriptorList
  ;

functorDescriptorList
  : Require coord importDecls optFunctorDescriptorList
                                                    { $$ = t.cons(t(fRequire, $3, $2), $4); }
  | Prepare coord sequence In sequence optFunctorDescriptorList
                                                    { $$ = t.cons(t(fPrepare, $3, $5, $2), $6); }
  | Prepare coord sequence optFunctorDescriptorList { $$ = t.cons(t(fPrepare, $3, t(fSkip, $2), $2), $4); }
  | Import coord importDecls optFunctorDescriptorList
                                                    { $$ = t.cons(t(fImport, $3, $2), $4); }
  | Export coord exportDecls optFunctorDescriptorList
                                                    { $$ = t.cons(t(fExport, $3, $2), $4); }
  | Define coord sequence In sequence optFunctorDescriptorList
                                                    { $$ = t.cons(t(fDefine, $3, $5, $2), $6); }
  | Define coord sequence optFunctorDescriptorList  { $$ = t.cons(t(fDefine, $3, t(fSkip, $2), $2), $4); }
  ;

importDecls
  : %empty                                          { $$ = t.list(); }
  | nakedVariable optImportAt importDecls           { $$ = t.cons(t(fImportItem, $1, t.list(), $2), $3); }
  | variableLabel '(' featureList ')' optImportAt importDecls
                                                    { $$ = t.cons(t(fImportItem, $1, $3, $5), $6); }
  ;

variableLabel: VariableLabel coord                  { $$ = t(fVar, t.tokenAtom(), $2); } ;

featureList
  : featureNoVar                                    { $$ = t.list($1); }
  | featureNoVar ':' nakedVariable                  { $$ = t.list(t.pair($3, $1)); }
  | featureNoVar featureList                        { $$ = t.cons($1, $2); }
  | featureNoVar ':' nakedVariable featureList      { $$ = t.cons(t.pair($3, $1), $4); }
  ;

optImportAt
  : %empty                                          { $$ = t(fNoImportAt); }
  | At atom                                         { $$ = t(fImportAt, $2); }
  ;

exportDecls
  : %empty                                          { $$ = t.list(); }
  | nakedVariable exportDecls                       { $$ = t.cons(t(fExportItem, $1), $2); }
  | featureNoVar ':' nakedVariable exportDecls      { $$ = t.cons(t(fExportItem, t(fColon, $1, $3)), $4); }
  ;

// ---- Records

record
  : recordAtomLabel coord '(' recordArguments optDots ')' coord
                                                    { $$ = t.record($5, t(fAtom, $1, t.span($2, $7)), $4); }
  | recordVarLabel coord '(' recordArguments optDots ')' coord
                                                    { $$ = t.record($5, t(fVar, $1, t.span($2, $7)), $4); }
  ;

recordAtomLabel
  : AtomLabel                                       { $$ = t.tokenAtom(); }
  | UnitLabel                                       { $$ = names::unit; }
  | TrueLabel                                       { $$ = names::true_; }
  | FalseLabel                                      { $$ = names::false_; }
  ;

recordVarLabel: VariableLabel                       { $$ = t.tokenAtom(); } ;

recordArguments
  : %empty                                          { $$ = t.list(); }
  | phrase recordArguments                          { $$ = t.cons($1, $2); }
  | feature ':' phrase recordArguments              { $$ = t.cons(t(fColon, $1, $3), $4); }
  ;

optDots
  : %empty                                          { $$ = names::false_; }
  | Dots                                            { $$ = names::true_; }
  ;

// It takes a lookahead to tell these three literals from phrases, so in a record's arguments they have
// the position of the token that follows them.
feature
  : atom
  | nakedVariable
  | int
  | Unit                                            { $$ = t.leaf(fAtom, names::unit); }
  | True                                            { $$ = t.leaf(fAtom, names::true_); }
  | False                                           { $$ = t.leaf(fAtom, names::false_); }
  ;

featureNoVar
  : atom
  | int
  ;

// ---- Conditionals and patterns

ifMain: coord sequence Then inSequence ifRest coord { $$ = t(fBoolCase, $2, $4, $5, t.span($1, $6)); } ;

ifRest
  : ElseIf ifMain                                   { $$ = $2; }
  | ElseCase caseMain                               { $$ = $2; }
  | Else inSequence End                             { $$ = $2; }
  | End                                             { $$ = t.leaf(fSkip); }
  ;

caseMain
  : coord sequence Then coord inSequence caseRest coord
                                                    { $$ = t.deprecatedCase($2, $4, $5, $6, t.span($1, $7)); }
  | coord sequence Of elseOfList caseRest coord     { $$ = t(fCase, $2, $4, $5, t.span($1, $6)); }
  ;

caseRest
  : ElseIf ifMain                                   { $$ = $2; }
  | ElseCase caseMain                               { $$ = $2; }
  | Else inSequence End                             { $$ = $2; }
  | End                                             { $$ = t.leaf(fNoElse); }
  ;

elseOfList
  : caseClause                                      { $$ = t.list($1); }
  | caseClause Box elseOfList                       { $$ = t.cons($1, $3); }
  | caseClause ElseOf elseOfList                    { $$ = t.cons($1, $3); }
  ;

caseClauseList
  : caseClause                                      { $$ = t.list($1); }
  | caseClause Box caseClauseList                   { $$ = t.cons($1, $3); }
  ;

caseClause: sideCondition Then inSequence           { $$ = t(fCaseClause, $1, $3); } ;

sideCondition
  : pattern
  | pattern AndThen thisCoord sequence              { $$ = t(fSideCondition, $1, t(fSkip, $3), $4, $3); }
  | pattern AndThen thisCoord sequence In sequence  { $$ = t(fSideCondition, $1, $4, $6, $3); }
  ;

pattern
  : pattern '=' coord pattern                       { $$ = t(fEq, $1, $4, $3); }
  | pattern '|' coord pattern                       { $$ = t.listRecord($1, $4, $3); }
  | phrase2
  | phrase2 '#' coord hashes                        { $$ = t.hashRecord(t.cons($1, $4), $3); }
  ;

// ---- Classes

class
  : Class coord phraseOpt classDescriptorList methList End coord
                                                    { $$ = t(fClass, $3, $4, $5, t.span($2, $7)); }
  ;

classDescriptorList
  : %empty                                          { $$ = t.list(); }
  | classDescriptor classDescriptorList             { $$ = t.cons($1, $2); }
  ;

classDescriptor
  : From coord phrase phraseList                    { $$ = t(fFrom, t.cons($3, $4), $2); }
  | Attr coord attrFeat attrFeatList                { $$ = t(fAttr, t.cons($3, $4), $2); }
  | Feat coord attrFeat attrFeatList                { $$ = t(fFeat, t.cons($3, $4), $2); }
  | Prop coord phrase phraseList                    { $$ = t(fProp, t.cons($3, $4), $2); }
  ;

attrFeatList
  : %empty                                          { $$ = t.list(); }
  | attrFeat attrFeatList                           { $$ = t.cons($1, $2); }
  ;

attrFeat
  : attrFeatFeature ':' phrase                      { $$ = t.pair($1, $3); }
  | attrFeatFeature
  ;

attrFeatFeature
  : atom
  | variable
  | int
  | Unit                                            { $$ = t.leaf(fAtom, names::unit); }
  | True                                            { $$ = t.leaf(fAtom, names::true_); }
  | False                                           { $$ = t.leaf(fAtom, names::false_); }
  ;

methList
  : %empty                                          { $$ = t.list(); }
  | meth methList                                   { $$ = t.cons($1, $2); }
  ;

meth: Meth coord methHead inSequence End            { $$ = t(fMeth, $3, $4, $2); } ;

methHead
  : methHead1
  | methHead1 '=' coord nakedVariable               { $$ = t(fEq, $1, $4, $3); }
  ;

methHead1
  : atom
  | variable
  | Unit                                            { $$ = t.leaf(fAtom, names::unit); }
  | True                                            { $$ = t.leaf(fAtom, names::true_); }
  | False                                           { $$ = t.leaf(fAtom, names::false_); }
  | methHeadLabel '(' methFormals ')'               { $$ = t(fRecord, $1, $3); }
  | methHeadLabel '(' methFormals Dots ')'          { $$ = t(fOpenRecord, $1, $3); }
  ;

methHeadLabel
  : AtomLabel                                       { $$ = t.leaf(fAtom, t.tokenAtom()); }
  | VariableLabel                                   { $$ = t.leaf(fVar, t.tokenAtom()); }
  | '!' coord VariableLabel                         { $$ = t(fEscape, t.leaf(fVar, t.tokenAtom()), $2); }
  | UnitLabel                                       { $$ = t.leaf(fAtom, names::unit); }
  | TrueLabel                                       { $$ = t.leaf(fAtom, names::true_); }
  | FalseLabel                                      { $$ = t.leaf(fAtom, names::false_); }
  ;

methFormals
  : methFormal methFormals                          { $$ = t.cons($1, $2); }
  | %empty                                          { $$ = t.list(); }
  ;

methFormal
  : methFormalTerm methFormalOptDefault             { $$ = t(fMethArg, $1, $2); }
  | feature ':' methFormalTerm methFormalOptDefault { $$ = t(fMethColonArg, $1, $3, $4); }
  ;

methFormalTerm
  : nakedVariable
  | '$'                                             { $$ = t.leaf(fDollar); }
  | '_'                                             { $$ = t.leaf(fWildcard); }
  ;

methFormalOptDefault
  : Default coord phrase                            { $$ = t(fDefault, $3, $2); }
  | %empty                                          { $$ = t(fNoDefault); }
  ;

// ---- Guarded clauses

condMain: coord condClauseList condElse End coord   { $$ = t(fCond, $2, $3, t.span($1, $5)); } ;

condElse
  : Else inSequence                                 { $$ = $2; }
  | %empty                                          { $$ = t.leaf(fNoElse); }
  ;

condClauseList
  : condClause                                      { $$ = t.list($1); }
  | condClause Box condClauseList                   { $$ = t.cons($1, $3); }
  ;

condClause
  : sequence Then coord inSequence                  { $$ = t(fClause, t(fSkip, $3), $1, $4); }
  | sequence In sequence Then inSequence            { $$ = t(fClause, $1, $3, $5); }
  ;

condisClauseList
  : condisClause Box condisClause                   { $$ = t.list($1, $3); }
  | condisClause Box condisClauseList               { $$ = t.cons($1, $3); }
  ;

condisClause
  : fdExpression                                    { $$ = t.list($1); }
  | fdExpression condisClause                       { $$ = t.cons($1, $2); }
  ;

fdExpression
  : phrase fdCompare coord phrase                   { $$ = t(fFdCompare, $2, $1, $4, $3); }
  | phrase fdIn coord phrase                        { $$ = t(fFdIn, $2, $1, $4, $3); }
  ;

orClauseList
  : orClause Box orClause                           { $$ = t.list($1, $3); }
  | orClause Box orClauseList                       { $$ = t.cons($1, $3); }
  ;

orClause
  : sequence thisCoord                              { $$ = t(fClause, t(fSkip, $2), $1, t(fNoThen, $2)); }
  | sequence In sequence thisCoord                  { $$ = t(fClause, $1, $3, t(fNoThen, $4)); }
  | sequence thisCoord Then inSequence              { $$ = t(fClause, t(fSkip, $2), $1, $4); }
  | sequence In sequence Then inSequence            { $$ = t(fClause, $1, $3, $5); }
  ;

choiceClauseList
  : choiceClause                                    { $$ = t.list($1); }
  | choiceClause Box choiceClauseList               { $$ = t.cons($1, $3); }
  ;

choiceClause
  : sequence thisCoord                              { $$ = t.unguardedClause($1, $2); }
  | sequence thisCoord In sequence                  { $$ = t.unguardedClause(t(fLocal, $1, $4, $2), $2); }
  | sequence thisCoord Then inSequence              { $$ = t(fClause, t(fSkip, $2), $1, $4); }
  | sequence thisCoord In sequence Then inSequence  { $$ = t(fClause, $1, $4, $6); }
  ;

// ---- Leaves

atom: Atom                                          { $$ = t.leaf(fAtom, t.tokenAtom()); } ;

nakedVariable: Variable                             { $$ = t.leaf(fVar, t.tokenAtom()); } ;

variable
  : nakedVariable
  | '!' coord nakedVariable                         { $$ = t(fEscape, $3, $2); }
  ;

string: String                                      { $$ = t.stringRecord(); } ;

int
  : Int                                             { $$ = t.intLeaf(); }
  | Character                                       { $$ = t.characterLeaf(); }
  ;

float: Float                                        { $$ = t.floatLeaf(); } ;

thisCoord: %empty                                   { $$ = t.coord(); } ;

coord: %empty                                       { $$ = t.coord(); } ;

// ---- Vesk: scanners

scannerSpecification
  : Scanner coord nakedVariable classDescriptorList methList scannerRules End coord
                                         { $$ = t(fScanner, $3, $4, $5, $6, t.scannerPrefix(), t.span($2, $8)); }
  ;

scannerRules
  : scannerRule                                     { $$ = t.list($1); }
  | scannerRule scannerRules                        { $$ = t.cons($1, $2); }
  ;

scannerRule
  : lexAbbrev
  | lexRule
  | modeClause
  ;

lexAbbrev
  : Lex atom '=' regex End                          { $$ = t(fLexicalAbbreviation, $2, $4); }
  | Lex nakedVariable '=' regex End                 { $$ = t(fLexicalAbbreviation, $2, $4); }
  ;

lexRule: Lex regex inSequence End                   { $$ = t(fLexicalRule, $2, $3); } ;

regex
  : Regex                                           { $$ = t.tokenString(); }
  | String                                          { $$ = t.tokenString(); }
  ;

modeClause: Mode nakedVariable modeDescrs End       { $$ = t(fMode, $2, $3); } ;

modeDescrs
  : %empty                                          { $$ = t.list(); }
  | modeDescr modeDescrs                            { $$ = t.cons($1, $2); }
  ;

modeDescr
  : From modeFromList                               { $$ = t(fInheritedModes, $2); }
  | lexRule
  | modeClause
  ;

modeFromList
  : nakedVariable                                   { $$ = t.list($1); }
  | nakedVariable modeFromList                      { $$ = t.cons($1, $2); }
  ;

// ---- Vesk: parsers

parserSpecification
  : Parser coord nakedVariable classDescriptorList methList tokenClause parserRules End coord
                                       { $$ = t(fParser, $3, $4, $5, $6, $7, t.parserExpect(), t.span($2, $9)); }
  ;

parserRules
  : parserRule                                      { $$ = t.list($1); }
  | parserRule parserRules                          { $$ = t.cons($1, $2); }
  ;

parserRule
  : synClause
  | prodClause
  ;

tokenClause
  : %empty                                          { $$ = t(fToken, t.list()); }
  | Token tokenList                                 { $$ = t(fToken, $2); }
  ;

tokenList
  : tokenDecl                                       { $$ = t.list($1); }
  | tokenDecl tokenList                             { $$ = t.cons($1, $2); }
  ;

tokenDecl
  : atom
  | atom ':' phrase                                 { $$ = t.pair($1, $3); }
  ;

// ---- Vesk: production templates
//
// A template and its uses meet through a key, Name#Punctuation: foo:(A // B)+ has the key "foo"#"(//+".
// The parts of a key travel up as values, so templates nest to any depth. A `form` is Key#Operands.

prodClauseList
  : prodClause                                      { $$ = t.list($1); }
  | prodClause prodClauseList                       { $$ = t.cons($1, $2); }
  ;

prodClause
  : Prod nakedVariable '=' prodHeadRest localRules synAlt End
                                                    { $$ = t.productionTemplate($4, $5, $6, $2); }
  | Prod '$' coord '=' prodHeadRest localRules synAlt End
                                                    { $$ = t.productionTemplate($5, $6, $7, t(fDollar, $3)); }
  | Prod prodHeadRest localRules synAlt End         { $$ = t.productionTemplate($2, $3, $4, t(none)); }
  ;

prodHeadRest
  : prodNameAtom nakedVariable optTerminatorOp      { $$ = t.postfixForm($1, $2, $3); }
  | nakedVariable terminatorOp                      { $$ = t.postfixForm(t(none), $1, $2); }
  | prodName '(' prodParams ')' optTerminatorOp     { $$ = t.bracketForm($1, '(', $3, $5); }
  | prodName '[' prodParams ']' optTerminatorOp     { $$ = t.bracketForm($1, '[', $3, $5); }
  | prodName '{' prodParams '}' optTerminatorOp     { $$ = t.bracketForm($1, '{', $3, $5); }
  ;

prodName
  : prodNameAtom
  | %empty                                          { $$ = t(none); }
  ;

prodNameAtom: atom ':'                              { $$ = t.templateName($1); } ;

prodParams
  : prodParam                                       { $$ = t.list($1); }
  | prodParam Separator prodParams                  { $$ = t.cons($1, $3); }
  ;

prodParam
  : nakedVariable
  | '_'                                             { $$ = t.leaf(fWildcard); }
  ;

optTerminatorOp
  : %empty                                          { $$ = t.list(); }
  | terminatorOp
  ;

terminatorOp
  : Add                                             { $$ = t.tokenString(); }
  | FdMul                                           { $$ = t.tokenString(); }
  ;

localRules
  : %empty                                          { $$ = t.list(); }
  | localRulesSub In
  ;

localRulesSub
  : synClause                                       { $$ = t.list($1); }
  | synClause localRulesSub                         { $$ = t.cons($1, $2); }
  ;

// ---- Vesk: syntax rules

synClause
  : Syn atom synAlt End                             { $$ = t(fSyntaxRule, $2, t.list(), $3); }
  | Syn nakedVariable synAlt End                    { $$ = t(fSyntaxRule, $2, t.list(), $3); }
  | Syn synLabel '(' synParams ')' synAlt End       { $$ = t(fSyntaxRule, $2, $4, $6); }
  ;

synParams
  : %empty                                          { $$ = t.list(); }
  | synParam synParams                              { $$ = t.cons($1, $2); }
  ;

synParam
  : nakedVariable
  | '$'                                             { $$ = t.leaf(fDollar); }
  | '_'                                             { $$ = t.leaf(fWildcard); }
  ;

synAlt: synSeqs                                     { $$ = t(fSynAlternative, $1); } ;

synSeqs
  : synSeq                                          { $$ = t.list($1); }
  | synSeq Box synSeqs                              { $$ = t.cons($1, $3); }
  ;

synSeq
  : thisCoord nonEmptySeq                           { $$ = t.synSequence($2, $1); }
  | Skip coord optSynAction                         { $$ = t(fSynSequence, t.list(), $3, $2); }
  ;

optSynAction
  : %empty                                          { $$ = t.list(); }
  | Reduce inSequence                               { $$ = t.list(t(fSynAction, $2)); }
  ;

// The variables with which a sequence begins are local if `in` follows them, and applications if not.
// The value is Locals#Items, where Locals is none for a sequence without `in`.
nonEmptySeq
  : nakedVariable nonEmptySeq                       { $$ = t.addLeadingVariable($1, $2); }
  | In synPrims                                     { $$ = t.pair(t.list(), $2); }
  | synFirstItems                                   { $$ = t.pair(t(none), $1); }
  ;

synFirstItems
  : synRepeatedVariable synPrims                    { $$ = t.cons($1, $2); }
  | nakedVariable '=' synPrimNoAssign synPrims      { $$ = t.cons(t(fSynAssignment, $1, $3), $4); }
  | synPrimNoVar synPrims                           { $$ = t.cons($1, $2); }
  | optSynAction
  ;

synPrims
  : optSynAction
  | synPrim synPrims                                { $$ = t.cons($1, $2); }
  ;

synPrim
  : variable '=' synPrimNoAssign                    { $$ = t(fSynAssignment, $1, $3); }
  | synPrimNoAssign
  ;

synPrimNoAssign
  : nakedVariable                                   { $$ = t.application($1); }
  | synRepeatedVariable
  | synPrimNoVarNoAssign
  ;

synRepeatedVariable
  : nakedVariable terminatorOp coord     { $$ = t.instance(t.postfixForm(t(none), t.application($1), $2), $3); }
  ;

synPrimNoVar
  : '!' coord nakedVariable '=' synPrimNoAssign     { $$ = t(fSynAssignment, t(fEscape, $3, $2), $5); }
  | synPrimNoVarNoAssign
  ;

synPrimNoVarNoAssign
  : synInstTerm
  | prodNameAtom coord synInstTerm optTerminatorOp  { $$ = t.instance(t.postfixForm($1, $3, $4), $2); }
  | synInstTerm terminatorOp coord                  { $$ = t.instance(t.postfixForm(t(none), $1, $2), $3); }
  | prodName coord '(' synProdCallParams ')' optTerminatorOp
                                                    { $$ = t.instance(t.bracketForm($1, '(', $4, $6), $2); }
  | prodName coord '[' synProdCallParams ']' optTerminatorOp
                                                    { $$ = t.instance(t.bracketForm($1, '[', $4, $6), $2); }
  | prodName coord '{' synProdCallParams '}' optTerminatorOp
                                                    { $$ = t.instance(t.bracketForm($1, '{', $4, $6), $2); }
  ;

synInstTerm
  : atom                                            { $$ = t.application($1); }
  | synLabel coord '(' phraseList ')'               { $$ = t(fSynApplication, $1, $4); }
  ;

synLabel
  : AtomLabel                                       { $$ = t.leaf(fAtom, t.tokenAtom()); }
  | VariableLabel                                   { $$ = t.leaf(fVar, t.tokenAtom()); }
  ;

synProdCallParams
  : synAlt                                          { $$ = t.list($1); }
  | synAlt Separator synProdCallParams              { $$ = t.cons($1, $3); }
  ;

%%

// Names the tokens that could have come, if they are few, and else the one that did.
static int yyreport_syntax_error(const yypcontext_t* context, TreeBuilder& t) {
  constexpr int MaxListed = 4;
  const auto quoted = [](yysymbol_kind_t token) { return std::string("`") + yysymbol_name(token) + "'"; };

  yysymbol_kind_t expected[MaxListed];
  const int count = yypcontext_expected_tokens(context, expected, MaxListed);
  std::string message = count == 0 ? "unexpected token " + quoted(yypcontext_token(context)) : "";
  for (int i = 0; i < count; ++i) message += (i == 0 ? "expecting " : " or ") + quoted(expected[i]);
  t.reportParseError(std::move(message));
  return 0;
}
