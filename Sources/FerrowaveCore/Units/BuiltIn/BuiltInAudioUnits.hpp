// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// Publishes the program's own five effects as components of this process, in this order: de-esser
/// 'awde', soft gate 'awsg', loudness 'awpc', noise reducer 'nspc', equaliser 'neqz' (type 'aufx', maker
/// 'Fwtc', version 1), so that lookup and instantiation by description find them like any installed
/// effect. Each is registered at most once; a later call registers nothing. Called at launch, before
/// any patch is built. Also registers the platform's own effect units ('appl'), which chains and
/// curated filters load by description. Thread: any.
void registerBuiltInAudioUnits();

}  // namespace fw
