// Following moved and renamed files: among an import's new files, those that
// are a catalogued file now missing from its place, so the row moves (and
// keeps its tags) instead of a second row being made.
#pragma once

#include <string>
#include <vector>

#include "catalogue/BatchPlan.h"
#include "catalogue/CatalogueStore.h"

// The moves among newFiles: a catalogued file with a stored fingerprint
// whose location is gone, and exactly one new file of its size and sampled
// hash (read now, for the new files of a missing file's size only), while no
// other catalogued file present has that content (then it is a duplicate,
// not a move). Several missing files or several new files of one content
// are not moved: which went where cannot be told. Each move carries the new
// place's folder tags to add and the old place's it lacks, to drop.
std::vector<CatalogueMove> findMoves(const std::vector<PlannedFile>& newFiles, CatalogueStore& store,
                                     const platform::PathForm& form);
