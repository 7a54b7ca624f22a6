// Views of set values and set variables.
#pragma once

#include "constraints/fs_variable.h"
#include "constraints/view.h"

using FsVarView = VarView<FsKind>;
using FsViews = ViewArray<FsKind>;
