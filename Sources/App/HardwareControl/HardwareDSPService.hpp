// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

// The service lives with the controllers it keeps, in the core.
#include "FerrowaveCore/HardwareDSP/HardwareDSPService.hpp"
