/*
 * Draws many copies of a few simple shapes with instancing, in full near the eye and as flat
 * outlines farther off. Rebuild sorts the copies into ground cells, once for each layer, and makes
 * one batch for each shape that a cell holds; a batch shares the shape's vertices and adds two
 * attributes per copy. While culling, InstanceCell drops whole cells by distance, and the vertex
 * shader then decides copy by copy with the same two distances. Update rebuilds everything when
 * the set's revision or either distance changes, which keeps cells and uniforms in step.
 */
#include "platform/osg/InstanceSetNode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <osg/Geode>
#include <osg/Program>
#include <osg/Shader>
#include <osg/VertexAttribDivisor>
#include <osgUtil/CullVisitor>

#include "platform/osg/MeshBuilder.h"
#include "platform/osg/OsgSpace.h"
#include "platform/render/InstanceSet.h"

namespace velmora {

namespace {

using Shape = InstanceSet::Shape;

// Per copy two attributes (one step a copy): its foot (OSG space) and size, then the cosine and sine of its
// turn and a tint. Full shapes are turned and lit like the fixed pipeline's models; outlines stand upright,
// turned toward the eye, lit from above. A vertex colour's alpha of 0 marks a part that glows at night (a
// lamp's head).
constexpr unsigned PlaceAttribute = 6, TurnAttribute = 7;
// Both layers run this program, and the `outline` uniform picks the branch. Distance is taken from
// the eye to the copy's foot, not to each vertex, so a copy is kept or dropped whole. An outline
// is spanned by `up` and by `across`, which is at right angles to the line of sight; when the eye
// is straight above the foot that cross product vanishes and the x axis stands in. Outlines ignore
// the copy's turn and get 0.35 to 0.80 of the light's diffuse colour.
constexpr const char* VertexSource = R"(#version 120
attribute vec4 instancePlace;
attribute vec4 instanceTurn;
uniform float outline;
uniform float nearDistance;
uniform float farDistance;
varying vec3 lit;
varying float glow;
void main() {
    vec4 centre = gl_ModelViewMatrix * vec4(instancePlace.xyz, 1.0);
    float distance = length(centre.xyz);
    // Each copy is drawn by one of the two layers only: in full up to the near distance, as an outline
    // beyond it; a copy the layer does not draw is moved outside the view, where its triangles are dropped.
    bool drawn = outline > 0.5 ? distance > nearDistance && distance <= farDistance : distance <= nearDistance;
    if (!drawn) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        lit = vec3(0.0);
        glow = 0.0;
        gl_FrontColor = vec4(0.0);
        return;
    }
    vec3 towardLight = normalize(gl_LightSource[0].position.xyz);
    vec4 eyePosition;
    float diffuse;
    if (outline > 0.5) {
        vec3 up = normalize((gl_ModelViewMatrix * vec4(0.0, 0.0, 1.0, 0.0)).xyz);
        vec3 side = cross(centre.xyz, up);
        vec3 across = dot(side, side) > 1e-6 ? normalize(side) : vec3(1.0, 0.0, 0.0);
        eyePosition = vec4(centre.xyz + (across * gl_Vertex.x + up * gl_Vertex.z) * instancePlace.w, 1.0);
        diffuse = 0.35 + 0.45 * max(dot(up, towardLight), 0.0);
    } else {
        vec2 turn = instanceTurn.xy;
        vec3 p = vec3(gl_Vertex.x * turn.x - gl_Vertex.y * turn.y, gl_Vertex.x * turn.y + gl_Vertex.y * turn.x,
                      gl_Vertex.z) * instancePlace.w + instancePlace.xyz;
        vec3 n = vec3(gl_Normal.x * turn.x - gl_Normal.y * turn.y, gl_Normal.x * turn.y + gl_Normal.y * turn.x,
                      gl_Normal.z);
        eyePosition = gl_ModelViewMatrix * vec4(p, 1.0);
        diffuse = max(dot(normalize(gl_NormalMatrix * n), towardLight), 0.0);
    }
    lit = gl_LightModel.ambient.rgb + gl_LightSource[0].diffuse.rgb * diffuse;
    glow = 1.0 - gl_Color.a;
    gl_FrontColor = vec4(gl_Color.rgb * instanceTurn.z, 1.0);
    gl_Position = gl_ProjectionMatrix * eyePosition;
}
)";

// `nightLight` blends from the lit colour at 0 to the warm lamp colour at 1, in proportion to
// `glow`. The lamp colour is not multiplied by `lit`, so a lamp's head stays bright in the dark.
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

// The rim's last point repeats the first through `i % points`, so the ring closes without a
// rounding gap: 8 points give 10 vertices and 8 triangles.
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

// A cone without its base: a ring of `segments` points around `base` and an apex.
void Spike(MeshBuilder& b, Vector3 base, float radius, float height, const Color& color, int segments) {
    // The side's normal leans up by radius over height: for radius 2.6 and height 5.5 that is 0.47
    // up for each 1 outward. The height must not be 0.
    const float slope = radius / height;
    const unsigned apex = b.Vertex(base + Vector3(0, height, 0), Vector3::Up(), color);
    unsigned first = 0;
    for (int i = 0; i <= segments; ++i) {
        const float angle = 2.0f * 3.14159265f * static_cast<float>(i % segments) / static_cast<float>(segments);
        const Vector3 radial(std::cos(angle), 0.0f, std::sin(angle));
        const unsigned k = b.Vertex(base + radial * radius, (radial + Vector3(0, slope, 0)).Normalized(), color);
        if (i == 0)
            first = k;
        else
            b.Triangle(apex, k - 1, k);
    }
    (void)first;
}

// An open four-sided post from the ground up to `height`.
void Post(MeshBuilder& b, float half, float height, const Color& color) {
    const Vector3 corners[4] = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    // The middle of two neighbouring corners points straight out of their side: (-half, -half) and
    // (half, -half) in x-z give the normal (0, -1).
    for (int i = 0; i < 4; ++i) {
        const Vector3 a = corners[i], c = corners[(i + 1) % 4];
        const Vector3 normal = ((a + c) * 0.5f).Normalized();
        b.Quad(a, c, c + Vector3(0, height, 0), a + Vector3(0, height, 0), normal, color);
    }
}

// The full shape and the outline of each shape, in the engine's local frame (y up); outlines lie in x-y.
// Kept to a few dozen triangles: a software renderer sets up every triangle of every copy.
osg::ref_ptr<osg::Geometry> ShapeGeometry(Shape shape, bool outline) {
    MeshBuilder b;
    switch (shape) {
        // The three cones end at 7.0, 8.8 and 11.0, and the outline has the same 11.0 tip and 2.6
        // half width, so the tree keeps its size where the layers change over. Change both forms
        // together, and within ShapeReach and ShapeHeight, from which the cell boxes are built.
        case Shape::Pine:
            if (outline) {
                Panel(b, -0.25f, 0.25f, 0.0f, 1.8f, Trunk);
                const unsigned a = b.Vertex({-2.6f, 1.5f, 0}, Vector3::Back(), PineGreen);
                const unsigned c = b.Vertex({2.6f, 1.5f, 0}, Vector3::Back(), PineGreen);
                const unsigned top = b.Vertex({0, 11.0f, 0}, Vector3::Back(), PineGreen);
                b.Triangle(a, c, top);
            } else {
                Post(b, 0.22f, 2.0f, Trunk);
                Spike(b, {0, 1.5f, 0}, 2.6f, 5.5f, PineGreen, 6);
                Spike(b, {0, 4.2f, 0}, 2.0f, 4.6f, PineGreen, 6);
                Spike(b, {0, 6.8f, 0}, 1.4f, 4.2f, PineGreen, 6);
            }
            break;
        case Shape::Broadleaf:
            if (outline) {
                Panel(b, -0.3f, 0.3f, 0.0f, 3.6f, Trunk);
                Fan(b, 0.0f, 5.8f, 3.0f, 2.8f, 8, LeafGreen);
            } else {
                Post(b, 0.28f, 3.6f, Trunk);
                b.Ellipsoid({0, 5.8f, 0}, {3.0f, 2.8f, 3.0f}, LeafGreen, 3, 6);
            }
            break;
        case Shape::Bush:
            if (outline)
                Fan(b, 0.0f, 0.6f, 1.0f, 0.7f, 6, BushGreen);
            else
                b.Ellipsoid({0, 0.6f, 0}, {1.0f, 0.8f, 1.0f}, BushGreen, 3, 5);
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

// The vertices describe one shape at the origin and the shader moves the copies, so a bound taken
// from the vertex array would miss them and the batch could be culled while in view. This hands
// back the cell's box instead.
struct FixedBound : osg::Drawable::ComputeBoundingBoxCallback {
    explicit FixedBound(const osg::BoundingBox& b) : box(b) {}
    osg::BoundingBox computeBound(const osg::Drawable&) const override { return box; }
    osg::BoundingBox box;
};

// A cell of copies of one layer: the near layer's cell is drawn while its nearest point is within the near
// distance of the eye, the far layer's while its nearest point is within the far distance and its farthest
// beyond the near one; every other traversal sees it whole.
class InstanceCell : public osg::Group {
public:
    InstanceCell(const osg::BoundingBox& box, bool outline, float near, float far)
        : box_(box), outline_(outline), near_(near), far_(far) {}
    // The tests err toward drawing: each copy's foot lies inside the box, so its distance lies
    // between `closest` and `farthest`, and a copy the shader would draw never sits in a dropped
    // cell. A cell across the near distance can be drawn by both layers, and the shader gives each
    // copy to one of them.
    void traverse(osg::NodeVisitor& visitor) override {
        if (visitor.getVisitorType() != osg::NodeVisitor::CULL_VISITOR ||
            visitor.getTraversalMode() != osg::NodeVisitor::TRAVERSE_ACTIVE_CHILDREN) {
            osg::Group::traverse(visitor);
            return;
        }
        // A cull visitor gives this point in the node's local frame, the frame of box_, so the two
        // compare directly.
        const osg::Vec3 eye = visitor.getViewPoint();
        // Clamping finds the box's nearest point: for x from 0 to 10, an eye at 14 gives 10 and an
        // eye at 4 gives 4. An eye inside the box is at distance 0.
        const osg::Vec3 nearest{std::clamp(eye.x(), box_.xMin(), box_.xMax()),
                                std::clamp(eye.y(), box_.yMin(), box_.yMax()),
                                std::clamp(eye.z(), box_.zMin(), box_.zMax())};
        const float closest = (eye - nearest).length();
        if (!outline_) {
            if (closest <= near_) osg::Group::traverse(visitor);
            return;
        }
        // The farthest point of a box is one of its corners. If even that is within the near
        // distance, the cell's copies are all drawn in full and the outlines can be skipped.
        float farthest = 0.0f;
        for (unsigned corner = 0; corner < 8; ++corner)
            farthest = std::max(farthest, (box_.corner(corner) - eye).length());
        if (closest <= far_ && farthest > near_) osg::Group::traverse(visitor);
    }

private:
    osg::BoundingBox box_;
    bool outline_;
    float near_;
    float far_;
};

}  // namespace

InstanceSetNode::InstanceSetNode(const InstanceSet& set) : root_(new osg::Group) { Rebuild(set); }

void InstanceSetNode::Update(const InstanceSet& set) {
    if (set.revision() != revision_ || set.nearDistance != nearDistance_ || set.farDistance != farDistance_)
        Rebuild(set);
}

void InstanceSetNode::Rebuild(const InstanceSet& set) {
    root_->removeChildren(0, root_->getNumChildren());
    revision_ = set.revision();
    nearDistance_ = set.nearDistance;
    farDistance_ = set.farDistance;
    // The values above are stored before this return, so an empty set is not rebuilt on each
    // Update.
    if (set.instances().empty()) return;

    std::array<std::array<osg::ref_ptr<osg::Geometry>, 2>, InstanceSet::ShapeCount> shapes;
    for (int s = 0; s < InstanceSet::ShapeCount; ++s)
        for (int outline = 0; outline < 2; ++outline)
            shapes[static_cast<std::size_t>(s)][static_cast<std::size_t>(outline)] =
                ShapeGeometry(static_cast<Shape>(s), outline == 1);

    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->addShader(new osg::Shader(osg::Shader::VERTEX, VertexSource));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, FragmentSource));
    // Locations must be bound before the program is linked, and must match the divisors and the
    // attribute arrays below.
    program->addBindAttribLocation("instancePlace", PlaceAttribute);
    program->addBindAttribLocation("instanceTurn", TurnAttribute);
    osg::StateSet* state = root_->getOrCreateStateSet();
    state->setAttributeAndModes(program.get());
    // A divisor of 1 moves on once a copy; without it these arrays would be read once a vertex.
    state->setAttribute(new osg::VertexAttribDivisor(PlaceAttribute, 1));
    state->setAttribute(new osg::VertexAttribDivisor(TurnAttribute, 1));
    state->addUniform(new osg::Uniform("nearDistance", nearDistance_));
    state->addUniform(new osg::Uniform("farDistance", farDistance_));

    // Two layers: the full shapes in small cells (few are near), the outlines in large ones (one draw a
    // shape and cell keeps the draws few).
    for (int outline = 0; outline < 2; ++outline) {
        const float cellSize = outline == 1 ? FarCellSize : CellSize;
        std::map<std::pair<int, int>, std::array<std::vector<const InstanceSet::Instance*>, InstanceSet::ShapeCount>>
            cells;
        for (const auto& instance : set.instances()) {
            // `!(scale > 0)` refuses NaN as well as 0 and below. A position that is not finite has
            // no cell number and would spoil the cell's box, and a shape number past the last
            // would index outside the array.
            if (!std::isfinite(instance.position.x) || !std::isfinite(instance.position.y) ||
                !std::isfinite(instance.position.z) || !(instance.scale > 0.0f) || !std::isfinite(instance.scale) ||
                static_cast<int>(instance.shape) >= InstanceSet::ShapeCount)
                continue;
            // Floor, because a plain cast rounds toward zero: quotients of -0.5 and 0.5 would both
            // land in cell 0, where floor gives -1 and 0. Height plays no part in the choice of
            // cell.
            auto& cell = cells[{static_cast<int>(std::floor(instance.position.x / cellSize)),
                                static_cast<int>(std::floor(instance.position.z / cellSize))}];
            cell[static_cast<std::size_t>(instance.shape)].push_back(&instance);
        }
        osg::ref_ptr<osg::Group> layer = new osg::Group;
        layer->getOrCreateStateSet()->addUniform(new osg::Uniform("outline", outline == 1 ? 1.0f : 0.0f));
        for (const auto& [key, byShape] : cells) {
            osg::BoundingBox box;
            for (const auto& list : byShape)
                for (const auto* instance : list) {
                    const osg::Vec3 foot = osgspace::ToOsg(instance->position);
                    const float reach = ShapeReach * instance->scale;
                    // The reach is the same to all sides, so the box does not depend on the copy's
                    // turn. At scale 2 a copy takes 6.4 each way and 22.4 up from its foot.
                    box.expandBy(foot - osg::Vec3(reach, reach, 0.0f));
                    box.expandBy(foot + osg::Vec3(reach, reach, ShapeHeight * instance->scale));
                }
            osg::ref_ptr<InstanceCell> cell = new InstanceCell(box, outline == 1, nearDistance_, farDistance_);
            osg::ref_ptr<osg::Geode> geode = new osg::Geode;
            for (std::size_t s = 0; s < byShape.size(); ++s) {
                const auto& list = byShape[s];
                // To OSG an instance count of 0 means a plain, uninstanced draw, so an empty list
                // must get no batch.
                if (list.empty()) continue;
                const osg::Geometry& shape = *shapes[s][static_cast<std::size_t>(outline)];
                osg::ref_ptr<osg::Geometry> batch = new osg::Geometry;
                batch->setUseVertexBufferObjects(true);
                // Batches of one shape share these arrays by reference count, so the arrays must
                // not be changed through a batch.
                batch->setVertexArray(const_cast<osg::Array*>(shape.getVertexArray()));
                batch->setNormalArray(const_cast<osg::Array*>(shape.getNormalArray()), osg::Array::BIND_PER_VERTEX);
                batch->setColorArray(const_cast<osg::Array*>(shape.getColorArray()), osg::Array::BIND_PER_VERTEX);
                osg::ref_ptr<osg::Vec4Array> places = new osg::Vec4Array, turns = new osg::Vec4Array;
                for (const auto* instance : list) {
                    const osg::Vec3 foot = osgspace::ToOsg(instance->position);
                    // Engine yaw turns +z toward +x; in OSG's frame (y = engine z) that is a turn by -yaw.
                    const float radians = -instance->yaw * 3.14159265f / 180.0f;
                    // A tint from where the copy stands, so neighbours differ a little.
                    const float tint = 0.82f + 0.3f * std::fabs(std::sin(foot.x() * 12.9898f + foot.y() * 78.233f));
                    places->push_back(osg::Vec4(foot, instance->scale));
                    // At yaw 90 this stores cosine 0 and sine -1, and the shader takes (x, y) to
                    // (y, -x): engine +z, which is +y here, ends at +x. The tint lies between 0.82
                    // and 1.12 and depends only on the place, so a rebuild keeps it.
                    turns->push_back(osg::Vec4(std::cos(radians), std::sin(radians), tint, 0.0f));
                }
                batch->setVertexAttribArray(PlaceAttribute, places.get(), osg::Array::BIND_PER_VERTEX);
                batch->setVertexAttribArray(TurnAttribute, turns.get(), osg::Array::BIND_PER_VERTEX);
                // The copy count lives in the primitive set, so each batch needs its own clone; a
                // shared one would give all cells the last count. Only the first set is taken, so
                // a shape must keep its triangles in one.
                osg::ref_ptr<osg::PrimitiveSet> triangles =
                    static_cast<osg::PrimitiveSet*>(shape.getPrimitiveSet(0)->clone(osg::CopyOp::DEEP_COPY_ALL));
                triangles->setNumInstances(static_cast<int>(list.size()));
                batch->addPrimitiveSet(triangles.get());
                batch->setComputeBoundingBoxCallback(new FixedBound(box));
                geode->addDrawable(batch.get());
            }
            cell->addChild(geode.get());
            layer->addChild(cell.get());
        }
        root_->addChild(layer.get());
    }
}

}  // namespace velmora
