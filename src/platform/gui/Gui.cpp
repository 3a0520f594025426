/*
 * Cross-casts the engine's GUI driver to Gui; a null driver gives null.
 */
#include "platform/gui/Gui.h"

#include "platform/engine/Engine.h"

namespace velmora {

Gui* GuiOf(const Engine& engine) { return dynamic_cast<Gui*>(engine.guiDriver()); }

}  // namespace velmora
