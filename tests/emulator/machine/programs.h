// Procedures that several tests run, as a plain compiler would emit them.
#pragma once

#include <string>

// Assembler texts of small recursive procedures on numbers and lists. Arguments arrive in x
// registers, and what must outlive a call is kept in a y slot: fib keeps n in y0, then reuses that
// slot for fib(n-1) while fib(n-2) runs.
inline const std::string Fib = R"(
  proc fib/1
          putConstant 2 x1; testLT x0 x1 x2 deeper; funReturn x0
  deeper: allocateL1; move x0 y0
          inlineMinus1 x0 x0; fastCall fib; getReturn x1
          move y0 x0; move x1 y0; putConstant 2 x1; inlineMinus x0 x1 x0; fastCall fib; getReturn x1
          move y0 x0; inlinePlus x0 x1 x0; funReturn x0
  end
)";

// Returns z, the third argument, unless y < x. Otherwise y3, y0 and x2 take the results of the
// calls that start with x-1, y-1 and z-1, and the frame is dropped before the last call, a tail
// call.
inline const std::string Tak = R"(
  proc tak/3
          testLT x1 x0 x3 done
          allocateL4; moveMove x0 y0 x1 y1; move x2 y2
          inlineMinus1 x0 x0; fastCall tak; getReturn y3
          moveMove y1 x0 y2 x1; move y0 x2; inlineMinus1 x0 x0; fastCall tak; getReturn x3
          moveMove y2 x0 y0 x1; moveMove y1 x2 x3 y0; inlineMinus1 x0 x0; fastCall tak; getReturn x2
          moveMove y3 x0 y0 x1; deAllocateL4; fastTailCall tak
  done:   funReturn x2
  end
)";

// The last argument of each is its output.
inline const std::string NaiveReverse = R"(
  proc append/3
          match x0 other nil=>empty pair=>more
  more:   getVarVar x3 x0; getListValVar x2 x3 x2; fastTailCall append
  empty:  unify x1 x2; return
  other:  failure
  end
  proc nrev/2
          match x0 other nil=>empty pair=>more
  more:   allocateL3; getVarVar y0 x0; move x1 y1; createVariableMove y2 x1; fastCall nrev
          putList x1; setValue y0; setConstant nil
          moveMove y2 x0 y1 x2; deAllocateL3; fastTailCall append
  empty:  getLiteral nil x1; return
  other:  failure
  end
)";
