// Placeholder until the overlap command lands.
#include "overlap/overlap.h"
namespace overlap {
void OLAP(state::State&, const std::string&, const std::string&, int,
          const std::vector<std::string>&) {}
}  // namespace overlap
