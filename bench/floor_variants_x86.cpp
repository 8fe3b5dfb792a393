// On x86-64 every pass variant has its floor.
#include "floor.hpp"

namespace aquifer2d::bench {

floor_function floor_of(const pass_variant& pass)
{
    return pass.run == run_pass_avx512     ? run_floor_avx512
           : pass.run == run_pass_avx2     ? run_floor_avx2
           : pass.run == run_pass_baseline ? run_floor_baseline
                                           : nullptr;
}

} // namespace aquifer2d::bench
