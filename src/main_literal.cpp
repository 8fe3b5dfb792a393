// aquifer2d_literal: the same program solving with the literal sweeps, as the
// reference for timing the production one.
#include "program.hpp"

int main()
{
    return aquifer2d::run(aquifer2d::solve_literal);
}
