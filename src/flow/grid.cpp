#include "flow/grid.hpp"

#include "flow/section.hpp"

namespace aquifer2d {

head_grid head;
double top_head[grid_columns];

void init_problem()
{
    // The head rises linearly across the top, one rounded product per column;
    // the exact doubles matter, since ten of them lie within 1e-16 of a
    // three-decimal rounding tie in the printed table. The fixed section has
    // no relief, which would add a zero: its rise alone is its head, and the
    // program needs no sine (nor the library of one).
    const section_parameters fixed;
    for (int j = first_column; j <= last_column; ++j) {
        top_head[j] = rising_top_head(fixed, j, dx);
    }
}

} // namespace aquifer2d
