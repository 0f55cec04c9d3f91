// Real ranges and norm numbering for the variant values, and the norm names
// of the scripts. The range class and the norm numbers live with the vector
// norms in the container layer, which reports its value ranges with them;
// this header makes them available here.
#pragma once

#include "containers/vunnorm.h"

class VunString;

// The norm a script names: the name in lower case, as a whole word, "range"
// 1, "rmsd" 2, "linf" or "linfinity" 5, "l1", "cityblock" or "manhattan" 3,
// "l2" or "euclidean" 4; any other text (surrounding blanks included) and the
// null string give 0.
VunNormType normTypeByName(const VunString& name);
