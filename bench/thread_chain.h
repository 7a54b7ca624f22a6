// A procedure that leaves threads alive: chain(N, V) starts N threads, each waiting for its neighbour's
// variable to bind its own to that plus one, and answers the last variable. Binding that to 0 binds V to N.
#pragma once

inline constexpr const char* ThreadChain = R"(
        proc chain/2
          testNumber x0 0 more; funReturn x1
more:     allocateL2; move x1 y1; createVariableMove y0 x1
          thread made; move y0 x0; inlinePlus1 x0 x0; unify x0 y1; deAllocateL2; return
made:     inlineMinus1 x0 x0; deAllocateL2; fastTailCall chain
        end
)";
