#include "ride/Target.h"

#include "platform/engine/Engine.h"
#include "platform/time/TimeSpan.h"

namespace velmora {

void Target::OnTriggerEnter(Component& other) {
    (void)other;
    ++contacts_;
    const DateTime now = engine().Now();
    // The minutes component, not the total: a span of 1 h 2 min does not count, one of 1 h 4 min does.
    const TimeSpan sinceLastCount = now - timeOfLastCount;
    if (sinceLastCount.Minutes() > 3) {
        cntLap = cntLap + 1;
        timeOfLastCount = now;
    }
    if (cntLap == 0) cntLap = 1;
}

}  // namespace velmora
