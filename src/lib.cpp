#include "lib.hpp"

namespace okaylight {

int run(int, char**) { return 0; }

}  // namespace okaylight
