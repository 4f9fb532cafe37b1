// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Meters/MeterDemand.hpp"

namespace fw {

MeterDemand& MeterDemand::shared() {
    static MeterDemand demand;
    return demand;
}

}  // namespace fw
