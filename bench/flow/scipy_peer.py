#!/usr/bin/python3
"""A peer measured beside aquifer2d-flow's direct solvers: scipy's spsolve
(SuperLU) on a five-point system of the same grid as --refine R of the
default section with the lens --zone 40:60:3:6:1:0.01 (kx 100, kz 1, the
lens 1 and 0.01, the top's heads known): the same stencil, size and
contrasts, not the same equations bit for bit. Prints the unknowns, the
seconds spsolve took and the process's peak resident memory in KiB.

    bench/flow/scipy_peer.py R
"""
import resource
import sys
import time

import numpy as np
import scipy.sparse as sp
import scipy.sparse.linalg as spla

refine = int(sys.argv[1])
m = 100 * refine  # columns
n = (19 * refine - 1) // 2  # solved rows
width = 1.0 / refine
x = (np.arange(m) + 0.5) * width + 0.5
z = (np.arange(n) + 0.5) * width
kx = np.full((n, m), 100.0)
kz = np.full((n, m), 1.0)
lens = (z[:, None] > 3.0) & (z[:, None] < 6.0) & (x[None, :] > 40.0) & (x[None, :] < 60.0)
kx[lens] = 1.0
kz[lens] = 0.01
# Faces between neighbours by the harmonic mean of the two cells'.
along = 2.0 * kx[:, :-1] * kx[:, 1:] / (kx[:, :-1] + kx[:, 1:])
across = 2.0 * kz[:-1, :] * kz[1:, :] / (kz[:-1, :] + kz[1:, :])
index = np.arange(n * m).reshape(n, m)
diagonal = np.zeros((n, m))
diagonal[:, :-1] += along
diagonal[:, 1:] += along
diagonal[:-1, :] += across
diagonal[1:, :] += across
diagonal[0, :] += 2.0 * kz[0, :]  # the top's known heads
right = np.zeros((n, m))
right[0, :] = 2.0 * kz[0, :] * (0.01 * x)
rows = np.concatenate([index.ravel(), index[:, :-1].ravel(), index[:, 1:].ravel(),
                       index[:-1, :].ravel(), index[1:, :].ravel()])
cols = np.concatenate([index.ravel(), index[:, 1:].ravel(), index[:, :-1].ravel(),
                       index[1:, :].ravel(), index[:-1, :].ravel()])
values = np.concatenate([diagonal.ravel(), -along.ravel(), -along.ravel(),
                         -across.ravel(), -across.ravel()])
a = sp.csc_matrix((values, (rows, cols)), shape=(n * m, n * m))
start = time.perf_counter()
heads = spla.spsolve(a, right.ravel())
seconds = time.perf_counter() - start
residual = np.abs(a @ heads - right.ravel()).max() / np.abs(right).max()
print(n * m, f"{seconds:.3f}", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, f"{residual:.1e}")
