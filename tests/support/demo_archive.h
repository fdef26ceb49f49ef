// The bundled demo archive copied into a test's tree.
#pragma once

#include <string>

#include "support/temp_tree.h"

// Copies demo/ to the relative path of the tree; dated, its files carry the
// dates of the morning after a session (its stamp_dates.sh), so that the
// new-file marks show. False when a step failed.
bool copy_demo_archive(const TempTree& tree, const std::string& relative, bool dated);

// Writes run.sh at the top of the tree: the build's tova on the dated copy
// of the demo at demo/ (drive D, and C a home of its own at home/), then
// "EXIT=" and its code, the pane kept. Returns the command that runs it, or
// "" when the copy failed.
std::string demo_tova_script(const TempTree& tree);
