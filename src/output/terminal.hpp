// Whether a stream is a terminal, which the C++ library cannot tell: one
// source file per platform, chosen by the build.
#pragma once

#include <cstdio>

namespace aquifer2d {

bool is_terminal(std::FILE* file);

} // namespace aquifer2d
