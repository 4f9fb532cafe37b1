// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

// The one entry point of the benchmark executable; every other file in bench/ only registers benchmarks.
BENCHMARK_MAIN();
