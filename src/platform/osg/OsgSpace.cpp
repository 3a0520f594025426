#include "platform/osg/OsgSpace.h"

namespace velmora::osgspace {

osg::Matrixd ToOsgMatrix(const Matrix4x4& engine) {
    // S * E * S permutes rows and columns of E with the swap; OpenSceneGraph stores the transpose
    // (row vectors), so its element (row, column) is the swapped E(column, row).
    constexpr int Swap[4] = {0, 2, 1, 3};
    osg::Matrixd result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) result(row, column) = engine(Swap[column], Swap[row]);
    return result;
}

}  // namespace velmora::osgspace
