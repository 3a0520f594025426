#include "platform/osg/ModelNode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <osg/BlendColor>
#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Image>
#include <osg/PolygonOffset>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <unordered_map>

#include "platform/bullet/MeshCollider.h"
#include "platform/bullet/TerrainCollider.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/math/Quaternion.h"
#include "platform/osg/MeshBuilder.h"
#include "platform/osg/OsgSpace.h"
#include "platform/osg/TerrainTiles.h"
#include "platform/render/Animator.h"
#include "platform/render/Model.h"

namespace velmora {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

Color Tint(const Color& c, float f) {
    return {std::min(1.0f, c.r * f), std::min(1.0f, c.g * f), std::min(1.0f, c.b * f), c.a};
}

osg::ref_ptr<osg::Geode> GeodeOf(MeshBuilder& builder) {
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    if (!builder.empty()) geode->addDrawable(builder.Build());
    return geode;
}

// A transform that maps the unit cylinder (osg z from 0 to 1, radius 1) onto a tube from a to b (engine-local).
osg::Matrixd SegmentMatrix(Vector3 a, Vector3 b, float radius) {
    osg::Vec3 pa = osgspace::ToOsg(a), pb = osgspace::ToOsg(b);
    osg::Vec3 direction = pb - pa;
    double length = direction.length();
    if (length < 1e-6) return osg::Matrixd::scale(0, 0, 0);
    return osg::Matrixd::scale(radius, radius, length) *
           osg::Matrixd::rotate(osg::Vec3d(0, 0, 1), osg::Vec3d(direction)) * osg::Matrixd::translate(pa);
}

osg::ref_ptr<osg::Geode> UnitCylinder(const Color& color) {
    MeshBuilder builder;
    builder.Cylinder({0, 0, 0}, {0, 1, 0}, 1.0f, color, 10);
    return GeodeOf(builder);
}

// ---- Globe ----

// The earth's picture, equirectangular (longitude -180..180 across, latitude -90..90 up in the image's rows as
// OpenSceneGraph reads them), drawn by tools/country/make_globe_texture.py from Natural Earth's land. Read once;
// a plain sea when the resource is missing.
osg::ref_ptr<osg::Image> GlobeImage() {
    static const osg::ref_ptr<osg::Image> image = [] {
        const auto file = ResourcePath("globe/earth.png");
        osg::ref_ptr<osg::Image> read = file.empty() ? nullptr : osgDB::readImageFile(file.string());
        if (read.valid()) return read;
        osg::ref_ptr<osg::Image> sea = new osg::Image;
        sea->allocateImage(1, 1, 1, GL_RGB, GL_UNSIGNED_BYTE);
        sea->data()[0] = 18;
        sea->data()[1] = 52;
        sea->data()[2] = 110;
        return sea;
    }();
    return image;
}

// A sphere of `radius` whose point for a latitude and longitude lies on the local +z axis turned by
// Euler(-latitude, -longitude, 0): where a globe locator (turned so by its rules) points its +z axis, and
// opposite to where it points -z. Seen from outside along that axis (a view carried by the locator, looking
// back at the centre), the place is in the middle, north up and east to the right. Textured with GlobeImage().
osg::ref_ptr<osg::Geode> Globe(float radius, const Color& tint) {
    constexpr int Rings = 36, Segments = 72;
    osg::ref_ptr<osg::Vec3Array> positions = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array;
    for (int ring = 0; ring <= Rings; ++ring) {
        const float latitude = -90.0f + 180.0f * static_cast<float>(ring) / Rings;
        for (int segment = 0; segment <= Segments; ++segment) {
            const float longitude = -180.0f + 360.0f * static_cast<float>(segment) / Segments;
            Vector3 direction = Quaternion::Euler(-latitude, -longitude, 0.0f) * Vector3::Forward();
            positions->push_back(osgspace::ToOsg(direction * radius));
            normals->push_back(osgspace::ToOsg(direction));
            uv->push_back({static_cast<float>(segment) / Segments, static_cast<float>(ring) / Rings});
        }
    }
    osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
    AppendGridTriangles(*triangles, 0, Rings, Segments);
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseVertexBufferObjects(true);
    geometry->setVertexArray(positions.get());
    geometry->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
    geometry->setTexCoordArray(0, uv.get(), osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    colors->push_back(osgspace::ToOsg(tint));
    geometry->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
    geometry->addPrimitiveSet(triangles.get());
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(GlobeImage().get());
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    geometry->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    return geode;
}

// ---- Terrain and meshes from the colliders ----

// The collider's grid with the shading of each sample, drawn in tiles with levels of detail.
osg::ref_ptr<osg::Group> TerrainNode(const TerrainCollider& terrain, float waterLevel) {
    TerrainGrid grid;
    grid.columns = terrain.columns();
    grid.rows = terrain.rows();
    if (grid.columns < 2 || grid.rows < 2) return new osg::Group;
    const int columns = grid.columns, rows = grid.rows;
    const Vector2 cell = terrain.cellSize();
    grid.cell = cell;
    const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    grid.heights.reserve(count);
    grid.normals.reserve(count);
    grid.colors.reserve(count);
    const Color sand{0.78f, 0.70f, 0.50f}, grass{0.28f, 0.50f, 0.20f}, darkGrass{0.20f, 0.40f, 0.16f};
    const Color rock{0.48f, 0.45f, 0.42f}, mud{0.40f, 0.36f, 0.28f}, meadowGrass{0.40f, 0.55f, 0.22f};
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x) {
            const float h = terrain.HeightAt(x, z);
            const float dx =
                (terrain.HeightAt(std::min(x + 1, columns - 1), z) - terrain.HeightAt(std::max(x - 1, 0), z)) /
                (cell.x * static_cast<float>(std::min(x + 1, columns - 1) - std::max(x - 1, 0)));
            const float dz =
                (terrain.HeightAt(x, std::min(z + 1, rows - 1)) - terrain.HeightAt(x, std::max(z - 1, 0))) /
                (cell.y * static_cast<float>(std::min(z + 1, rows - 1) - std::max(z - 1, 0)));
            Vector3 normal = Vector3(-dx, 1.0f, -dz).Normalized();
            const float above = h - waterLevel;
            Color color;
            // Under water the ground is mud, at the shore sand, on steep slopes rock, else grass with patches.
            if (above < -0.5f)
                color = mud;
            else if (above < 2.5f)
                color = sand;
            else {
                const float patch = 0.5f + 0.5f * std::sin(static_cast<float>(x) * 0.37f) *
                                               std::cos(static_cast<float>(z) * 0.29f + static_cast<float>(x) * 0.11f);
                color = Color{grass.r + (darkGrass.r - grass.r) * patch, grass.g + (darkGrass.g - grass.g) * patch,
                              grass.b + (darkGrass.b - grass.b) * patch};
                // Meadows: broad lighter, yellower patches from a slow noise, so the land is not one green.
                const float fx = static_cast<float>(x), fz = static_cast<float>(z);
                const float wave = 0.5f + 0.25f * (std::sin(fx * 0.077f + 2.0f * std::sin(fz * 0.031f)) +
                                                   std::sin(fz * 0.052f + 1.6f * std::cos(fx * 0.027f)));
                const float meadow = std::clamp((wave - 0.6f) * 3.0f, 0.0f, 1.0f);
                color =
                    Color{color.r + (meadowGrass.r - color.r) * meadow, color.g + (meadowGrass.g - color.g) * meadow,
                          color.b + (meadowGrass.b - color.b) * meadow};
                const float steep = std::clamp((0.93f - normal.y) * 8.0f, 0.0f, 1.0f);
                color = Color{color.r + (rock.r - color.r) * steep, color.g + (rock.g - color.g) * steep,
                              color.b + (rock.b - color.b) * steep};
            }
            grid.heights.push_back(h);
            grid.normals.push_back(normal);
            grid.colors.push_back(color);
        }
    return BuildTerrainTiles(grid);
}

// A collider mesh is drawn in pieces of this size (metres): a long road is culled and sorted piece by piece.
constexpr float MeshChunkSize = 80.0f;

osg::ref_ptr<osg::Geode> MeshGeode(const MeshCollider& mesh, const Color& color) {
    const auto& vertices = mesh.vertices;
    const auto& triangles = mesh.triangles;
    const bool valid = triangles.size() % 3 == 0 && std::all_of(triangles.begin(), triangles.end(), [&](int i) {
                           return i >= 0 && static_cast<std::size_t>(i) < vertices.size();
                       });
    if (!valid || triangles.empty()) return new osg::Geode;
    // Smooth normals, each face's turned to point up so a road is lit from above whatever its winding.
    std::vector<Vector3> normals(vertices.size());
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        Vector3 a = vertices[triangles[t]], b = vertices[triangles[t + 1]], c = vertices[triangles[t + 2]];
        Vector3 n = Vector3::Cross(b - a, c - a);
        if (n.y < 0.0f) n = -n;
        for (int k = 0; k < 3; ++k) normals[triangles[t + k]] += n;
    }
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    for (const auto& chunk : SpatialChunks(vertices, triangles, MeshChunkSize)) {
        MeshBuilder builder;
        std::unordered_map<int, unsigned> index;
        for (std::size_t t : chunk) {
            unsigned corner[3];
            for (std::size_t k = 0; k < 3; ++k) {
                const int i = triangles[t + k];
                auto [it, added] = index.try_emplace(i, 0u);
                if (added) {
                    const Vector3 n = normals[static_cast<std::size_t>(i)].Normalized();
                    it->second = builder.Vertex(vertices[static_cast<std::size_t>(i)],
                                                n == Vector3::Zero() ? Vector3::Up() : n, color);
                }
                corner[k] = it->second;
            }
            builder.Triangle(corner[0], corner[1], corner[2]);
        }
        geode->addDrawable(builder.Build());
    }
    // A road lies a hand's width above its terrain: pull it forward in depth so far stretches do not flicker.
    geode->getOrCreateStateSet()->setAttributeAndModes(new osg::PolygonOffset(-1.0f, -2.0f));
    return geode;
}

// ---- Boat and banner ----

osg::ref_ptr<osg::Geode> BoatGeode(const Color& color) {
    MeshBuilder b;
    const Color hull = color, stripe{0.10f, 0.22f, 0.55f}, deck{0.55f, 0.38f, 0.22f}, glass{0.2f, 0.3f, 0.4f};
    b.Box({0, 0.25f, -0.3f}, {0.9f, 0.35f, 2.0f}, hull);
    b.Box({0, -0.05f, -0.3f}, {0.92f, 0.08f, 2.02f}, stripe);
    b.Cone({0, 0.25f, 1.7f}, {0, 0.35f, 3.0f}, 0.9f, 0.08f, hull, 12);
    b.Box({0, 0.62f, -0.3f}, {0.85f, 0.03f, 1.95f}, deck);
    b.Box({0, 1.05f, -0.9f}, {0.6f, 0.42f, 0.8f}, Tint(hull, 0.92f));
    b.Box({0, 1.2f, -0.08f}, {0.56f, 0.2f, 0.03f}, glass);
    b.Cylinder({0, 1.45f, -1.2f}, {0, 3.4f, -1.2f}, 0.05f, {0.3f, 0.3f, 0.3f});
    return GeodeOf(b);
}

osg::ref_ptr<osg::Geode> BannerGeode(Vector3 s, const Color& color) {
    MeshBuilder b;
    const float halfWidth = 6.2f * s.x, height = 4.6f * s.y;
    const Color post{0.85f, 0.85f, 0.88f};
    for (float side : {-1.0f, 1.0f}) {
        b.Cylinder({side * halfWidth, 0, 0}, {side * halfWidth, height, 0}, 0.15f, post, 12);
        b.Box({side * halfWidth, 0.1f, 0}, {0.4f, 0.1f, 0.4f}, {0.3f, 0.3f, 0.3f});
    }
    // The banner: a coloured band with a chequered strip below, on both faces.
    b.Box({0, height - 0.35f, 0}, {halfWidth, 0.35f, 0.06f}, color);
    const int squares = 24;
    const float squareWidth = 2.0f * halfWidth / squares;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < squares; ++i) {
            const bool dark = (i + row) % 2 == 0;
            b.Box({-halfWidth + squareWidth * (static_cast<float>(i) + 0.5f), height - 0.82f - 0.12f * row * 2.0f, 0},
                  {squareWidth * 0.5f, 0.12f, 0.05f}, dark ? Color{0.05f, 0.05f, 0.05f} : Color{0.95f, 0.95f, 0.95f});
        }
    return GeodeOf(b);
}

// ---- Landmarks ----

// A wooden pier from the shore (origin, deck height) out along +z: `s.x` wide, `s.z` long.
osg::ref_ptr<osg::Geode> PierGeode(Vector3 s) {
    MeshBuilder b;
    const Color deck{0.52f, 0.38f, 0.24f}, post{0.32f, 0.24f, 0.16f}, roof{0.45f, 0.16f, 0.12f};
    const float half = s.x * 0.5f, length = std::max(s.z, 4.0f);
    b.Box({0, -0.12f, length * 0.5f}, {half, 0.12f, length * 0.5f}, deck);
    for (float z = 1.0f; z < length; z += 4.0f)
        for (float side : {-1.0f, 1.0f}) {
            b.Cylinder({side * half, -4.0f, z}, {side * half, 1.0f, z}, 0.13f, post, 6);
        }
    for (float side : {-1.0f, 1.0f}) b.Box({side * half, 0.95f, length * 0.5f}, {0.05f, 0.05f, length * 0.5f}, post);
    // A small shelter at the end.
    b.Box({0, 1.2f, length - 2.0f}, {half * 0.8f, 1.2f, 1.6f}, Tint(deck, 1.2f));
    b.Box({0, 2.55f, length - 2.0f}, {half * 0.95f, 0.15f, 1.9f}, roof);
    return GeodeOf(b);
}

// A farm around the origin (on the ground): a farmhouse, a barn, a silo and a fence, walls in `wall`.
osg::ref_ptr<osg::Geode> FarmGeode(const Color& wall) {
    MeshBuilder b;
    const Color roof{0.55f, 0.18f, 0.12f}, barn{0.62f, 0.16f, 0.12f}, grey{0.55f, 0.56f, 0.58f};
    const Color wood{0.45f, 0.33f, 0.2f}, window{0.15f, 0.2f, 0.28f};
    // Walls reach below the ground so a slope shows no gap under them.
    b.Box({0, 1.5f, 0}, {5.0f, 4.5f, 4.0f}, wall);
    const Vector3 right = Vector3::Right();
    const float pitch = 0.6f;
    for (float side : {-1.0f, 1.0f}) {
        const Vector3 slopeUp = Vector3(0, std::cos(pitch), -side * std::sin(pitch));
        const Vector3 slopeAcross = Vector3(0, std::sin(pitch), side * std::cos(pitch));
        b.OrientedBox({0, 7.1f, side * 2.1f}, {5.4f, 0.12f, 2.6f}, right, slopeUp, slopeAcross, roof);
    }
    for (float x : {-3.0f, 0.0f, 3.0f}) b.Box({x, 3.5f, -4.02f}, {0.6f, 0.7f, 0.05f}, window);
    b.Box({16.0f, 1.0f, 3.0f}, {6.0f, 5.0f, 5.0f}, barn);
    b.Box({16.0f, 6.3f, 3.0f}, {6.4f, 0.3f, 5.4f}, grey);
    b.Box({16.0f, 1.6f, -2.02f}, {1.8f, 1.6f, 0.05f}, wood);
    b.Cylinder({25.0f, -3.0f, -5.0f}, {25.0f, 12.0f, -5.0f}, 2.5f, grey, 12);
    b.Cone({25.0f, 12.0f, -5.0f}, {25.0f, 14.5f, -5.0f}, 2.7f, 0.2f, Tint(grey, 0.8f), 12);
    // Fence posts and rails around a paddock beside the buildings.
    for (float x = -8.0f; x <= 30.0f; x += 3.8f)
        for (float z : {-14.0f, 16.0f}) b.Box({x, 0.0f, z}, {0.08f, 1.0f, 0.08f}, wood);
    for (float z : {-14.0f, 16.0f}) b.Box({11.0f, 0.8f, z}, {19.0f, 0.05f, 0.04f}, wood);
    return GeodeOf(b);
}

// A round stone lookout tower on the ground at the origin, about 27 m tall.
osg::ref_ptr<osg::Geode> TowerGeode(const Color& stone) {
    MeshBuilder b;
    const Color dark = Tint(stone, 0.7f), roof{0.25f, 0.22f, 0.3f}, window{0.1f, 0.1f, 0.12f};
    b.Cone({0, -3.0f, 0}, {0, 20.0f, 0}, 3.6f, 3.0f, stone, 12);
    b.Cylinder({0, 20.0f, 0}, {0, 21.5f, 0}, 3.5f, dark, 12);
    for (int k = 0; k < 8; ++k) {
        const float a = 2.0f * Pi * static_cast<float>(k) / 8.0f;
        b.Box({3.2f * std::cos(a), 22.2f, 3.2f * std::sin(a)}, {0.5f, 0.7f, 0.5f}, stone);
    }
    b.Cone({0, 21.5f, 0}, {0, 27.0f, 0}, 2.6f, 0.0f, roof, 12);
    for (float y : {6.0f, 12.0f, 17.0f}) b.Box({0, y, -3.25f}, {0.45f, 0.8f, 0.1f}, window);
    b.Cylinder({0, 27.0f, 0}, {0, 30.0f, 0}, 0.05f, dark, 4);
    b.Box({0.6f, 29.5f, 0}, {0.6f, 0.35f, 0.02f}, {0.85f, 0.2f, 0.15f});
    return GeodeOf(b);
}

}  // namespace

ModelNode::ModelNode(const Model& model, float waterLevel) : root_(new osg::Group), waterLevel_(waterLevel) {
    Rebuild(model);
    ApplyOpacity(model.opacity);
}

void ModelNode::ApplyOpacity(float opacity) {
    opacity_ = opacity;
    if (opacity >= 1.0f) {
        root_->setStateSet(nullptr);
        return;
    }
    // One alpha for every part, whatever its vertex colour: blended by a constant, drawn after the opaque
    // world, and not hiding its own far side.
    osg::StateSet* state = root_->getOrCreateStateSet();
    state->setAttributeAndModes(new osg::BlendColor(osg::Vec4(1.0f, 1.0f, 1.0f, std::max(0.0f, opacity))));
    state->setAttributeAndModes(
        new osg::BlendFunc(osg::BlendFunc::CONSTANT_ALPHA, osg::BlendFunc::ONE_MINUS_CONSTANT_ALPHA));
    state->setAttributeAndModes(new osg::Depth(osg::Depth::LESS, 0.0, 1.0, false));
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
}

std::size_t ModelNode::DataSignature(const Model& model) const {
    const GameObject& object = model.gameObject();
    if (shape_ == "Terrain") {
        const auto* terrain = object.GetComponent<TerrainCollider>();
        if (!terrain) return 0;
        // Counts and a few samples tell a new grid from the old one.
        std::size_t signature =
            static_cast<std::size_t>(terrain->columns()) * 1000003u + static_cast<std::size_t>(terrain->rows());
        const float samples[3] = {terrain->HeightAt(0, 0),
                                  terrain->HeightAt(terrain->columns() / 2, terrain->rows() / 2),
                                  terrain->HeightAt(terrain->columns() - 1, terrain->rows() - 1)};
        for (float s : samples) signature = signature * 31u + static_cast<std::size_t>(std::hash<float>{}(s));
        return signature;
    }
    if (shape_ == "Mesh") {
        const auto* mesh = object.GetComponent<MeshCollider>();
        if (!mesh) return 0;
        std::size_t signature = mesh->vertices.size() * 1000003u + mesh->triangles.size();
        if (!mesh->vertices.empty()) signature = signature * 31u + std::hash<float>{}(mesh->vertices.front().x);
        return signature;
    }
    return 0;
}

void ModelNode::Rebuild(const Model& model) {
    root_->removeChildren(0, root_->getNumChildren());
    for (auto* list : {&wheels_, &thighs_, &shins_, &feet_, &cranks_})
        for (auto& node : *list) node = nullptr;
    shape_ = model.shape;
    color_ = model.color;
    size_ = model.size;
    dataSignature_ = DataSignature(model);
    const GameObject& object = model.gameObject();
    MeshBuilder builder;
    if (shape_ == "Box") {
        builder.Box({}, size_ * 0.5f, color_);
    } else if (shape_ == "Plane") {
        const float hx = size_.x * 0.5f, hz = size_.z * 0.5f;
        builder.Quad({-hx, 0, -hz}, {hx, 0, -hz}, {hx, 0, hz}, {-hx, 0, hz}, Vector3::Up(), color_);
    } else if (shape_ == "Sphere") {
        builder.Ellipsoid({}, size_ * 0.5f, color_, 16, 24);
    } else if (shape_ == "Globe") {
        root_->addChild(Globe(size_.x, color_));
    } else if (shape_ == "Terrain") {
        if (const auto* terrain = object.GetComponent<TerrainCollider>())
            root_->addChild(TerrainNode(*terrain, waterLevel_));
    } else if (shape_ == "Mesh") {
        if (const auto* mesh = object.GetComponent<MeshCollider>()) root_->addChild(MeshGeode(*mesh, color_));
    } else if (shape_ == "Boat") {
        osg::ref_ptr<osg::MatrixTransform> scaled =
            new osg::MatrixTransform(osg::Matrixd::scale(osgspace::ToOsg(size_)));
        scaled->addChild(BoatGeode(color_));
        root_->addChild(scaled);
    } else if (shape_ == "Pier") {
        root_->addChild(PierGeode(size_));
    } else if (shape_ == "Farm") {
        root_->addChild(FarmGeode(color_));
    } else if (shape_ == "Tower") {
        root_->addChild(TowerGeode(color_));
    } else if (shape_ == "Banner") {
        root_->addChild(BannerGeode(size_, color_));
    } else if (shape_ == "Bicycle") {
        BuildBicycle();
    } else if (shape_ == "Rider") {
        BuildRider();
    }
    if (!builder.empty()) root_->addChild(GeodeOf(builder));
}

void ModelNode::Update(const Model& model, float deltaSeconds) {
    if (model.shape != shape_ || !(model.color == color_) || !(model.size == size_) ||
        DataSignature(model) != dataSignature_)
        Rebuild(model);
    if (model.opacity != opacity_) ApplyOpacity(model.opacity);
    const Animator* animator = model.gameObject().GetComponent<Animator>();
    const float speed = animator && animator->enabled() ? animator->speed : 0.0f;
    if (wheels_[0]) {
        wheelTurns_ = wheelTurns_ + speed * WheelTurnsPerSecond * deltaSeconds;
        wheelTurns_ -= std::floor(wheelTurns_);
        // Turning about the axle (x) so the top of the wheel moves forward (+z).
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(wheelTurns_);
        for (std::size_t i = 0; i < wheels_.size(); ++i)
            wheels_[i]->setMatrix(osg::Matrixd::rotate(angle, osg::X_AXIS) *
                                  osg::Matrixd::translate(osgspace::ToOsg(wheelCentres_[i])));
    }
    if (thighs_[0]) {
        crankTurns_ = crankTurns_ + speed * CrankTurnsPerSecond * deltaSeconds;
        crankTurns_ -= std::floor(crankTurns_);
        PoseRider();
    }
}

// The bicycle's frame is laid out around the origin between the two axles (the object sits at axle height).
void ModelNode::BuildBicycle() {
    const Color frame = color_, dark{0.08f, 0.08f, 0.08f}, metal{0.75f, 0.75f, 0.78f};
    MeshBuilder b;
    const Vector3 rear{0, 0, -0.52f}, front{0, 0, 0.52f}, bracket{0, -0.03f, 0.05f};
    const Vector3 seat{0, 0.48f, -0.12f}, headTop{0, 0.52f, 0.40f}, headBottom{0, 0.36f, 0.45f};
    const float tube = 0.022f;
    b.Cylinder(bracket, seat, tube, frame);
    b.Cylinder(seat, headTop, tube, frame);
    b.Cylinder(bracket, headBottom, tube * 1.2f, frame);
    b.Cylinder(headBottom, headTop, tube * 1.3f, frame);
    for (float side : {-0.05f, 0.05f}) {
        b.Cylinder(bracket, rear + Vector3(side, 0, 0), tube * 0.7f, frame);
        b.Cylinder(seat, rear + Vector3(side, 0, 0), tube * 0.7f, frame);
        b.Cylinder(headBottom, front + Vector3(side, 0, 0), tube * 0.8f, metal);
    }
    // Stem, handlebar with grips, seat post and saddle.
    const Vector3 bar{0, 0.70f, 0.45f};
    b.Cylinder(headTop, bar, tube, metal);
    b.Cylinder(bar + Vector3(-0.25f, 0, 0), bar + Vector3(0.25f, 0, 0), 0.014f, metal);
    for (float side : {-1.0f, 1.0f})
        b.Cylinder(bar + Vector3(side * 0.17f, 0, 0), bar + Vector3(side * 0.26f, 0, 0), 0.02f, dark);
    b.Cylinder(seat, seat + Vector3(0, 0.06f, -0.01f), 0.015f, metal);
    b.Ellipsoid({0, 0.56f, -0.15f}, {0.07f, 0.03f, 0.14f}, dark);
    b.Cylinder(bracket + Vector3(-0.06f, 0, 0), bracket + Vector3(0.06f, 0, 0), 0.035f, metal);
    root_->addChild(GeodeOf(b));

    wheelCentres_ = {rear, front};
    for (std::size_t i = 0; i < 2; ++i) {
        MeshBuilder w;
        w.TorusX({}, 0.325f, 0.028f, dark);
        w.TorusX({}, 0.295f, 0.012f, metal, 28, 6);
        w.Cylinder({-0.05f, 0, 0}, {0.05f, 0, 0}, 0.025f, metal);
        constexpr int Spokes = 16;
        for (int k = 0; k < Spokes; ++k) {
            const float angle = 2.0f * Pi * static_cast<float>(k) / Spokes;
            const float side = (k % 2 == 0 ? 0.03f : -0.03f);
            w.Cylinder({side, 0, 0}, {0, 0.29f * std::cos(angle), 0.29f * std::sin(angle)}, 0.003f, metal, 4);
        }
        wheels_[i] = new osg::MatrixTransform;
        wheels_[i]->setMatrix(osg::Matrixd::translate(osgspace::ToOsg(wheelCentres_[i])));
        wheels_[i]->addChild(GeodeOf(w));
        root_->addChild(wheels_[i]);
    }
}

namespace {

// The rider's proportions, in the rider's own frame: origin on the saddle, facing +z.
constexpr float Thigh = 0.46f, Shin = 0.45f, CrankLength = 0.17f;
const Vector3 CrankCentre{0, -0.58f, 0.15f};
const Vector3 Hips[2] = {{-0.1f, 0.02f, -0.04f}, {0.1f, 0.02f, -0.04f}};

// Knee of a two-bone leg from hip to foot, bending forward (+z).
Vector3 Knee(Vector3 hip, Vector3 foot) {
    Vector3 toFoot = foot - hip;
    float distance = std::clamp(toFoot.Magnitude(), std::fabs(Thigh - Shin) + 1e-3f, Thigh + Shin - 1e-3f);
    Vector3 along = toFoot.Normalized();
    Vector3 forward = Vector3(0, along.z, -along.y).Normalized();
    const float cosine = (Thigh * Thigh + distance * distance - Shin * Shin) / (2.0f * Thigh * distance);
    const float sine = std::sqrt(std::max(0.0f, 1.0f - cosine * cosine));
    return hip + (along * cosine + forward * sine) * Thigh;
}

Vector3 Pedal(float turns, int leg) {
    const float angle = 2.0f * Pi * (turns + (leg == 0 ? 0.0f : 0.5f));
    return CrankCentre +
           Vector3(leg == 0 ? -0.13f : 0.13f, CrankLength * std::cos(angle), CrankLength * std::sin(angle));
}

}  // namespace

void ModelNode::BuildRider() {
    const Color shirt = color_, skin{0.93f, 0.76f, 0.62f}, shorts{0.12f, 0.12f, 0.16f}, hair{0.25f, 0.17f, 0.1f};
    const Color shoe{0.9f, 0.9f, 0.9f}, metal{0.7f, 0.7f, 0.72f};
    MeshBuilder b;
    // Hips, torso leaning toward the bars, shoulders. The head stays well behind the eyes of a camera at
    // about (0, 0.75, 0.1), so a head camera turning around does not look into the head.
    b.Ellipsoid({0, 0.06f, -0.05f}, {0.17f, 0.1f, 0.13f}, shorts);
    b.Cone({0, 0.08f, -0.06f}, {0, 0.5f, 0.06f}, 0.15f, 0.17f, shirt, 12);
    b.Ellipsoid({0, 0.52f, 0.05f}, {0.21f, 0.07f, 0.1f}, shirt);
    b.Cylinder({0, 0.55f, 0.0f}, {0, 0.63f, -0.08f}, 0.05f, skin);
    b.Sphere({0, 0.70f, -0.13f}, 0.095f, skin);
    b.Ellipsoid({0, 0.75f, -0.16f}, {0.1f, 0.065f, 0.095f}, hair);
    // Arms from the shoulders to the grips of the handlebar.
    const Vector3 grips[2] = {{-0.22f, 0.15f, 0.55f}, {0.22f, 0.15f, 0.55f}};
    const Vector3 shoulders[2] = {{-0.2f, 0.5f, 0.06f}, {0.2f, 0.5f, 0.06f}};
    for (int side = 0; side < 2; ++side) {
        Vector3 elbow = (shoulders[side] + grips[side]) * 0.5f + Vector3(side == 0 ? -0.05f : 0.05f, 0.03f, -0.03f);
        b.Cylinder(shoulders[side], elbow, 0.045f, shirt);
        b.Cylinder(elbow, grips[side], 0.035f, skin);
        b.Sphere(grips[side], 0.04f, skin);
    }
    root_->addChild(GeodeOf(b));

    // Legs, feet and cranks move: unit shapes placed by PoseRider.
    osg::ref_ptr<osg::Geode> leg = UnitCylinder(skin), crank = UnitCylinder(metal), thigh = UnitCylinder(shorts);
    MeshBuilder footShape;
    footShape.Box({0, 0.03f, 0.04f}, {0.045f, 0.035f, 0.12f}, shoe);
    osg::ref_ptr<osg::Geode> foot = GeodeOf(footShape);
    for (int side = 0; side < 2; ++side) {
        thighs_[side] = new osg::MatrixTransform;
        thighs_[side]->addChild(thigh);
        shins_[side] = new osg::MatrixTransform;
        shins_[side]->addChild(leg);
        feet_[side] = new osg::MatrixTransform;
        feet_[side]->addChild(foot);
        cranks_[side] = new osg::MatrixTransform;
        cranks_[side]->addChild(crank);
        for (auto* node : {thighs_[side].get(), shins_[side].get(), feet_[side].get(), cranks_[side].get()})
            root_->addChild(node);
    }
    PoseRider();
}

void ModelNode::PoseRider() {
    for (int side = 0; side < 2; ++side) {
        const Vector3 pedal = Pedal(crankTurns_, side);
        const Vector3 ankle = pedal + Vector3(0, 0.07f, -0.03f);
        const Vector3 knee = Knee(Hips[side], ankle);
        thighs_[side]->setMatrix(SegmentMatrix(Hips[side], knee, 0.075f));
        shins_[side]->setMatrix(SegmentMatrix(knee, ankle, 0.05f));
        feet_[side]->setMatrix(osg::Matrixd::translate(osgspace::ToOsg(pedal)));
        cranks_[side]->setMatrix(SegmentMatrix(CrankCentre + Vector3(side == 0 ? -0.07f : 0.07f, 0, 0), pedal, 0.015f));
    }
}

}  // namespace velmora
