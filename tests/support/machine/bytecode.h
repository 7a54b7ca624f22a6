// The tests' bytecode builder. It reads instructions as text, one for each line or between semicolons:
//
//           proc length/1                  % Defines a procedure, up to its `end`.
//             match x0 other nil=>empty pair=>more
//   more:     getVarVar x1 x0; fastCall length; getReturn x0; inlinePlus1 x0 x0; funReturn x0
//   empty:    putConstant 0 x0; funReturn x0
//   other:    failure
//           end
//           putConstant [a b c] x0; fastCall length; getReturn x0
//           putConstant Result x1; unify x0 x1
//           return
//
// The letters that end an instruction's name may be left to the registers. Operands come in the order of the
// instruction table. Terms are written as term_text.h says, an arity as a width or as a list of features, and
// a label, which belongs to its procedure, as a word. The other forms are:
//
//   proc name/arity [x3] [(x0 y1 g0)] [copy]    where it goes, what it captures, and whether its code is
//   copied fastCall name, fastTailCall name            a procedure of the same text, once its definition has
//   run setPredicateRef name marshalledFastCall Term arity [tail] genCall g0 label/arity [method] [tail]
//   applMeth label/arity x0
//   callBI Module.name x0 x1 x2                 inputs, then outputs; testBI has a label after them
//   match x0 else key=>label ...                a key is a literal, a number, label/arity or the word pair
//
// The code can be pickled, unless it names the builtins of system modules or holds variables. Malformed text
// throws std::invalid_argument.
#pragma once

#include "tests/support/machine/term_text.h"

// The procedure whose body the text is.
ProcedureConst* assembleProcedure(std::string_view text, uint32_t arity, NamedTerms& variables);
