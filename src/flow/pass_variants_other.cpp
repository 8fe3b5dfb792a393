// Where no wide variant is built, the baseline pass is the only one; the
// compiler still maps its vectors onto whatever the target has.
#include "flow/pass.hpp"

namespace aquifer2d {

std::span<const pass_variant> pass_variants()
{
    static const pass_variant only[] = {{"baseline", run_pass_baseline, false, pass_baseline_lanes}};
    return only;
}

} // namespace aquifer2d
