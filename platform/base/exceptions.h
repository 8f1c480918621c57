// The run time's exception hierarchy. Every failure the programs report to the
// user is one of these (or a subsystem's own descendant), carrying the message
// text that is shown as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace plat {

// Root of the hierarchy: an exception with a user-facing message.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    const std::string Message() const { return what(); }
};

// A text that is not a number, or another failed conversion.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written. `Code` is the run time's
// I/O error number (2 file not found, 5 access denied, 38 read beyond end of
// file, 100 disk read error, 101 disk write error, 103 file not open).
class EInOutError : public Exception {
public:
    EInOutError(int code, const std::string& message) : Exception(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// An index outside a list: "List index out of bounds (%d)".
class EListError : public Exception {
public:
    using Exception::Exception;
    static EListError IndexOutOfBounds(long long index);
};

// The index check of every list: EListError::IndexOutOfBounds unless
// 0 <= index < count.
inline void CheckListIndex(long long index, long long count) {
    if (index < 0 || index >= count) throw EListError::IndexOutOfBounds(index);
}

// A value outside its permitted range.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A typed settings value read as another type.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// Floating-point faults. No infinity or NaN is ever stored, written or shown:
// where the arithmetic would produce one, one of these is raised instead.
class EMathError : public Exception {
public:
    using Exception::Exception;
};
class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};
class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};
class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};

// Checked arithmetic in the run time's manner.
double CheckedDivide(double numerator, double denominator);  // EZeroDivide / EInvalidOp (0/0)
double CheckedSqrt(double value);                            // EInvalidOp for a negative value
// Raises EOverflow for an infinity and EInvalidOp for a NaN; returns the value otherwise.
double CheckFinite(double value);

}  // namespace plat
