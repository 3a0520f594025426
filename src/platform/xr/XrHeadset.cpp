/*
 * Drives an OpenXR headset from first contact to the last frame. The constructor finds runtime,
 * headset and eye size without needing a GL context; StartSession then binds the current GLX
 * context and makes the spaces, actions and swapchains. After that PollEvents follows the
 * session's state and begins or ends it, and while it runs a frame goes WaitFrame, Locate,
 * AcquireEye and ReleaseEye for each eye, then EndFrame. Tracked poses are given in local_, which
 * Recenter replaces, and SyncActions takes the snapshot of the controls that Held reads.
 */
#include "platform/xr/XrHeadset.h"

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <openxr/openxr_platform.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace velmora {

namespace {

// An OpenGL runtime lists its swapchain formats as GL internal format values, widened to 64 bits,
// so these compare directly with that list in CreateSwapchains.
constexpr std::int64_t GlRgba8 = 0x8058;
constexpr std::int64_t GlSrgb8Alpha8 = 0x8C43;
constexpr std::int64_t GlDepth24 = 0x81A6;
constexpr std::int64_t GlDepth32F = 0x8CAC;

std::string VersionText(XrVersion version) {
    return std::to_string(XR_VERSION_MAJOR(version)) + "." + std::to_string(XR_VERSION_MINOR(version)) + "." +
           std::to_string(XR_VERSION_PATCH(version));
}

// The loader's answers when it finds no runtime to load (the manifest missing, unreadable or naming no library).
bool MeansNoRuntime(XrResult result) {
    return result == XR_ERROR_RUNTIME_UNAVAILABLE || result == XR_ERROR_RUNTIME_FAILURE ||
           result == XR_ERROR_INSTANCE_LOST;
}

// Example: a head turned 90 degrees to the left is (0, 0.7071, 0, 0.7071). That gives fx = -1 and
// fz = 0, so yaw is atan2(1, 0), or 90 degrees, and the same quaternion comes back. Pitch and roll
// drop out, which keeps the recentred floor level.
XrQuaternionf YawOnly(const XrQuaternionf& q) {
    // The direction the head faces (-z), flattened onto the floor, as a turn about +y.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float fx = -(2.0f * (x * z + w * y));
    const float fz = -(1.0f - 2.0f * (x * x + y * y));
    // A head looking straight up or down has no direction along the floor, and atan2 would make a
    // random turn out of rounding noise, so no turn is used.
    if (std::fabs(fx) < 1e-6f && std::fabs(fz) < 1e-6f) return {0, 0, 0, 1};
    const float yaw = std::atan2(-fx, -fz);
    return {0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)};
}

}  // namespace

// Goes from extensions to instance to system to stereo views, since each query needs the handle or
// answer before it. The kind of XrError tells the caller what is absent: NoRuntime, NoHeadset, or
// Failed for a runtime or headset that cannot serve this program.
XrHeadset::XrHeadset() {
    // Which extensions the active runtime offers; this is also where the loader first looks for a runtime.
    uint32_t count = 0;
    // OpenXR lists are read in two calls: capacity 0 asks for the count, and the second call fills
    // an array of that size. The same pattern returns for view configurations, formats, images and
    // bound sources.
    XrResult result = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr);
    if (XR_FAILED(result)) {
        if (MeansNoRuntime(result))
            throw XrError(XrProblem::NoRuntime, result, "no OpenXR runtime is active (" + XrResultName(result) + ")");
        XrCheck(result, "xrEnumerateInstanceExtensionProperties");
    }
    // Each element carries its structure type before the call, because the runtime checks that
    // field in output structures too.
    std::vector<XrExtensionProperties> extensions(count, {XR_TYPE_EXTENSION_PROPERTIES});
    XrCheck(xrEnumerateInstanceExtensionProperties(nullptr, count, &count, extensions.data()),
            "xrEnumerateInstanceExtensionProperties");
    bool gl = false;
    for (const auto& extension : extensions) {
        if (std::strcmp(extension.extensionName, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) == 0) gl = true;
        if (std::strcmp(extension.extensionName, XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME) == 0)
            info_.depthOffered = true;
    }
    // Without this extension StartSession could not hand over the GLX context, so there is no
    // point in going on. The depth extension is optional and its absence only clears depthOffered.
    if (!gl)
        throw XrError(XrProblem::Failed, XR_ERROR_EXTENSION_NOT_PRESENT,
                      "the OpenXR runtime cannot draw with OpenGL (no " XR_KHR_OPENGL_ENABLE_EXTENSION_NAME ")");

    std::vector<const char*> enabled = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
    // An extension can be used only if it was named when the instance was created. depthEnabled_
    // records that choice for CreateSwapchains.
    if (info_.depthOffered) enabled.push_back(XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME);
    depthEnabled_ = info_.depthOffered;
    XrInstanceCreateInfo create{XR_TYPE_INSTANCE_CREATE_INFO};
    std::snprintf(create.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "%s", "Velmora Ride");
    create.applicationInfo.applicationVersion = 1;
    std::snprintf(create.applicationInfo.engineName, XR_MAX_ENGINE_NAME_SIZE, "%s", "Velmora");
    create.applicationInfo.engineVersion = 1;
    // The OpenXR calls made here belong to core 1.0 or to the enabled extensions, so nothing newer
    // is asked of the runtime.
    create.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    create.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
    create.enabledExtensionNames = enabled.data();
    result = xrCreateInstance(&create, &instance_);
    if (XR_FAILED(result)) {
        if (MeansNoRuntime(result))
            throw XrError(XrProblem::NoRuntime, result, "no OpenXR runtime is active (" + XrResultName(result) + ")");
        XrCheck(result, "xrCreateInstance");
    }

    XrInstanceProperties properties{XR_TYPE_INSTANCE_PROPERTIES};
    XrCheck(xrGetInstanceProperties(instance_, &properties), "xrGetInstanceProperties");
    info_.runtimeName = properties.runtimeName;
    info_.runtimeVersion = VersionText(properties.runtimeVersion);

    XrSystemGetInfo systemInfo{XR_TYPE_SYSTEM_GET_INFO};
    systemInfo.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    result = xrGetSystem(instance_, &systemInfo, &system_);
    if (XR_FAILED(result)) {
        // The destructor does not run for an object whose constructor throws, so the instance is
        // given back by hand before either throw below.
        xrDestroyInstance(instance_);
        instance_ = XR_NULL_HANDLE;
        const std::string name = XrResultName(result);
        // This result means the runtime supports headsets but none is available at the moment, for
        // instance one that is unplugged. Other failures share the NoHeadset kind and differ in
        // the message.
        if (result == XR_ERROR_FORM_FACTOR_UNAVAILABLE)
            throw XrError(XrProblem::NoHeadset, result, "no headset is connected (" + name + ")");
        throw XrError(XrProblem::NoHeadset, result, "the OpenXR runtime has no headset to offer (" + name + ")");
    }
    XrSystemProperties system{XR_TYPE_SYSTEM_PROPERTIES};
    XrCheck(xrGetSystemProperties(instance_, system_, &system), "xrGetSystemProperties");
    info_.systemName = system.systemName;

    uint32_t configurations = 0;
    XrCheck(xrEnumerateViewConfigurations(instance_, system_, 0, &configurations, nullptr),
            "xrEnumerateViewConfigurations");
    std::vector<XrViewConfigurationType> types(configurations);
    XrCheck(xrEnumerateViewConfigurations(instance_, system_, configurations, &configurations, types.data()),
            "xrEnumerateViewConfigurations");
    // The session is begun, and its views are located, with the stereo type, so a headset that
    // does not list it is refused here rather than at the first frame.
    if (std::find(types.begin(), types.end(), XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) == types.end())
        throw XrError(XrProblem::Failed, XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED,
                      "the headset has no stereo view (XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)");
    info_.viewConfiguration = "XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO";
    uint32_t views = 0;
    XrCheck(xrEnumerateViewConfigurationViews(instance_, system_, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &views,
                                              nullptr),
            "xrEnumerateViewConfigurationViews");
    std::vector<XrViewConfigurationView> viewList(views, {XR_TYPE_VIEW_CONFIGURATION_VIEW});
    XrCheck(xrEnumerateViewConfigurationViews(instance_, system_, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, views,
                                              &views, viewList.data()),
            "xrEnumerateViewConfigurationViews");
    // The eye arrays and the loops over them are fixed at two, so another count would leave views
    // undrawn or read past the list.
    if (views != 2)
        throw XrError(XrProblem::Failed, XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED,
                      "the headset's stereo view has " + std::to_string(views) + " eyes");
    info_.viewCount = views;
    // View 0, the left eye in the stereo configuration, sets the size for both eyes. Swapchains,
    // EyeImages and the submitted rectangles all use this one pair of numbers.
    info_.recommendedWidth = viewList[0].recommendedImageRectWidth;
    info_.recommendedHeight = viewList[0].recommendedImageRectHeight;
    // A zero size cannot make a swapchain, and the upper bound keeps the later conversions to int
    // in range. 16384 itself is still accepted.
    if (info_.recommendedWidth == 0 || info_.recommendedHeight == 0 || info_.recommendedWidth > 16384 ||
        info_.recommendedHeight > 16384)
        throw XrError(XrProblem::Failed, XR_ERROR_VALIDATION_FAILURE,
                      "the runtime recommends eye images of " + std::to_string(info_.recommendedWidth) + " x " +
                          std::to_string(info_.recommendedHeight) + " pixels");
}

// Children go before parents: the session's objects, then the action set, then the instance they
// came from. The swapchain images are GL textures, so the window's context must still exist here,
// which XrFace sees to by resetting the headset before the window.
XrHeadset::~XrHeadset() {
    DestroySession();
    if (actionSet_ != XR_NULL_HANDLE) xrDestroyActionSet(actionSet_);
    if (instance_ != XR_NULL_HANDLE) xrDestroyInstance(instance_);
}

// The swap leaves notes_ empty, so a note is handed out once. CreateActions adds notes, so the
// caller asks after StartSession.
std::vector<std::string> XrHeadset::TakeNotes() {
    std::vector<std::string> notes;
    notes.swap(notes_);
    return notes;
}

// An XrPath is a number that stands for the string within this instance only, so it must not be
// kept beyond the instance or compared with one from another.
XrPath XrHeadset::Path(const char* text) const {
    XrPath path = XR_NULL_PATH;
    XrCheck(xrStringToPath(instance_, text, &path), "xrStringToPath");
    return path;
}

// The count includes the closing zero: "/user/hand/left" has 15 characters, the runtime reports
// 16, and the last resize brings the string back to 15. A failure gives an empty string instead of
// a throw, as the callers only report what is bound.
std::string XrHeadset::PathText(XrPath path) const {
    uint32_t count = 0;
    if (XR_FAILED(xrPathToString(instance_, path, 0, &count, nullptr)) || count == 0) return {};
    std::string text(count, '\0');
    if (XR_FAILED(xrPathToString(instance_, path, count, &count, text.data()))) return {};
    text.resize(count > 0 ? count - 1 : 0);
    return text;
}

// Needs the window's GL context current on the calling thread. Handles are stored in members as
// soon as they are made, so when a later step throws, destroying the headset still releases the
// earlier ones.
void XrHeadset::StartSession() {
    // The loader does not export extension functions, so this one is looked up by name. OpenXR
    // also demands that it be called before xrCreateSession, which otherwise fails even with a
    // suitable context.
    auto getRequirements = PFN_xrGetOpenGLGraphicsRequirementsKHR{};
    XrCheck(xrGetInstanceProcAddr(instance_, "xrGetOpenGLGraphicsRequirementsKHR",
                                  reinterpret_cast<PFN_xrVoidFunction*>(&getRequirements)),
            "xrGetInstanceProcAddr(xrGetOpenGLGraphicsRequirementsKHR)");
    XrGraphicsRequirementsOpenGLKHR requirements{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
    XrCheck(getRequirements(instance_, system_, &requirements), "xrGetOpenGLGraphicsRequirementsKHR");
    // A version string that starts "4.6.0" gives 4 and 6. With no string or an unreadable one both
    // stay 0, and 0.0 then fails a minimum such as 3.3.
    int major = 0, minor = 0;
    if (const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION)))
        std::sscanf(version, "%d.%d", &major, &minor);
    // XrVersion packs major, minor and patch from the high bits down, so a plain integer
    // comparison orders versions correctly: 4.6 comes out above 4.5 and 3.3.
    const XrVersion have = XR_MAKE_VERSION(major, minor, 0);
    if (have < requirements.minApiVersionSupported)
        throw XrError(XrProblem::Failed, XR_ERROR_GRAPHICS_DEVICE_INVALID,
                      "the headset needs OpenGL " + VersionText(requirements.minApiVersionSupported) +
                          ", the window's context has " + std::to_string(major) + "." + std::to_string(minor));

    // The window's context, as GLX knows it.
    XrGraphicsBindingOpenGLXlibKHR binding{XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR};
    binding.xDisplay = glXGetCurrentDisplay();
    binding.glxContext = glXGetCurrentContext();
    binding.glxDrawable = glXGetCurrentDrawable();
    if (!binding.xDisplay || !binding.glxContext)
        throw XrError(XrProblem::Failed, XR_ERROR_GRAPHICS_DEVICE_INVALID,
                      "the headset draws through GLX, and no GLX context is current");
    int configId = 0, screen = 0;
    // A GLX context reveals only the id of its framebuffer configuration, while the binding wants
    // the handle. Choosing by that id on the context's own screen finds the handle again; if
    // nothing matches, the configuration and visual fields stay zero.
    glXQueryContext(binding.xDisplay, binding.glxContext, GLX_FBCONFIG_ID, &configId);
    glXQueryContext(binding.xDisplay, binding.glxContext, GLX_SCREEN, &screen);
    const int attributes[] = {GLX_FBCONFIG_ID, configId, None};
    int configs = 0;
    GLXFBConfig* config = glXChooseFBConfig(binding.xDisplay, screen, attributes, &configs);
    if (config && configs > 0) {
        binding.glxFBConfig = config[0];
        if (XVisualInfo* visual = glXGetVisualFromFBConfig(binding.xDisplay, config[0])) {
            binding.visualid = static_cast<uint32_t>(visual->visualid);
            XFree(visual);
        }
    }
    // Only the returned array is freed. The configuration handle copied from it belongs to the
    // display and stays usable in the binding.
    if (config) XFree(config);

    XrSessionCreateInfo create{XR_TYPE_SESSION_CREATE_INFO};
    // The runtime learns which graphics API and context to use from this chained structure, so
    // binding must live until xrCreateSession returns.
    create.next = &binding;
    create.systemId = system_;
    const XrResult result = xrCreateSession(instance_, &create, &session_);
    if (XR_FAILED(result)) {
        // The handle is cleared so that DestroySession does not try to destroy a session that was
        // never made.
        session_ = XR_NULL_HANDLE;
        throw XrError(XrProblem::SessionRefused, result,
                      "the OpenXR runtime refused the session (" + XrResultName(result) + ")");
    }

    XrReferenceSpaceCreateInfo space{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
    // An identity pose puts each space at its natural origin: VIEW moves with the head, and LOCAL
    // stays fixed in the room.
    space.poseInReferenceSpace = {{0, 0, 0, 1}, {0, 0, 0}};
    space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    XrCheck(xrCreateReferenceSpace(session_, &space, &view_), "xrCreateReferenceSpace(VIEW)");
    space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    // Two LOCAL spaces start out equal. naturalLocal_ is left alone as the fixed measure for
    // Recenter, while local_ is the one that gets replaced and in which views and hands are
    // located.
    XrCheck(xrCreateReferenceSpace(session_, &space, &naturalLocal_), "xrCreateReferenceSpace(LOCAL)");
    XrCheck(xrCreateReferenceSpace(session_, &space, &local_), "xrCreateReferenceSpace(LOCAL)");
    CreateActions();
    CreateSwapchains();
}

// Actions belong to the instance, so they are made once and outlive DestroySession. Attaching them
// and creating the hand spaces is done per session. The order is fixed by OpenXR: bindings must be
// suggested before the set is attached, and an attached set can take no new actions.
void XrHeadset::CreateActions() {
    if (actionSet_ == XR_NULL_HANDLE) {
        XrActionSetCreateInfo set{XR_TYPE_ACTION_SET_CREATE_INFO};
        std::snprintf(set.actionSetName, XR_MAX_ACTION_SET_NAME_SIZE, "%s", "ride");
        std::snprintf(set.localizedActionSetName, XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE, "%s", "Ride");
        XrCheck(xrCreateActionSet(instance_, &set, &actionSet_), "xrCreateActionSet");
        // Index 0 is left and 1 is right, and handSpaces_ and the hand argument of HandPose follow
        // the same order.
        handPaths_ = {Path("/user/hand/left"), Path("/user/hand/right")};
        // The enumerator's value is also its index in actions_ and held_, so XrControl must stay
        // numbered from 0 without gaps and XrControlCount must match it.
        for (int c = 0; c < XrControlCount; ++c) {
            const auto control = static_cast<XrControl>(c);
            XrActionCreateInfo action{XR_TYPE_ACTION_CREATE_INFO};
            action.actionType = control == XrControl::Thumbstick ? XR_ACTION_TYPE_VECTOR2F_INPUT
                                : control == XrControl::HandPose ? XR_ACTION_TYPE_POSE_INPUT
                                                                 : XR_ACTION_TYPE_BOOLEAN_INPUT;
            std::snprintf(action.actionName, XR_MAX_ACTION_NAME_SIZE, "%s",
                          std::string(XrControlName(control)).c_str());
            std::snprintf(action.localizedActionName, XR_MAX_LOCALIZED_ACTION_NAME_SIZE, "%s",
                          std::string(XrControlDescription(control)).c_str());
            // Subaction paths let one action serve both hands and still be told apart. The hand
            // spaces below each pick one of these paths, which OpenXR allows only if it was
            // declared here.
            if (control == XrControl::HandPose) {
                action.countSubactionPaths = 2;
                action.subactionPaths = handPaths_.data();
            }
            XrCheck(xrCreateAction(actionSet_, &action, &actions_[c]), "xrCreateAction");
        }
        // One suggestion a profile; a runtime that does not know a profile refuses that one only.
        std::map<std::string_view, std::vector<XrActionSuggestedBinding>> byProfile;
        // A second suggestion for a profile replaces the first, so a profile's rows are collected
        // and sent in a single call. Sent row by row, only the last binding would remain.
        for (const auto& binding : SuggestedBindings())
            byProfile[binding.profile].push_back({ActionOf(binding.control), Path(std::string(binding.path).c_str())});
        for (const auto& [profile, bindings] : byProfile) {
            XrInteractionProfileSuggestedBinding suggested{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
            suggested.interactionProfile = Path(std::string(profile).c_str());
            suggested.countSuggestedBindings = static_cast<uint32_t>(bindings.size());
            suggested.suggestedBindings = bindings.data();
            const XrResult result = xrSuggestInteractionProfileBindings(instance_, &suggested);
            if (XR_FAILED(result))
                notes_.push_back("the OpenXR runtime did not take the bindings for " + std::string(profile) + " (" +
                                 XrResultName(result) + ")");
        }
    }
    // A session accepts this call once, and it also closes the door on further binding
    // suggestions. Without it xrSyncActions has nothing to read.
    XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
    attach.countActionSets = 1;
    attach.actionSets = &actionSet_;
    XrCheck(xrAttachSessionActionSets(session_, &attach), "xrAttachSessionActionSets");
    for (int hand = 0; hand < 2; ++hand) {
        XrActionSpaceCreateInfo space{XR_TYPE_ACTION_SPACE_CREATE_INFO};
        space.action = ActionOf(XrControl::HandPose);
        space.subactionPath = handPaths_[hand];
        space.poseInActionSpace = {{0, 0, 0, 1}, {0, 0, 0}};
        XrCheck(xrCreateActionSpace(session_, &space, &handSpaces_[hand]), "xrCreateActionSpace");
    }
}

// Makes one colour chain for each eye and, if a depth format was found, one depth chain as well.
// It needs the session, since the offered formats depend on it.
void XrHeadset::CreateSwapchains() {
    uint32_t count = 0;
    XrCheck(xrEnumerateSwapchainFormats(session_, 0, &count, nullptr), "xrEnumerateSwapchainFormats");
    std::vector<std::int64_t> formats(count);
    XrCheck(xrEnumerateSwapchainFormats(session_, count, &count, formats.data()), "xrEnumerateSwapchainFormats");
    auto offered = [&](std::int64_t format) {
        return std::find(formats.begin(), formats.end(), format) != formats.end();
    };
    // The scene is drawn in display colours: an sRGB image shows them as drawn (the compositor decodes it).
    colorFormat_ = offered(GlSrgb8Alpha8) ? GlSrgb8Alpha8 : offered(GlRgba8) ? GlRgba8 : 0;
    if (colorFormat_ == 0)
        throw XrError(XrProblem::Failed, XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED,
                      "the OpenXR runtime offers no 8-bit RGBA swapchain format");
    // Depth is a bonus, so finding no format is no error. A 0 leaves the depth handles null, and
    // AcquireEye, ReleaseEye and EndFrame test those handles to skip depth.
    depthFormat_ = !depthEnabled_ ? 0 : offered(GlDepth24) ? GlDepth24 : offered(GlDepth32F) ? GlDepth32F : 0;

    auto create = [&](Swapchain& chain, std::int64_t format, XrSwapchainUsageFlags usage) {
        XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
        info.usageFlags = usage | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
        info.format = format;
        info.sampleCount = 1;
        info.width = info_.recommendedWidth;
        info.height = info_.recommendedHeight;
        info.faceCount = 1;
        info.arraySize = 1;
        info.mipCount = 1;
        XrCheck(xrCreateSwapchain(session_, &info, &chain.handle), "xrCreateSwapchain");
        uint32_t images = 0;
        XrCheck(xrEnumerateSwapchainImages(chain.handle, 0, &images, nullptr), "xrEnumerateSwapchainImages");
        std::vector<XrSwapchainImageOpenGLKHR> list(images, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
        XrCheck(xrEnumerateSwapchainImages(chain.handle, images, &images,
                                           reinterpret_cast<XrSwapchainImageBaseHeader*>(list.data())),
                "xrEnumerateSwapchainImages");
        // The order must stay as listed, because xrAcquireSwapchainImage answers with an index
        // into this list. The entries are GL texture names owned by the runtime and vanish with
        // the swapchain.
        chain.images.clear();
        for (const auto& image : list) chain.images.push_back(image.image);
    };
    for (int eye = 0; eye < 2; ++eye) {
        create(colorChains_[eye], colorFormat_, XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT);
        if (depthFormat_ != 0) create(depthChains_[eye], depthFormat_, XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    }
}

// Swapchains and spaces go before the session that owns them. Each handle is nulled after use, so
// a second call finds nothing to destroy, and the destructor can call this when no session was
// ever started.
void XrHeadset::DestroySession() {
    for (auto* chains : {&colorChains_, &depthChains_})
        for (auto& chain : *chains) {
            if (chain.handle != XR_NULL_HANDLE) xrDestroySwapchain(chain.handle);
            chain = {};
        }
    for (auto& space : handSpaces_) {
        if (space != XR_NULL_HANDLE) xrDestroySpace(space);
        space = XR_NULL_HANDLE;
    }
    for (XrSpace* space : {&local_, &naturalLocal_, &view_}) {
        if (*space != XR_NULL_HANDLE) xrDestroySpace(*space);
        *space = XR_NULL_HANDLE;
    }
    if (session_ != XR_NULL_HANDLE) xrDestroySession(session_);
    session_ = XR_NULL_HANDLE;
    running_ = false;
}

// Must be called regularly even while no frames run, because the READY event that starts the
// session arrives here. The loop empties the queue, so several state changes may be handled in one
// call.
void XrHeadset::PollEvents() {
    if (instance_ == XR_NULL_HANDLE) return;
    XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
    while (xrPollEvent(instance_, &event) == XR_SUCCESS) {
        switch (event.type) {
            case XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING:
                // ended_ tells that the session is over, and lost_ adds that the runtime took it
                // away rather than closing it in the ordinary course.
                ended_ = lost_ = true;
                break;
            case XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED: {
                const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(event);
                state_ = changed.state;
                switch (state_) {
                    case XR_SESSION_STATE_READY: {
                        XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
                        begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
                        // OpenXR allows xrBeginSession only in the READY state, and frames only
                        // between it and xrEndSession. running_ marks exactly that span, so it is
                        // set after the call has succeeded.
                        XrCheck(xrBeginSession(session_, &begin), "xrBeginSession");
                        running_ = true;
                        break;
                    }
                    case XR_SESSION_STATE_STOPPING:
                        // The runtime waits for this answer before it moves on. ended_ stays unset
                        // because a stopped session can become READY again; only EXITING or a loss
                        // is final.
                        XrCheck(xrEndSession(session_), "xrEndSession");
                        running_ = false;
                        break;
                    case XR_SESSION_STATE_EXITING:
                        ended_ = true;
                        break;
                    case XR_SESSION_STATE_LOSS_PENDING:
                        ended_ = lost_ = true;
                        break;
                    default:
                        break;
                }
                break;
            }
            default:
                break;
        }
        // The runtime has overwritten the buffer with the event's own type. xrPollEvent expects
        // the generic type on entry, so it is restored before the next turn.
        event = {XR_TYPE_EVENT_DATA_BUFFER};
    }
}

// Only asks: a running session still has to pass through STOPPING to EXITING, so the caller goes
// on polling until PollEvents sets ended_. Repeated calls do nothing.
void XrHeadset::RequestExit() {
    if (exitRequested_ || session_ == XR_NULL_HANDLE) return;
    exitRequested_ = true;
    if (!running_) {
        // Nothing to stop: the session was never begun or is already ended.
        ended_ = true;
        return;
    }
    XrCheck(xrRequestExitSession(session_), "xrRequestExitSession");
}

// xrWaitFrame blocks until the runtime wants the next frame, which is what paces the loop. The
// frame is begun here, so each successful call must be followed by EndFrame, even when
// shouldRender is false. Its display time is the one to pass to Locate and HandPose.
XrFrameTiming XrHeadset::WaitFrame() {
    XrFrameWaitInfo wait{XR_TYPE_FRAME_WAIT_INFO};
    XrFrameState state{XR_TYPE_FRAME_STATE};
    XrCheck(xrWaitFrame(session_, &wait, &state), "xrWaitFrame");
    XrFrameBeginInfo begin{XR_TYPE_FRAME_BEGIN_INFO};
    XrCheck(xrBeginFrame(session_, &begin), "xrBeginFrame");
    return {state.predictedDisplayTime, state.predictedDisplayPeriod, state.shouldRender == XR_TRUE};
}

// Predicts eyes and head for the moment the frame will be seen, not for now. On false the contents
// of eyes may already be partly overwritten and must not be drawn with.
bool XrHeadset::Locate(XrTime time, XrEyes& eyes) {
    XrViewLocateInfo locate{XR_TYPE_VIEW_LOCATE_INFO};
    locate.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    locate.displayTime = time;
    locate.space = local_;
    XrViewState state{XR_TYPE_VIEW_STATE};
    uint32_t count = 0;
    eyes.views.fill({XR_TYPE_VIEW});
    if (XR_FAILED(xrLocateViews(session_, &locate, &state, 2, &count, eyes.views.data())) || count != 2) return false;
    const XrSpaceLocationFlags both = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;
    // Without a valid orientation and position the runtime leaves the poses undefined, so a frame
    // with either flag absent counts as not located.
    if ((state.viewStateFlags & both) != both) return false;
    XrSpaceLocation head{XR_TYPE_SPACE_LOCATION};
    if (XR_FAILED(xrLocateSpace(view_, local_, time, &head))) return false;
    if ((head.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT) == 0) return false;
    eyes.head = head.pose;
    return true;
}

void XrHeadset::SyncActions() {
    // Clearing first means that losing focus or a failed sync reads as everything released and the
    // stick centred. Otherwise a button held when the system menu opens would stay held.
    held_ = {};
    stickX_ = stickY_ = 0.0f;
    if (!focused()) return;
    XrActiveActionSet active{actionSet_, XR_NULL_PATH};
    XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
    sync.countActiveActionSets = 1;
    sync.activeActionSets = &active;
    const XrResult result = xrSyncActions(session_, &sync);
    if (XR_FAILED(result)) return;
    for (XrControl control : {XrControl::Back, XrControl::Trigger, XrControl::Recenter}) {
        XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
        get.action = ActionOf(control);
        XrActionStateBoolean state{XR_TYPE_ACTION_STATE_BOOLEAN};
        // isActive is false when nothing is bound or the controller is away, as for Recenter on
        // the simple controller, and the control then counts as not held.
        if (XR_SUCCEEDED(xrGetActionStateBoolean(session_, &get, &state)))
            held_[static_cast<int>(control)] = state.isActive && state.currentState;
    }
    XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
    get.action = ActionOf(XrControl::Thumbstick);
    XrActionStateVector2f stick{XR_TYPE_ACTION_STATE_VECTOR2F};
    if (XR_SUCCEEDED(xrGetActionStateVector2f(session_, &get, &stick)) && stick.isActive) {
        // Keeps each axis within -1 to 1, so a reading of 1.02 becomes 1.0.
        stickX_ = std::clamp(stick.currentState.x, -1.0f, 1.0f);
        stickY_ = std::clamp(stick.currentState.y, -1.0f, 1.0f);
    }
}

// Answers from the last SyncActions, so it does not change between two syncs. That method fills in
// Back, Trigger and Recenter only; the stick and the hand poses have no held state.
bool XrHeadset::Held(XrControl control) const { return held_[static_cast<int>(control)]; }

bool XrHeadset::HandPose(int hand, XrTime time, XrPosef& pose) const {
    // The range test comes first because hand indexes the array right after it. On a false return
    // pose is left as the caller had it.
    if (hand < 0 || hand > 1 || handSpaces_[hand] == XR_NULL_HANDLE || !focused()) return false;
    XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
    if (XR_FAILED(xrLocateSpace(handSpaces_[hand], local_, time, &location))) return false;
    const XrSpaceLocationFlags both = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
    if ((location.locationFlags & both) != both) return false;
    pose = location.pose;
    return true;
}

// Moves the origin of local_ to the head, height included, and turns it to face the same way.
// Poses located before this call are relative to the old space, while EndFrame submits with the
// current one, so recentring belongs outside the span from Locate to EndFrame.
void XrHeadset::Recenter(XrTime time) {
    if (session_ == XR_NULL_HANDLE) return;
    XrSpaceLocation head{XR_TYPE_SPACE_LOCATION};
    // The new space's offset counts from the natural LOCAL origin, so the head is measured there.
    // Measured in local_, a head at x = 1 that was already recentred would read 0, and a second
    // recentre would throw the origin back by 1.
    if (XR_FAILED(xrLocateSpace(view_, naturalLocal_, time, &head)) ||
        (head.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT) == 0)
        return;
    XrReferenceSpaceCreateInfo space{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
    space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    space.poseInReferenceSpace = {YawOnly(head.pose.orientation), head.pose.position};
    XrSpace recentred = XR_NULL_HANDLE;
    if (XR_FAILED(xrCreateReferenceSpace(session_, &space, &recentred))) return;
    // The old space goes only after its replacement exists, so a failure above leaves the previous
    // centre in use.
    xrDestroySpace(local_);
    local_ = recentred;
}

// Acquiring picks the image and waiting makes sure the compositor has finished reading it, so
// drawing may start only after both. Each call needs a matching ReleaseEye before the next for
// that eye. Without a depth chain, images.depth keeps its default.
XrHeadset::EyeImages XrHeadset::AcquireEye(int eye) {
    EyeImages images;
    auto acquire = [](Swapchain& chain) {
        XrSwapchainImageAcquireInfo acquireInfo{XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO};
        XrCheck(xrAcquireSwapchainImage(chain.handle, &acquireInfo, &chain.acquired), "xrAcquireSwapchainImage");
        XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
        wait.timeout = XR_INFINITE_DURATION;
        XrCheck(xrWaitSwapchainImage(chain.handle, &wait), "xrWaitSwapchainImage");
        return chain.images.at(chain.acquired);
    };
    images.color = acquire(colorChains_[eye]);
    if (depthChains_[eye].handle != XR_NULL_HANDLE) images.depth = acquire(depthChains_[eye]);
    images.width = static_cast<int>(info_.recommendedWidth);
    images.height = static_cast<int>(info_.recommendedHeight);
    return images;
}

// Comes after the eye's drawing and before EndFrame, because the compositor shows the image
// released last. Depth is released under the same test that acquired it, which keeps the pairs
// matched.
void XrHeadset::ReleaseEye(int eye) {
    XrSwapchainImageReleaseInfo release{XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO};
    XrCheck(xrReleaseSwapchainImage(colorChains_[eye].handle, &release), "xrReleaseSwapchainImage");
    if (depthChains_[eye].handle != XR_NULL_HANDLE)
        XrCheck(xrReleaseSwapchainImage(depthChains_[eye].handle, &release), "xrReleaseSwapchainImage");
}

// Closes the frame that WaitFrame began. A null eyes submits no layer, which still completes the
// frame when there was nothing to draw. The structures point at one another, so they are locals
// that live until xrEndFrame returns.
void XrHeadset::EndFrame(const XrFrameTiming& timing, const XrEyes* eyes, float nearClip, float farClip) {
    std::array<XrCompositionLayerProjectionView, 2> views{};
    std::array<XrCompositionLayerDepthInfoKHR, 2> depths{};
    XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
    const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
    XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
    end.displayTime = timing.displayTime;
    end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    if (eyes) {
        const XrRect2Di rect{
            {0, 0}, {static_cast<int32_t>(info_.recommendedWidth), static_cast<int32_t>(info_.recommendedHeight)}};
        for (int eye = 0; eye < 2; ++eye) {
            views[eye] = {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW};
            // These must be the very pose and field of view the eye was drawn with, since the
            // compositor corrects for later head movement from them.
            views[eye].pose = eyes->views[eye].pose;
            views[eye].fov = eyes->views[eye].fov;
            views[eye].subImage.swapchain = colorChains_[eye].handle;
            views[eye].subImage.imageRect = rect;
            if (depthChains_[eye].handle != XR_NULL_HANDLE) {
                depths[eye] = {XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR};
                depths[eye].subImage.swapchain = depthChains_[eye].handle;
                depths[eye].subImage.imageRect = rect;
                // Stored depth covers 0 to 1, and nearZ and farZ say which distances those ends
                // stand for. The clip planes passed in must therefore be those of the projection
                // that drew the eye.
                depths[eye].minDepth = 0.0f;
                depths[eye].maxDepth = 1.0f;
                depths[eye].nearZ = nearClip;
                depths[eye].farZ = farClip;
                views[eye].next = &depths[eye];
            }
        }
        layer.space = local_;
        layer.viewCount = 2;
        layer.views = views.data();
        end.layerCount = 1;
        end.layers = layers;
    }
    XrCheck(xrEndFrame(session_, &end), "xrEndFrame");
}

// Gives one entry for each control in enum order, so an unbound control shows up with an empty
// source list rather than being left out. A failed query looks the same as no binding.
std::vector<XrBoundAction> XrHeadset::BoundActions() const {
    std::vector<XrBoundAction> bound;
    if (session_ == XR_NULL_HANDLE) return bound;
    for (int c = 0; c < XrControlCount; ++c) {
        XrBoundAction entry{std::string(XrControlName(static_cast<XrControl>(c))), {}};
        XrBoundSourcesForActionEnumerateInfo info{XR_TYPE_BOUND_SOURCES_FOR_ACTION_ENUMERATE_INFO};
        info.action = actions_[c];
        uint32_t count = 0;
        if (XR_SUCCEEDED(xrEnumerateBoundSourcesForAction(session_, &info, 0, &count, nullptr)) && count > 0) {
            std::vector<XrPath> sources(count);
            if (XR_SUCCEEDED(xrEnumerateBoundSourcesForAction(session_, &info, count, &count, sources.data())))
                for (XrPath source : sources) entry.sources.push_back(PathText(source));
        }
        bound.push_back(std::move(entry));
    }
    return bound;
}

// Asks for the right hand, index 1 in handPaths_. The result is empty without a session, on a
// failed query, or while the runtime has no profile active for that hand.
std::string XrHeadset::CurrentProfile() const {
    if (session_ == XR_NULL_HANDLE) return {};
    XrInteractionProfileState state{XR_TYPE_INTERACTION_PROFILE_STATE};
    if (XR_FAILED(xrGetCurrentInteractionProfile(session_, handPaths_[1], &state)) ||
        state.interactionProfile == XR_NULL_PATH)
        return {};
    return PathText(state.interactionProfile);
}

}  // namespace velmora
