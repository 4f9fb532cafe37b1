// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/CuratedFilter.hpp"

/// The 14 curated one-knob filters, offered first in the add-filter menu. The table is built once, on
/// first use from any thread; its texts are looked up in the current language then and stay for the
/// life of the process.
namespace fw::CuratedFilters {

/// Compressor, limiter, voice EQ, bass shelf, reverb, delay, hum notches, voice isolation, pitch,
/// de-esser, gate, denoiser, loudness, parametric EQ — in menu order, which is the order of all().
const CuratedFilter& ausgleich();
const CuratedFilter& schutz();
const CuratedFilter& klangfarbe();
const CuratedFilter& waerme();
const CuratedFilter& hall();
const CuratedFilter& verzoegerung();
const CuratedFilter& brummen();
const CuratedFilter& stimmeFreistellen();
const CuratedFilter& tonhoehe();
const CuratedFilter& zischlauteWeg();
const CuratedFilter& tuersteher();
const CuratedFilter& entrauschen();
const CuratedFilter& lautheit();
const CuratedFilter& equalizer();

/// The 14 entries in menu order.
const std::vector<CuratedFilter>& all();

/// The entry whose id is exactly `id` (case counts), or null — also for no id. A slot whose id names
/// no entry is an ordinary filter.
const CuratedFilter* filter(const std::optional<std::string>& id);

}  // namespace fw::CuratedFilters
