// The library behind the built-in script functions and commands: this
// header gathers the headers of the folder.
//
// Map of the folder: README.md beside this file.
#pragma once

#include "values/callframe.h"
#include "builtins/arraybuiltins.h"
#include "builtins/collectionbuiltins.h"
#include "builtins/constructorbuiltins.h"
#include "builtins/containerbuiltins.h"
#include "builtins/datebuiltins.h"
#include "builtins/distancebuiltins.h"
#include "builtins/distbuiltins.h"
#include "builtins/elementarybuiltins.h"
#include "builtins/filehandlers.h"
#include "builtins/geometrybuiltins.h"
#include "builtins/groupbuiltins.h"
#include "builtins/infintbuiltins.h"
#include "builtins/logicalbuiltins.h"
#include "builtins/matchbuiltins.h"
#include "builtins/matrixbuiltins.h"
#include "containers/matrixmisc.h"
#include "builtins/minimize.h"
#include "builtins/objectbuiltins.h"
#include "builtins/oligotm.h"
#include "builtins/randombuiltins.h"
#include "builtins/sparsebuiltins.h"
#include "builtins/spec_funcs.h"
#include "builtins/statbuiltins.h"
#include "builtins/textbuiltins.h"
#include "builtins/vunmath.h"
#include "containers/vunmatrix.h"
