// Views of integers, boolean variables and finite-domain variables.
#pragma once

#include "constraints/fd_variable.h"
#include "constraints/view.h"

using FdVarView = VarView<FdKind>;
using FdViews = ViewArray<FdKind>;
