#include "flow/grid.hpp"

#include "flow/section.hpp"

namespace aquifer2d {

head_grid head;
double top_head[grid_columns];

void init_problem()
{
    // The head rises linearly across the top, one rounded product per column;
    // the exact doubles matter, since ten of them lie within 1e-16 of a
    // three-decimal rounding tie in the printed table.
    const section_parameters fixed;
    for (int j = first_column; j <= last_column; ++j) {
        top_head[j] = prescribed_top_head(fixed, j, dx);
    }
}

} // namespace aquifer2d
