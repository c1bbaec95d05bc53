// What the parts of tx_bench share.
#pragma once

#include <filesystem>
#include <string>

#include "modes/stack.h"

// The deck of the sweep benchmark (bench.cpp): the 40-layer, ten-mode stack over nz x nx
// points, every output on (`output`) or every output off.
std::string bench_stack_deck(int nz, int nx, bool output);

// The parallel sweep (parallel.cpp), run in a folder of its own below dir; false when the
// workload was not the intended one (a point without all its modes, points missing).
bool bench_parallel(bool quick, const std::filesystem::path& dir);

// PLOT's sweep figure of 10,000 and 20,000 points (plot.cpp), in a folder of its own below
// dir; false when the figure's data lost rows.
bool bench_plot(const std::filesystem::path& dir);

// Processor time of the calling thread, in seconds.
double thread_seconds();

// The core's solve (core.cpp) on the 40-layer stack `forty`, the four-film guide, periodic
// stacks of 200 and 1000 layers and a slab of more than a hundred modes; false when a solve
// was not certified or found fewer modes than the stack has.
bool bench_core(bool quick, const modes::Stack& forty);
