// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

/// The system's cryptographic random source. Thread: any (not real time: it may enter the kernel).
namespace fw::SystemRandom {

/// Fills `bytes` with random bytes.
void fill(std::span<std::uint8_t> bytes);

/// A random value of an integer type.
template <typename T>
requires std::is_integral_v<T> T value() {
    std::uint8_t bytes[sizeof(T)];
    fill(bytes);
    T result;
    std::memcpy(&result, bytes, sizeof(T));
    return result;
}

}  // namespace fw::SystemRandom
