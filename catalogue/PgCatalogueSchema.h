// The catalogue's tables on a PostgreSQL server: made, recognised and
// upgraded. A catalogue this program makes carries a marker table
// (DravenmossCatalogue) with its schema version, so tables that merely share
// the catalogue's names are never taken for one.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

// The schema version this program makes and writes into the marker. 1 was
// the catalogue before the marker: the same tables, locations and tag names
// kept unique by btree indexes (which refuse a text longer than about 2.7 kB).
constexpr int kServerSchemaVersion = 2;

// On candidate, inside its open transaction: true when the database holds a
// catalogue this program made, as the lines to print for its three tables say
// ("Files Table exists." ...). A database without any of the tables is given
// them (and the marker) when create is set; one made before the marker is
// recognised by its exact tables, columns, types and unique constraints, and
// upgraded (unique indexes of any length, the marker) when the role may
// change it, else used as it is. Anything else, and a marker of a newer
// version, is refused: false with the reason in failure, the transaction to
// be rolled back so the database stays exactly as it was.
bool prepareServerCatalogue(PGconn* candidate, bool create, std::vector<std::string>& lines, std::string& failure);
