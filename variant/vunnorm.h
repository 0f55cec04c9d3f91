// Real ranges and norm numbering for the variant values. The range class and
// the norm numbers live with the vector norms in the container layer, which
// reports its value ranges with them; this header makes them available here.
#pragma once

#include "containers/vunnorm.h"
