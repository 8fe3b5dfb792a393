// aquifer2d-flow: the water budget and the flow field of the converged heads.
#include "flow_program.hpp"

#include <cstddef>

int main(int argc, char** argv)
{
    return aquifer2d::run_flow({argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)});
}
