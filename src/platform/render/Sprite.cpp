#include "platform/render/Sprite.h"

// The sprite is data for the renderer; it has no behaviour of its own.
