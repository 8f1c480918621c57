/*
 * Raises an exception where a result would be infinite or NaN, with CheckFinite as the last step
 * of both operations.
 */
#include "platform/base/exceptions.h"

#include <cmath>

namespace plat {

EListError EListError::IndexOutOfBounds(long long index) {
    return EListError("List index out of bounds (" + std::to_string(index) + ")");
}

double CheckedDivide(double numerator, double denominator) {
    if (denominator == 0.0) {
        // 0/0 has no value, while 5/0 is a division by zero.
        if (numerator == 0.0 || std::isnan(numerator)) throw EInvalidOp();
        throw EZeroDivide();
    }
    return CheckFinite(numerator / denominator);
}

double CheckedSqrt(double value) {
    // Negated to catch NaN too, which fails every comparison.
    if (!(value >= 0.0)) throw EInvalidOp();
    return CheckFinite(std::sqrt(value));
}

double CheckFinite(double value) {
    if (std::isnan(value)) throw EInvalidOp();
    if (std::isinf(value)) throw EOverflow();
    return value;
}

}  // namespace plat
