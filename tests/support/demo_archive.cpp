/*
 * Builds the demo tree by running cp and sh as child processes, where a nonzero exit code from
 * either fails the whole copy.
 */
#include "support/demo_archive.h"

#include "support/process_runner.h"

bool copy_demo_archive(const TempTree& tree, const std::string& relative, bool dated) {
  // The destination must not exist yet: cp -a would put the copy inside it, as relative/demo.
  std::string demo = std::string(TOVA_SOURCE_DIR) + "/demo";
  if (run_process({"/bin/cp", "-a", demo, tree.path(relative)}).exit_code != 0) return false;
  return !dated || run_process({"/bin/sh", tree.path(relative + "/stamp_dates.sh")}).exit_code == 0;
}

std::string demo_tova_script(const TempTree& tree) {
  if (!copy_demo_archive(tree, "demo", true)) return "";
  tree.dir("home");
  tree.file("run.sh", "cd " + tree.path("demo") + "\nTOVA_DRIVES='D=" + tree.path("demo") +
                          ";C=" + tree.path("home") + ";Z=/' TOVA_DEMO=D: " + TOVA_BUILD_DIR +
                          "/tova\necho EXIT=$?\nsleep 60\n");
  return "sh " + tree.path("run.sh");
}
