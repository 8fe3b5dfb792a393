// aquifer2d: steady-state hydraulic head in an anisotropic aquifer
// cross-section. It reads nothing and ignores its arguments: the problem is
// fixed.
#include "program.hpp"

int main()
{
    return aquifer2d::run(aquifer2d::solve);
}
