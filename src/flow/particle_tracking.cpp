#include "flow/particle_tracking.hpp"

#include "flow/darcy_flow.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace aquifer2d {

namespace {

constexpr double never = std::numeric_limits<double>::infinity();

// log1p(r) / r and expm1(w) / w, each 1 at 0, its limit: the factors by
// which a speed changing linearly stretches a time and a distance against
// the uniform motion. Nearly every crossing has a small argument, for which
// the series (Estrin's scheme, the first term added last) is as accurate as
// the library's functions and far quicker, and free of their cancellation
// in the uniform limit; the library's functions take the rest.
bool small_for_log(double r)
{
    return std::fabs(r) <= 0x1p-5;
}

bool small_for_exp(double w)
{
    return std::fabs(w) <= 0x1p-4;
}

double log_series(double r)
{
    // The sum of (-r)^k / (k + 1), k = 0..11: the next term is below 2^-56
    // for |r| <= 2^-5.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double p0 = -1.0 / 2.0 + 1.0 / 3.0 * r;
    const double p1 = -1.0 / 4.0 + 1.0 / 5.0 * r;
    const double p2 = -1.0 / 6.0 + 1.0 / 7.0 * r;
    const double p3 = -1.0 / 8.0 + 1.0 / 9.0 * r;
    const double p4 = -1.0 / 10.0 + 1.0 / 11.0 * r;
    const double p5 = -1.0 / 12.0;
    return 1.0 + r * ((p0 + p1 * r2) + (p2 + p3 * r2) * r4 + (p4 + p5 * r2) * (r4 * r4));
}

double exp_series(double w)
{
    // The sum of w^k / (k + 1)!, k = 0..8: the next term is below 2^-57 for
    // |w| <= 2^-4.
    const double w2 = w * w;
    const double p0 = 1.0 / 2.0 + 1.0 / 6.0 * w;
    const double p1 = 1.0 / 24.0 + 1.0 / 120.0 * w;
    const double p2 = 1.0 / 720.0 + 1.0 / 5040.0 * w;
    const double p3 = 1.0 / 40320.0 + 1.0 / 362880.0 * w;
    return 1.0 + w * ((p0 + p1 * w2) + (p2 + p3 * w2) * (w2 * w2));
}

double log_ratio(double r)
{
    return small_for_log(r) ? log_series(r) : std::log1p(r) / r;
}

double exp_ratio(double w)
{
    return small_for_exp(w) ? exp_series(w) : std::expm1(w) / w;
}

// The speed at f, exactly u0 on one face and u1 on the other.
double speed_at(double f, double u0, double u1)
{
    return (1.0 - f) * u0 + f * u1;
}

} // namespace

face_flows compute_face_flows(const section& s, const section_view& h)
{
    face_flows f{h.solved_rows, h.columns, s.dx, s.dy, s.left_side, s.rows_above, {}, {}};
    const auto m = static_cast<std::size_t>(h.columns);
    f.along_flows.reserve(static_cast<std::size_t>(h.solved_rows) * (m + 1));
    f.across_flows.reserve((static_cast<std::size_t>(h.solved_rows) + 1) * m);
    for (int i = first_row; i <= h.solved_rows; ++i) {
        for (int j = 0; j <= h.columns; ++j) {
            f.along_flows.push_back(face_flow_x(s, h, i, j));
        }
    }
    for (int i = top_row; i <= h.solved_rows; ++i) {
        for (int j = first_column; j <= h.columns; ++j) {
            f.across_flows.push_back(face_flow_z(s, h, i, j));
        }
    }
    return f;
}

namespace {

// Calls take(face, flow, point) for each face through which water enters
// the solved cells, in the order of release_points, `point` the cell point
// at which the face begins (fraction 0 along it).
template <class F>
void for_each_inflow_face(const face_flows& f, F take)
{
    const int n = f.rows;
    const int m = f.columns;
    for (int j = first_column; j <= m; ++j) {
        if (f.across(top_row, j) > 0.0) {
            take(section_face::top, f.across(top_row, j), cell_point{first_row, j, 0.0, 0.0});
        }
    }
    for (int i = first_row; i <= n; ++i) {
        if (f.along(i, 0) > 0.0) {
            take(section_face::left, f.along(i, 0), cell_point{i, first_column, 0.0, 0.0});
        }
    }
    for (int i = first_row; i <= n; ++i) {
        if (f.along(i, m) < 0.0) {
            take(section_face::right, -f.along(i, m), cell_point{i, m, 1.0, 0.0});
        }
    }
    for (int j = first_column; j <= m; ++j) {
        if (f.across(n, j) < 0.0) {
            take(section_face::base, -f.across(n, j), cell_point{n, j, 0.0, 1.0});
        }
    }
}

} // namespace

double inflow_of(const face_flows& f)
{
    double total = 0.0;
    for_each_inflow_face(f, [&](section_face, double flow, cell_point) { total += flow; });
    return total;
}

std::vector<release_point> release_points(const face_flows& f, int count)
{
    struct inflow_face {
        section_face face;
        double flow;
        cell_point at;
    };
    std::vector<inflow_face> faces;
    for_each_inflow_face(f, [&](section_face face, double flow, cell_point at) {
        faces.push_back({face, flow, at});
    });
    double total = 0.0;
    for (const inflow_face& face : faces) {
        total += face.flow;
    }
    std::vector<release_point> points;
    if (faces.empty() || count <= 0) {
        return points;
    }
    points.reserve(static_cast<std::size_t>(count));
    double before = 0.0; // the inflow of the faces before this one
    int k = 0;           // the particles placed
    for (std::size_t face = 0; face < faces.size(); ++face) {
        const inflow_face& here = faces[face];
        const double after = before + here.flow;
        // Each particle whose share lies on this face, the last face taking
        // any that the rounding of the sums leaves beyond it.
        for (; k < count; ++k) {
            const double target = (k + 0.5) / count * total;
            if (target >= after && face + 1 < faces.size()) {
                break;
            }
            const double along = std::clamp((target - before) / here.flow, 0.0, 1.0);
            cell_point p = here.at;
            if (here.face == section_face::top || here.face == section_face::base) {
                p.fx = along;
            } else {
                p.fz = along;
            }
            points.push_back({p, here.face});
        }
        before = after;
    }
    return points;
}

face_exit exit_of_cell(double f, double u0, double u1)
{
    const double u = speed_at(f, u0, u1);
    const int side = u > 0.0 && u1 > 0.0 ? 1 : u < 0.0 && u0 < 0.0 ? -1 : 0;
    if (side == 0) {
        return {never, 0};
    }
    // f (t) = f + u (exp (a t) - 1) / a reaches the face when exp (a t) = 1
    // + a q, q the distance over the speed here.
    const double q = (side > 0 ? 1.0 - f : f) / std::fabs(u);
    return {q * log_ratio((u1 - u0) * q), side};
}

double moved_in_cell(double f, double u0, double u1, double t)
{
    const double u = speed_at(f, u0, u1);
    if (u == 0.0) {
        return f;
    }
    return std::clamp(f + u * t * exp_ratio((u1 - u0) * t), 0.0, 1.0);
}

namespace {

// A particle on its way: where it is, the time so far at unit porosity, the
// faces it has crossed, and where it left (none while it has not, or at a
// stagnation point once it has stopped).
struct particle {
    cell_point at;
    double elapsed;
    int crossings;
    section_face left_through;
};

// Moves the particle across one face of its cell, out of the section or
// into the next cell; false where it has ended, through a face of the
// section or at a stagnation point. `per_cell` turns a face's flow into the
// speed in cells per unit time, its sign the direction of tracking.
bool cross_face(const face_flows& f, double per_cell, particle& q)
{
    cell_point& p = q.at;
    const double u0 = f.along(p.row, p.column - 1) * per_cell;
    const double u1 = f.along(p.row, p.column) * per_cell;
    const double w0 = f.across(p.row - 1, p.column) * per_cell;
    const double w1 = f.across(p.row, p.column) * per_cell;
    const double u = speed_at(p.fx, u0, u1);
    const double w = speed_at(p.fz, w0, w1);
    const int sx = u > 0.0 && u1 > 0.0 ? 1 : u < 0.0 && u0 < 0.0 ? -1 : 0;
    const int sz = w > 0.0 && w1 > 0.0 ? 1 : w < 0.0 && w0 < 0.0 ? -1 : 0;
    // Each crossing enters a cell of lower head (backward, higher), so no
    // path crosses more faces than there are cells: the bound is a guard.
    if ((sx == 0 && sz == 0) || q.crossings > f.rows * static_cast<long>(f.columns)) {
        q.left_through = section_face::none;
        return false;
    }
    // The earlier exit. A time to a face lies between the distance over the
    // larger and over the smaller of the speeds on the way, which most
    // often decides without either time.
    const double x_distance = sx > 0 ? 1.0 - p.fx : p.fx;
    const double z_distance = sz > 0 ? 1.0 - p.fz : p.fz;
    const double ux = std::fabs(u);
    const double uxe = std::fabs(sx > 0 ? u1 : u0);
    const double wz = std::fabs(w);
    const double wze = std::fabs(sz > 0 ? w1 : w0);
    bool along_x = sz == 0;
    bool timed = false;
    double t = 0.0;
    if (sx != 0 && sz != 0) {
        if (x_distance * std::max(wz, wze) < z_distance * std::min(ux, uxe)) {
            along_x = true;
        } else if (!(z_distance * std::max(ux, uxe) < x_distance * std::min(wz, wze))) {
            // At a corner, along x first; the crossing down or up follows in
            // no time from the next cell.
            const double tx = x_distance / ux * log_ratio((u1 - u0) * (x_distance / ux));
            const double tz = z_distance / wz * log_ratio((w1 - w0) * (z_distance / wz));
            along_x = tx <= tz;
            t = along_x ? tx : tz;
            timed = true;
        }
    }
    if (!timed) {
        t = along_x ? x_distance / ux * log_ratio((u1 - u0) * (x_distance / ux))
                    : z_distance / wz * log_ratio((w1 - w0) * (z_distance / wz));
    }
    // Flows so far below the rest that they are noise, subnormal speeds
    // that would take longer than a double holds to cross the cell: the
    // particle never gets across, as at a stagnation point.
    if (!(t <= std::numeric_limits<double>::max())) {
        q.left_through = section_face::none;
        return false;
    }
    q.elapsed += t;
    ++q.crossings;
    if (along_x) {
        p.fz = w == 0.0 ? p.fz : std::clamp(p.fz + w * t * exp_ratio((w1 - w0) * t), 0.0, 1.0);
        p.fx = sx > 0 ? 1.0 : 0.0;
        const bool out = sx < 0 ? p.column == first_column : p.column == f.columns;
        if (out) {
            q.left_through = sx < 0 ? section_face::left : section_face::right;
            return false;
        }
        p.column += sx;
        p.fx = 1.0 - p.fx;
    } else {
        p.fx = u == 0.0 ? p.fx : std::clamp(p.fx + u * t * exp_ratio((u1 - u0) * t), 0.0, 1.0);
        p.fz = sz > 0 ? 1.0 : 0.0;
        const bool out = sz < 0 ? p.row == first_row : p.row == f.rows;
        if (out) {
            q.left_through = sz < 0 ? section_face::top : section_face::base;
            return false;
        }
        p.row += sz;
        p.fz = 1.0 - p.fz;
    }
    return true;
}

// The speeds in cells per unit of time at unit porosity: a face's flow over
// the face and over the cell's length across it, dy dx both ways.
double speed_per_flow(const face_flows& f, tracking direction)
{
    return (direction == tracking::forward ? 1.0 : -1.0) / (f.dx * f.dy);
}

} // namespace

path_end track_path(const face_flows& f, double porosity, cell_point start, tracking direction,
                    std::vector<path_point>* points)
{
    const double per_cell = speed_per_flow(f, direction);
    particle q{start, 0.0, 0, section_face::none};
    if (points != nullptr) {
        points->clear();
        points->push_back({x_of(f, start), depth_of(f, start), 0.0});
    }
    for (;;) {
        const bool going = cross_face(f, per_cell, q);
        if (!going && q.left_through == section_face::none) {
            break; // stopped where it was
        }
        if (points != nullptr) {
            points->push_back({x_of(f, q.at), depth_of(f, q.at), porosity * q.elapsed});
        }
        if (!going) {
            break;
        }
    }
    return {q.at, q.left_through, porosity * q.elapsed, q.crossings};
}

bool times_within_doubles(const face_flows& f, double porosity)
{
    double largest = 0.0;
    for (const std::vector<double>* flows : {&f.along_flows, &f.across_flows}) {
        for (const double flow : *flows) {
            largest = std::max(largest, std::fabs(flow));
        }
    }
    if (largest == 0.0) {
        return true; // nothing moves, and no time is taken
    }
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    // In cells per unit of time, as the tracking moves, over a path as long
    // as the section is wide and deep.
    const double least_rate = unit * largest * speed_per_flow(f, tracking::forward);
    const double cells = static_cast<double>(f.rows) + f.columns;
    return least_rate >= std::numeric_limits<double>::min() && std::isfinite(porosity * cells / least_rate);
}

std::vector<double> cell_ages(const face_flows& f, double porosity)
{
    // Many backward paths at once, each step taken stage by stage across all
    // of them: one path's step is a chain of dependent operations too long
    // for the processor to see the next path's beside it, while a stage of
    // many paths is many independent operations. Every stage computes what
    // cross_face computes, in the same operations, so that each age is that
    // of track_path to the bit; what cross_face reaches by a rare branch (a
    // choice the bounds leave open, the library's functions, the end of a
    // path) is taken here by the same branch lane by lane.
    constexpr int lanes = 16;
    const double per_cell = speed_per_flow(f, tracking::backward);
    const std::size_t cells = static_cast<std::size_t>(f.rows) * static_cast<std::size_t>(f.columns);
    const long most = f.rows * static_cast<long>(f.columns);
    std::vector<double> ages(cells, never);
    particle lane[lanes];
    std::size_t cell_of[lanes] = {};
    bool busy[lanes] = {};
    std::size_t next = 0;
    // A lane with no cell left stands idle in the first, which keeps its
    // stages reading within the section.
    const auto start = [&](int l) {
        busy[l] = next < cells;
        const std::size_t cell = busy[l] ? next++ : 0;
        const auto i = static_cast<int>(cell / static_cast<std::size_t>(f.columns)) + first_row;
        const auto j = static_cast<int>(cell % static_cast<std::size_t>(f.columns)) + first_column;
        lane[l] = {{i, j, 0.5, 0.5}, 0.0, 0, section_face::none};
        cell_of[l] = cell;
    };
    const auto finish = [&](int l) {
        if (lane[l].left_through != section_face::none) {
            ages[cell_of[l]] = porosity * lane[l].elapsed;
        }
        start(l);
    };
    for (int l = 0; l < lanes; ++l) {
        start(l);
    }
    double u0[lanes], u1[lanes], w0[lanes], w1[lanes], u[lanes], w[lanes];
    double distance[lanes], speed_here[lanes], exit_gradient[lanes], other_gradient[lanes];
    double ratio[lanes], factor[lanes], t[lanes];
    int sx[lanes], sz[lanes];
    bool along_x[lanes], open[lanes];
    while (std::any_of(std::begin(busy), std::end(busy), [](bool b) { return b; })) {
        // The speeds, the faces each coordinate moves towards, and the exit
        // the bounds decide.
        for (int l = 0; l < lanes; ++l) {
            const cell_point& p = lane[l].at;
            u0[l] = f.along(p.row, p.column - 1) * per_cell;
            u1[l] = f.along(p.row, p.column) * per_cell;
            w0[l] = f.across(p.row - 1, p.column) * per_cell;
            w1[l] = f.across(p.row, p.column) * per_cell;
            u[l] = speed_at(p.fx, u0[l], u1[l]);
            w[l] = speed_at(p.fz, w0[l], w1[l]);
            sx[l] = u[l] > 0.0 && u1[l] > 0.0 ? 1 : u[l] < 0.0 && u0[l] < 0.0 ? -1 : 0;
            sz[l] = w[l] > 0.0 && w1[l] > 0.0 ? 1 : w[l] < 0.0 && w0[l] < 0.0 ? -1 : 0;
            const double x_distance = sx[l] > 0 ? 1.0 - p.fx : p.fx;
            const double z_distance = sz[l] > 0 ? 1.0 - p.fz : p.fz;
            const double ux = std::fabs(u[l]);
            const double uxe = std::fabs(sx[l] > 0 ? u1[l] : u0[l]);
            const double wz = std::fabs(w[l]);
            const double wze = std::fabs(sz[l] > 0 ? w1[l] : w0[l]);
            const bool x_first =
                (sx[l] != 0) &
                ((sz[l] == 0) | (x_distance * std::max(wz, wze) < z_distance * std::min(ux, uxe)));
            const bool z_first =
                (sz[l] != 0) &
                ((sx[l] == 0) | (z_distance * std::max(ux, uxe) < x_distance * std::min(wz, wze)));
            open[l] = !(x_first | z_first) | (lane[l].crossings > most) | !busy[l];
            along_x[l] = x_first;
            distance[l] = x_first ? x_distance : z_distance;
            speed_here[l] = x_first ? ux : wz;
            exit_gradient[l] = x_first ? u1[l] - u0[l] : w1[l] - w0[l];
            other_gradient[l] = x_first ? w1[l] - w0[l] : u1[l] - u0[l];
        }
        // The exit time's factor, by its series: plain arithmetic, which the
        // compiler may take two or more lanes at a time in vector
        // registers, each lane's result the same.
        for (int l = 0; l < lanes; ++l) {
            const double q = distance[l] / speed_here[l];
            ratio[l] = exit_gradient[l] * q;
            t[l] = q;
            factor[l] = log_series(ratio[l]);
        }
        // The rare ones lane by lane: the library's logarithm, and the
        // choices the bounds leave open, as cross_face makes them.
        for (int l = 0; l < lanes; ++l) {
            if (!busy[l]) {
                continue;
            }
            if (open[l]) {
                particle& q = lane[l];
                if ((sx[l] == 0 && sz[l] == 0) || q.crossings > most) {
                    q.left_through = section_face::none;
                    finish(l);
                    open[l] = true; // its step is done
                    continue;
                }
                const double x_distance = sx[l] > 0 ? 1.0 - q.at.fx : q.at.fx;
                const double z_distance = sz[l] > 0 ? 1.0 - q.at.fz : q.at.fz;
                const double ux = std::fabs(u[l]);
                const double wz = std::fabs(w[l]);
                const double tx = x_distance / ux * log_ratio((u1[l] - u0[l]) * (x_distance / ux));
                const double tz = z_distance / wz * log_ratio((w1[l] - w0[l]) * (z_distance / wz));
                along_x[l] = tx <= tz;
                t[l] = along_x[l] ? tx : tz;
                other_gradient[l] = along_x[l] ? w1[l] - w0[l] : u1[l] - u0[l];
                open[l] = false;
                continue;
            }
            if (!small_for_log(ratio[l])) {
                factor[l] = std::log1p(ratio[l]) / ratio[l];
            }
            t[l] = t[l] * factor[l];
        }
        // The other coordinate's motion, by its series where it can.
        for (int l = 0; l < lanes; ++l) {
            ratio[l] = other_gradient[l] * t[l];
            factor[l] = exp_series(ratio[l]);
        }
        // The step's end: the time, the coordinates, and the next cell or
        // the path's end.
        for (int l = 0; l < lanes; ++l) {
            if (!busy[l] || open[l]) {
                continue;
            }
            if (!small_for_exp(ratio[l])) {
                factor[l] = std::expm1(ratio[l]) / ratio[l];
            }
            particle& q = lane[l];
            cell_point& p = q.at;
            if (!(t[l] <= std::numeric_limits<double>::max())) {
                q.left_through = section_face::none; // never across, as cross_face has it
                finish(l);
                continue;
            }
            q.elapsed += t[l];
            ++q.crossings;
            const bool x = along_x[l];
            const double other = x ? p.fz : p.fx;
            const double speed = x ? w[l] : u[l];
            const double on = speed == 0.0 ? other : std::clamp(other + speed * t[l] * factor[l], 0.0, 1.0);
            const int side = x ? sx[l] : sz[l];
            (x ? p.fz : p.fx) = on;
            (x ? p.fx : p.fz) = side > 0 ? 1.0 : 0.0;
            const bool out = x ? (side < 0 ? p.column == first_column : p.column == f.columns)
                               : (side < 0 ? p.row == first_row : p.row == f.rows);
            if (out) {
                q.left_through = x ? (side < 0 ? section_face::left : section_face::right)
                                   : (side < 0 ? section_face::top : section_face::base);
                finish(l);
                continue;
            }
            (x ? p.column : p.row) += side;
            (x ? p.fx : p.fz) = side > 0 ? 0.0 : 1.0;
        }
    }
    return ages;
}

double swept_area(const face_flows& f)
{
    long cells = 0;
    for (int i = first_row; i <= f.rows; ++i) {
        for (int j = first_column; j <= f.columns; ++j) {
            cells += f.along(i, j - 1) != 0.0 || f.along(i, j) != 0.0 || f.across(i - 1, j) != 0.0 ||
                             f.across(i, j) != 0.0
                         ? 1
                         : 0;
        }
    }
    return static_cast<double>(cells) * f.dx * f.dy;
}

double flow_quantile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Particle k (0-based) stands for the flow up to (k + 1/2) / K.
    const double at = p * static_cast<double>(sorted.size()) - 0.5;
    if (at <= 0.0) {
        return sorted.front();
    }
    const auto below = static_cast<std::size_t>(at);
    if (below + 1 >= sorted.size()) {
        return sorted.back();
    }
    const double share = at - static_cast<double>(below);
    return sorted[below] + share * (sorted[below + 1] - sorted[below]);
}

travel_time_distribution distribution_of(const std::vector<double>& times, double flow, double area,
                                         double porosity)
{
    std::vector<double> sorted;
    sorted.reserve(times.size());
    for (double t : times) {
        if (std::isfinite(t)) {
            sorted.push_back(t);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    // Summed with the rounding of each addition carried (Neumaier), so that
    // the mean's difference from the identity is the particles', not the
    // sum's.
    double sum = 0.0;
    double carried = 0.0;
    for (double t : sorted) {
        const double next = sum + t;
        carried += std::fabs(sum) >= t ? (sum - next) + t : (t - next) + sum;
        sum = next;
    }
    sum += carried;
    const auto left = static_cast<int>(sorted.size());
    return {static_cast<int>(times.size()),
            static_cast<int>(times.size()) - left,
            flow,
            area,
            left > 0 ? sum / left : std::numeric_limits<double>::quiet_NaN(),
            flow > 0.0 ? porosity * area / flow : std::numeric_limits<double>::quiet_NaN(),
            flow_quantile(sorted, 0.5),
            flow_quantile(sorted, 0.1),
            flow_quantile(sorted, 0.9)};
}

} // namespace aquifer2d
