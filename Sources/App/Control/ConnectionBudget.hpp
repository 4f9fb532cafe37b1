// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace fw {

/// The descriptors the loopback servers may hold for their clients, all servers together: half of what
/// the process's descriptor limit leaves beyond the descriptors open when the budget was made, so that
/// the program's own files (a save, a plug-in, a device) always find one however many clients come.
/// Each listening server holds a share by its weight: a flood on one server's port takes nothing from
/// the other's. The limit is read anew for every answer, so a raised or lowered limit counts at once.
/// Thread: any.
class ConnectionBudget {
public:
    /// The most client connections all servers together hold, however high the limit.
    static constexpr std::size_t maxConnections = 512;

    /// One server's part of the budget, held while it listens.
    class Share {
    public:
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        /// The connections this server may hold now (at least one while the budget has any).
        std::size_t cap() const;

    private:
        friend class ConnectionBudget;
        Share(std::shared_ptr<ConnectionBudget> budget, unsigned weight) : budget_(std::move(budget)), weight_(weight) {}
        std::shared_ptr<ConnectionBudget> budget_;
        unsigned weight_;
    };

    /// The budget of this process, made on first use from the descriptors open then.
    static const std::shared_ptr<ConnectionBudget>& shared();
    /// A budget beside `baseline` descriptors that the program keeps open for itself.
    explicit ConnectionBudget(std::size_t baseline) : baseline_(baseline) {}

    /// A share of `weight` for one server; it is given back when the share goes.
    static std::shared_ptr<Share> join(const std::shared_ptr<ConnectionBudget>& budget, unsigned weight);
    /// The connections all servers may hold together under the current limit.
    std::size_t total() const;

    /// The descriptors this process has open.
    static std::size_t openDescriptors();

private:
    std::size_t baseline_;
    std::atomic<unsigned> weights_{0};
};

}  // namespace fw
