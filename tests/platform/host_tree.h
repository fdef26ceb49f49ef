// A temporary host tree with drive C (and optionally D) mapped onto two of
// its subdirectories, the way the DOS service tests use it.
#pragma once

#include <cstdlib>
#include <string>

#include "support/temp_tree.h"

class HostTree : public TempTree {
 public:
  HostTree() : TempTree("tova-dos") {}

  void map(const std::string& c = "c", const std::string& d = "") const {
    bool ok = d.empty() ? TempTree::map({{'C', c}}) : TempTree::map({{'C', c}, {'D', d}});
    if (!ok) std::abort();
  }
};
