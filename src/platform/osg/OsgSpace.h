#pragma once

#include <osg/Matrixd>
#include <osg/Vec3>
#include <osg/Vec4>

#include "platform/math/Color.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Vector3.h"

namespace velmora::osgspace {

/// Engine space (left-handed, y up) to OpenSceneGraph space (right-handed, z up): the y and z axes swap.
inline osg::Vec3 ToOsg(Vector3 v) { return {v.x, v.z, v.y}; }
/// OpenSceneGraph space back to engine space (the same swap).
inline Vector3 ToEngine(const osg::Vec3& v) { return {v.x(), v.z(), v.y()}; }
inline osg::Vec4 ToOsg(const Color& c) { return {c.r, c.g, c.b, c.a}; }

/// The OpenSceneGraph matrix of an engine local-to-world matrix: S * engine * S with S the y/z swap, so a
/// point given in swapped local coordinates lands on the swapped world point and the handedness of the
/// object's own frame is kept (the determinant stays that of `engine`; nothing is mirrored). The result acts
/// on row vectors, as OpenSceneGraph's matrices do.
osg::Matrixd ToOsgMatrix(const Matrix4x4& engine);

}  // namespace velmora::osgspace
