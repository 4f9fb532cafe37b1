// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw::GainTaper {

/// Where a fader stands for a linear gain: the cube root below unity, the gain itself from unity
/// up (both pieces meet at 1). Negative or not a number reads as 0. `linear` makes it the gain
/// throughout. Thread: any.
float position(float gain, bool linear);

/// The linear gain of a fader position: the cube below unity, the position itself from unity up;
/// the position itself throughout when `linear`. Thread: any.
float gain(float position, bool linear);

/// A fader's range as stored (the gain at the fader's end): taken as 1 unless it is a positive finite
/// number, so that a damaged file cannot put a fader at infinity or make it set NaN. Thread: any.
float faderRange(float scale);

/// The gain kept within 0…`upper`; a gain that is not a number becomes 0. Thread: any.
float limited(float gain, float upper = 2.0f);

/// The user's setting "gainTaperLinear" (off when absent), read anew at every call. Thread: main queue.
bool isLinear();

/// The gain after moving its fader by `delta` positions, the position kept within 0…2; the taper
/// from isLinear(). Thread: main queue.
float moved(float gain, float delta);

}  // namespace fw::GainTaper
