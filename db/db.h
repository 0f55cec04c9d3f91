// The SQL layer: connections, cursors, built selects and the SQL values.
// This header gathers the headers of the folder.
//
// Map of the folder: README.md beside this file.
#pragma once

#include "db/databasevalue.h"
#include "db/dataset.h"
#include "db/dbtablefieldvalue.h"
#include "db/dbtablevalue.h"
#include "db/execsql.h"
#include "db/fieldtable.h"
#include "db/qtablevalue.h"
#include "db/sqlbuilders.h"
#include "db/sqldriver.h"
#include "db/sqlscript.h"
