#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sdl/GlWindow.h"

/// Window tests need a display (the test command starts its own Xvfb). Without one they are skipped, unless
/// VELMORA_REQUIRE_DISPLAY is set (the test command sets it), where a missing display is a failure.
#define VELMORA_REQUIRE_DISPLAY_OR_SKIP()                                                         \
    do {                                                                                          \
        if (!::velmora::GlWindow::DisplayAvailable()) {                                           \
            if (std::getenv("VELMORA_REQUIRE_DISPLAY") != nullptr) FAIL() << "no display is set"; \
            GTEST_SKIP() << "no display is set";                                                  \
        }                                                                                         \
    } while (false)
