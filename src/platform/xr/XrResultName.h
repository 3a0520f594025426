#pragma once

#include <openxr/openxr.h>

#include <stdexcept>
#include <string>

namespace velmora {

/// The name of an OpenXR result as the headers spell it ("XR_ERROR_FORM_FACTOR_UNAVAILABLE"), without an
/// instance (so it also names the failure of xrCreateInstance itself).
std::string XrResultName(XrResult result);

/// What keeps the headset from starting, in the words a rider reads.
enum class XrProblem {
    /// No OpenXR runtime is active on this system.
    NoRuntime,
    /// The runtime is there, but no headset is connected.
    NoHeadset,
    /// The runtime refused the session.
    SessionRefused,
    /// Anything else the runtime failed at.
    Failed,
};

/// A failed OpenXR call while starting or running the headset face: which call, its result, and what it means.
class XrError : public std::runtime_error {
public:
    XrError(XrProblem problem, XrResult result, const std::string& message)
        : std::runtime_error(message), problem_(problem), result_(result) {}
    XrProblem problem() const { return problem_; }
    XrResult result() const { return result_; }

private:
    XrProblem problem_;
    XrResult result_;
};

/// Throws XrError (XrProblem::Failed) naming `call` and the result when `result` is a failure.
void XrCheck(XrResult result, const char* call);

}  // namespace velmora
