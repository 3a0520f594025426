#include "Commands.h"

namespace velmora::app {

void AddRouteCommands(CLI::App& program, int& exitCode) {
    (void)program;
    (void)exitCode;
}

}  // namespace velmora::app
