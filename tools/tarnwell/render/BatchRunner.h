#pragma once

#include "render/BatchPlan.h"
#include "render/Render.h"

#include <iosfwd>

namespace tarnwell::cli
{
// Renders every item of a plan with the settings of `common` (its input and output are ignored),
// `jobs` files at a time, each on its own thread with its own processor. A file that fails is
// reported in its one line and the others go on. Lines come out in the plan's order: each file's
// summary to out, its error to err; then one line that counts the files done and failed. With
// showProgress, one bar on err follows the whole batch: files done, audio rendered, speed.
// Returns 0 when every file was rendered, 1 when any failed, 130 when interrupted (the files
// under way are not written; those finished stay).
int runBatch (const std::vector<BatchItem>& plan, const RenderJob& common, int jobs, bool showProgress,
              std::ostream& out, std::ostream& err);

// What -j takes when not given: one job per core.
int defaultJobCount();
} // namespace tarnwell::cli
