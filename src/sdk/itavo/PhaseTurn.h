// The modulators' oscillators are phase-continuous for the life of the process. Their phase is
// kept within one turn of the true 2π (sin's own period), so sin stays exact and cheap however
// much audio has been rendered: an unbounded phase loses precision and, past about 10^8 rad,
// makes every sample several times dearer.
#pragma once

#include <cmath>
#include <numbers>

namespace itavo {

inline double oneTurn(double phase) {
    constexpr double kTurn = 2 * std::numbers::pi;
    return phase >= kTurn ? std::fmod(phase, kTurn) : phase;
}

}  // namespace itavo
