// The exact solution of a section whose conductances do not vary along its
// rows, by a transform along the rows and a tridiagonal solve down the
// columns for each of its modes.
#pragma once

#include "flow/direct_solver.hpp"
#include "flow/section.hpp"

#include <optional>

namespace aquifer2d {

// Where every face along row i conducts a_i, every face under it c_i, and
// each side is closed or holds one head in every row, the equations of row
// i are a_i L h + (the row's vertical terms), L the same second difference
// of a row for every row: 2 h_j - h_{j-1} - h_{j+1} within it, and at each
// end the closed face's mirror (diagonal 1) or the head's face conducting
// twice towards the face's head (diagonal 3). L's eigenvectors are those of
// a transform that depends only on the two ends:
enum class row_transform {
    cosine,              // both sides closed: cos(pi k (j - 1/2) / m), FFTW's REDFT10
    sine,                // both sides heads: sin(pi (k + 1) (j - 1/2) / m), RODFT10
    quarter_wave_cosine, // left closed, right a head: cos(pi (k + 1/2) (j - 1/2) / m), REDFT11
    quarter_wave_sine,   // left a head, right closed: sin(pi (k + 1/2) (j - 1/2) / m), RODFT11
};

// The transform that separates the section's equations, or nothing where
// they do not separate: every face along row i, apart from the two sides,
// equal bit for bit across the row, each side's face of a head twice that
// (a closed one enters no equation), and every face under row i equal bit
// for bit across the row where it enters the equations (not a top of
// recharge, not a closed base). The top's heads may differ by column: they
// are known terms.
std::optional<row_transform> separating_transform(const section& s);

// Whether this build has the transforms; without them every section is
// factored.
bool transform_solver_built();

// Solves a section that separating_transform accepts, as solve_direct does:
// fills the grid with the solution, the prescribed top and the ghost cells,
// refines it against the same residuals in twice a double's precision and
// reports the same error. Returns false for a section that does not
// separate, or whose modes' systems are singular.
bool solve_by_transform(const section& s, const section_view& g, direct_refinement& refinement);

} // namespace aquifer2d
