// What the debugger and the stack descriptions are told about a place in compiled code.
#pragma once

#include <optional>

#include "terms/procedure.h"

struct CodePosition {
  TermWord file;
  int line;  // Negative at a breakpoint.
  int column;
  TermWord kind;
};

// What a debugEntry or debugExit instruction says.
CodePosition positionOfDebugInstruction(const CodeWord* pc);

// That of the first debug instruction from `pc` to the end of its procedure.
std::optional<CodePosition> qx_codePosition(CodeWord* pc);

// The same, or else the position of the procedure's definition.
CodePosition positionInProcedure(CodeWord* pc, const CodeWord* definition);

// When the block that holds `pc` was made, or 0, as a term.
TermWord codeTimeStamp(const CodeWord* pc);

// Stands for a frame's id where the frame's variables are wanted instead.
inline constexpr int NoFrameId = -1;

// entry('PC':_ column:_ data:_ file:_ kind:call line:_ origin:procedureFrame time:_ vars:_ or frameID:_)
TermWord qx_procFrameRecord(CodeWord* pc, const CodeWord* definition, int frameId, TermWord* y,
                            ProcedureConst* g);

// v('Y':Pairs 'G':Pairs), with a pair Name#Value for each register that has both.
TermWord qx_frameVarList(CodeWord* pc, TermWord* y, ProcedureConst* g);
