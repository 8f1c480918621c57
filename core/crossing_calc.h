// The crossing calculation: for one structure of one crossing, the wire's state
// in the governing climatic state, its sag at the structure, the clearance to
// it and the clearance after a wire break; for the first structure also the
// wire length and the stresses at the supports. Result codes name the input
// faults the calculation screens; other floating-point faults raise
// plat::EMathError, so no infinity or NaN reaches a result.
#pragma once

#include <cstdint>
#include <string>

#include "core/crossing.h"
#include "core/crossing_services.h"

namespace core {

enum class TCalcResult : std::int32_t {
    crOk = 0,                        // calculated (also after the missing-wire message)
    crWireDataZero = 1,              // area times modulus is 0
    crMaxStressNearZero = 2,         // maximum permissible stress below 1e-4
    crStressDifferenceNearZero = 3,  // maximum and average-annual stresses (nearly) equal
    crIceWindTempNotAboveMin = 4,    // ice-with-wind temperature not above the minimum
    crMeanStressNearZero = 5,        // average-annual permissible stress below 1e-4
    crCriticalSpansMismatch = 6,     // the critical spans do not fit the equivalent span
    crModeNotIdentified = 7,         // no governing initial state
    crReducedStressZero = 8,         // the wire goes slack after a break
};

// Calculates structure j of crossing i (both counted from 1) and stores the
// results in the structure, the crossing (for j = 1) and the project. A wire
// that is not in the catalogue is reported in an error box and gives crOk with
// nothing calculated. An index outside the lists raises plat::EListError.
TCalcResult CalculateStructure(TProject& project, ICrossingServices& services, int i, int j);

// The message of a result code for a crossing and a structure, in the interface
// language; "" when there is nothing to report (code 0 with both clearances met).
std::string CalcResultMessage(TCalcResult code, const TIntersect& crossing, const TTower& tower);

// Shows the message of the code with the question whether to go on (Yes/No);
// true means that the calculation of this crossing is to stop. Without a
// message nothing is shown and the result is false.
bool ConfirmCalcResult(TCalcResult code, const TIntersect& crossing, const TTower& tower);

}  // namespace core
