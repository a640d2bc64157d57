// Start and end of libmrq100.so: when the library is loaded, the start steps of its units run in
// their order; when it is unloaded or the process ends, their end steps run in reverse. A start
// that fails leaves the package unstarted with its message in MrqStartupError for the host.
#include "explorer/model/Mrqunits.h"

namespace {

struct TPackageLife {
  TPackageLife() { MrqUnits().Start(); }
  ~TPackageLife() { MrqUnits().End(); }
  TPackageLife(const TPackageLife&) = delete;
  TPackageLife& operator=(const TPackageLife&) = delete;
};

const TPackageLife kPackageLife;

}  // namespace
