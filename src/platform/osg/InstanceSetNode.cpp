#include "platform/osg/InstanceSetNode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <osg/Geode>
#include <osg/Program>
#include <osg/Shader>
#include <osgUtil/CullVisitor>

#include "platform/osg/MeshBuilder.h"
#include "platform/osg/OsgSpace.h"
#include "platform/render/InstanceSet.h"

namespace velmora {

namespace {

using Shape = InstanceSet::Shape;

// Per copy two vec4: its foot (OSG space) and size, then the cosine and sine of its turn and a tint. Full
// shapes are turned and lit like the fixed pipeline's models; outlines stand upright, turned toward the eye,
// lit from above. A vertex colour's alpha of 0 marks a part that glows at night (a lamp's head).
constexpr const char* VertexSource = R"(#version 120
#extension GL_ARB_draw_instanced : require
uniform vec4 instanceData[256];
uniform float outline;
varying vec3 lit;
varying float glow;
void main() {
    vec4 place = instanceData[2 * gl_InstanceIDARB];
    vec4 turn = instanceData[2 * gl_InstanceIDARB + 1];
    vec3 towardLight = normalize(gl_LightSource[0].position.xyz);
    vec4 eyePosition;
    float diffuse;
    if (outline > 0.5) {
        vec4 centre = gl_ModelViewMatrix * vec4(place.xyz, 1.0);
        vec3 up = normalize((gl_ModelViewMatrix * vec4(0.0, 0.0, 1.0, 0.0)).xyz);
        vec3 side = cross(centre.xyz, up);
        vec3 across = dot(side, side) > 1e-6 ? normalize(side) : vec3(1.0, 0.0, 0.0);
        eyePosition = vec4(centre.xyz + (across * gl_Vertex.x + up * gl_Vertex.z) * place.w, 1.0);
        diffuse = 0.35 + 0.45 * max(dot(up, towardLight), 0.0);
    } else {
        vec3 p = vec3(gl_Vertex.x * turn.x - gl_Vertex.y * turn.y, gl_Vertex.x * turn.y + gl_Vertex.y * turn.x,
                      gl_Vertex.z) * place.w + place.xyz;
        vec3 n = vec3(gl_Normal.x * turn.x - gl_Normal.y * turn.y, gl_Normal.x * turn.y + gl_Normal.y * turn.x,
                      gl_Normal.z);
        eyePosition = gl_ModelViewMatrix * vec4(p, 1.0);
        diffuse = max(dot(normalize(gl_NormalMatrix * n), towardLight), 0.0);
    }
    lit = gl_LightModel.ambient.rgb + gl_LightSource[0].diffuse.rgb * diffuse;
    glow = 1.0 - gl_Color.a;
    gl_FrontColor = vec4(gl_Color.rgb * turn.z, 1.0);
    gl_Position = gl_ProjectionMatrix * eyePosition;
}
)";

constexpr const char* FragmentSource = R"(#version 120
uniform float nightLight;
varying vec3 lit;
varying float glow;
void main() {
    vec3 colour = gl_Color.rgb * lit;
    gl_FragColor = vec4(mix(colour, vec3(1.0, 0.86, 0.58) * 1.3, glow * nightLight), 1.0);
}
)";

const Color Trunk{0.36f, 0.25f, 0.16f}, PineGreen{0.13f, 0.30f, 0.17f}, LeafGreen{0.24f, 0.45f, 0.16f};
const Color BushGreen{0.27f, 0.42f, 0.18f}, Metal{0.35f, 0.36f, 0.38f}, LampHead{0.92f, 0.90f, 0.82f, 0.0f};

void Fan(MeshBuilder& b, float cx, float cy, float rx, float ry, int points, const Color& color) {
    const unsigned centre = b.Vertex({cx, cy, 0}, Vector3::Back(), color);
    unsigned first = 0;
    for (int i = 0; i <= points; ++i) {
        const float angle = 2.0f * 3.14159265f * static_cast<float>(i % points) / static_cast<float>(points);
        const unsigned k = b.Vertex({cx + rx * std::cos(angle), cy + ry * std::sin(angle), 0}, Vector3::Back(), color);
        if (i == 0)
            first = k;
        else
            b.Triangle(centre, k - 1, k);
    }
    (void)first;
}

void Panel(MeshBuilder& b, float x0, float x1, float y0, float y1, const Color& color) {
    b.Quad({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, Vector3::Back(), color);
}

// The full shape and the outline of each shape, in the engine's local frame (y up); outlines lie in x-y.
osg::ref_ptr<osg::Geometry> ShapeGeometry(Shape shape, bool outline) {
    MeshBuilder b;
    switch (shape) {
        case Shape::Pine:
            if (outline) {
                Panel(b, -0.25f, 0.25f, 0.0f, 1.8f, Trunk);
                const unsigned a = b.Vertex({-2.6f, 1.5f, 0}, Vector3::Back(), PineGreen);
                const unsigned c = b.Vertex({2.6f, 1.5f, 0}, Vector3::Back(), PineGreen);
                const unsigned top = b.Vertex({0, 11.0f, 0}, Vector3::Back(), PineGreen);
                b.Triangle(a, c, top);
            } else {
                b.Cylinder({0, 0, 0}, {0, 2.2f, 0}, 0.25f, Trunk, 6);
                b.Cone({0, 1.5f, 0}, {0, 6.0f, 0}, 2.6f, 0.3f, PineGreen, 8);
                b.Cone({0, 4.0f, 0}, {0, 8.5f, 0}, 2.0f, 0.2f, PineGreen, 8);
                b.Cone({0, 6.5f, 0}, {0, 11.0f, 0}, 1.4f, 0.0f, PineGreen, 8);
            }
            break;
        case Shape::Broadleaf:
            if (outline) {
                Panel(b, -0.3f, 0.3f, 0.0f, 3.6f, Trunk);
                Fan(b, 0.0f, 5.8f, 3.0f, 2.8f, 8, LeafGreen);
            } else {
                b.Cylinder({0, 0, 0}, {0, 3.6f, 0}, 0.3f, Trunk, 6);
                b.Ellipsoid({0, 5.8f, 0}, {3.0f, 2.8f, 3.0f}, LeafGreen, 5, 8);
            }
            break;
        case Shape::Bush:
            if (outline)
                Fan(b, 0.0f, 0.6f, 1.0f, 0.7f, 6, BushGreen);
            else
                b.Ellipsoid({0, 0.6f, 0}, {1.0f, 0.8f, 1.0f}, BushGreen, 4, 6);
            break;
        case Shape::Lamp:
            if (outline) {
                Panel(b, -0.08f, 0.08f, 0.0f, 5.0f, Metal);
                Panel(b, -0.3f, 0.3f, 4.7f, 4.9f, LampHead);
            } else {
                b.Box({0, 2.5f, 0}, {0.08f, 2.5f, 0.08f}, Metal);
                b.Box({0, 4.95f, 0.5f}, {0.05f, 0.05f, 0.55f}, Metal);
                b.Box({0, 4.82f, 1.0f}, {0.22f, 0.08f, 0.32f}, LampHead);
            }
            break;
    }
    return b.Build();
}

// Shapes never reach further than this from their foot (at size 1), metres.
constexpr float ShapeReach = 3.2f, ShapeHeight = 11.2f;

struct FixedBound : osg::Drawable::ComputeBoundingBoxCallback {
    explicit FixedBound(const osg::BoundingBox& b) : box(b) {}
    osg::BoundingBox computeBound(const osg::Drawable&) const override { return box; }
    osg::BoundingBox box;
};

// A cell of copies: draws its full shapes (child 0) when its nearest point is within `near` of the eye, else
// its outlines (child 1); every other traversal sees both.
class InstanceCell : public osg::Group {
public:
    InstanceCell(const osg::BoundingBox& box, float near) : box_(box), near_(near) {}
    void traverse(osg::NodeVisitor& visitor) override {
        if (visitor.getVisitorType() != osg::NodeVisitor::CULL_VISITOR ||
            visitor.getTraversalMode() != osg::NodeVisitor::TRAVERSE_ACTIVE_CHILDREN || getNumChildren() < 2) {
            osg::Group::traverse(visitor);
            return;
        }
        const osg::Vec3 eye = visitor.getViewPoint();
        const osg::Vec3 nearest{std::clamp(eye.x(), box_.xMin(), box_.xMax()),
                                std::clamp(eye.y(), box_.yMin(), box_.yMax()),
                                std::clamp(eye.z(), box_.zMin(), box_.zMax())};
        getChild((eye - nearest).length() <= near_ ? 0u : 1u)->accept(visitor);
    }

private:
    osg::BoundingBox box_;
    float near_;
};

}  // namespace

InstanceSetNode::InstanceSetNode(const InstanceSet& set) : root_(new osg::Group) { Rebuild(set); }

void InstanceSetNode::Update(const InstanceSet& set) {
    if (set.revision() != revision_ || set.nearDistance != nearDistance_) Rebuild(set);
}

void InstanceSetNode::Rebuild(const InstanceSet& set) {
    root_->removeChildren(0, root_->getNumChildren());
    revision_ = set.revision();
    nearDistance_ = set.nearDistance;
    if (set.instances().empty()) return;

    std::array<std::array<osg::ref_ptr<osg::Geometry>, 2>, InstanceSet::ShapeCount> shapes;
    for (int s = 0; s < InstanceSet::ShapeCount; ++s)
        for (int outline = 0; outline < 2; ++outline)
            shapes[static_cast<std::size_t>(s)][static_cast<std::size_t>(outline)] =
                ShapeGeometry(static_cast<Shape>(s), outline == 1);

    // Copies by cell, then by shape.
    std::map<std::pair<int, int>, std::array<std::vector<const InstanceSet::Instance*>, InstanceSet::ShapeCount>> cells;
    for (const auto& instance : set.instances()) {
        if (!std::isfinite(instance.position.x) || !std::isfinite(instance.position.y) ||
            !std::isfinite(instance.position.z) || !(instance.scale > 0.0f) || !std::isfinite(instance.scale) ||
            static_cast<int>(instance.shape) >= InstanceSet::ShapeCount)
            continue;
        auto& cell = cells[{static_cast<int>(std::floor(instance.position.x / CellSize)),
                            static_cast<int>(std::floor(instance.position.z / CellSize))}];
        cell[static_cast<std::size_t>(instance.shape)].push_back(&instance);
    }

    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->addShader(new osg::Shader(osg::Shader::VERTEX, VertexSource));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, FragmentSource));
    root_->getOrCreateStateSet()->setAttributeAndModes(program.get());

    for (const auto& [key, byShape] : cells) {
        osg::BoundingBox box;
        for (const auto& list : byShape)
            for (const auto* instance : list) {
                const osg::Vec3 foot = osgspace::ToOsg(instance->position);
                const float reach = ShapeReach * instance->scale;
                box.expandBy(foot - osg::Vec3(reach, reach, 0.0f));
                box.expandBy(foot + osg::Vec3(reach, reach, ShapeHeight * instance->scale));
            }
        osg::ref_ptr<InstanceCell> cell = new InstanceCell(box, nearDistance_);
        for (int outline = 0; outline < 2; ++outline) {
            osg::ref_ptr<osg::Geode> geode = new osg::Geode;
            geode->getOrCreateStateSet()->addUniform(new osg::Uniform("outline", outline == 1 ? 1.0f : 0.0f));
            for (std::size_t s = 0; s < byShape.size(); ++s) {
                const auto& list = byShape[s];
                const osg::Geometry& shape = *shapes[s][static_cast<std::size_t>(outline)];
                for (std::size_t first = 0; first < list.size(); first += BatchSize) {
                    const std::size_t count = std::min<std::size_t>(BatchSize, list.size() - first);
                    osg::ref_ptr<osg::Geometry> batch = new osg::Geometry;
                    batch->setUseVertexBufferObjects(true);
                    batch->setVertexArray(const_cast<osg::Array*>(shape.getVertexArray()));
                    batch->setNormalArray(const_cast<osg::Array*>(shape.getNormalArray()), osg::Array::BIND_PER_VERTEX);
                    batch->setColorArray(const_cast<osg::Array*>(shape.getColorArray()), osg::Array::BIND_PER_VERTEX);
                    osg::ref_ptr<osg::PrimitiveSet> triangles =
                        static_cast<osg::PrimitiveSet*>(shape.getPrimitiveSet(0)->clone(osg::CopyOp::DEEP_COPY_ALL));
                    triangles->setNumInstances(static_cast<int>(count));
                    batch->addPrimitiveSet(triangles.get());
                    osg::ref_ptr<osg::Uniform> data =
                        new osg::Uniform(osg::Uniform::FLOAT_VEC4, "instanceData", 2 * BatchSize);
                    for (std::size_t i = 0; i < count; ++i) {
                        const InstanceSet::Instance& instance = *list[first + i];
                        const osg::Vec3 foot = osgspace::ToOsg(instance.position);
                        // Engine yaw turns +z toward +x; in OSG's frame (y = engine z) that is a turn by -yaw.
                        const float radians = -instance.yaw * 3.14159265f / 180.0f;
                        // A tint from where the copy stands, so neighbours differ a little.
                        const float tint = 0.82f + 0.3f * std::fabs(std::sin(foot.x() * 12.9898f + foot.y() * 78.233f));
                        data->setElement(static_cast<unsigned>(2 * i), osg::Vec4(foot, instance.scale));
                        data->setElement(static_cast<unsigned>(2 * i + 1),
                                         osg::Vec4(std::cos(radians), std::sin(radians), tint, 0.0f));
                    }
                    batch->getOrCreateStateSet()->addUniform(data.get());
                    batch->setComputeBoundingBoxCallback(new FixedBound(box));
                    geode->addDrawable(batch.get());
                }
            }
            cell->addChild(geode.get());
        }
        root_->addChild(cell.get());
    }
}

}  // namespace velmora
