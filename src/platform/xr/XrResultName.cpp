/*
 * Names OpenXR results through a switch generated from the reflection header's own list, and turns
 * failed results into exceptions carrying that name.
 */
#include "platform/xr/XrResultName.h"

#include <openxr/openxr_reflection.h>

namespace velmora {

std::string XrResultName(XrResult result) {
    switch (result) {
#define VELMORA_XR_RESULT_NAME(name, value) \
    case name:                              \
        return #name;
        // Expands to one case per listed result; other codes reach the default, which keeps their
        // number.
        XR_LIST_ENUM_XrResult(VELMORA_XR_RESULT_NAME)
#undef VELMORA_XR_RESULT_NAME
                default : return (XR_SUCCEEDED(result) ? "XR_UNKNOWN_SUCCESS_" : "XR_UNKNOWN_FAILURE_") +
                          std::to_string(result);
    }
}

void XrCheck(XrResult result, const char* call) {
    if (XR_FAILED(result))
        throw XrError(XrProblem::Failed, result, std::string(call) + " failed: " + XrResultName(result));
}

}  // namespace velmora
