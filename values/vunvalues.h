// The value model: every script value and the named objects that hold them.
// This header gathers the core headers of the folder.
//
// Map of the folder: README.md beside this file.
#pragma once

#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valueconversions.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"
#include "values/values.h"
