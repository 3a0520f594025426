#include "platform/osg/RenderMeshNode.h"

#include <osg/Geode>
#include <osg/PolygonOffset>
#include <osg/Program>
#include <osg/Shader>
#include <unordered_map>

#include "platform/osg/MeshBuilder.h"
#include "platform/osg/OsgSpace.h"
#include "platform/render/RenderMesh.h"

namespace velmora {

namespace {

// Pieces drawn apart, metres: road-sized surfaces in short pieces, far ones (the hills) in large ones.
constexpr float ChunkSize = 80.0f;
constexpr float FarChunkSize = 1500.0f;

// Lit as the fixed pipeline lights the other models (the sun as light 0, the scene's ambient term, vertex
// colours as the material), plus lamp light at night.
constexpr const char* VertexSource = R"(#version 120
varying vec2 uv;
varying float lamp;
varying vec3 lit;
varying vec3 eyeVector;
void main() {
    vec4 eyePosition = gl_ModelViewMatrix * gl_Vertex;
    vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
    float diffuse = max(dot(normal, normalize(gl_LightSource[0].position.xyz)), 0.0);
    lit = gl_LightModel.ambient.rgb + gl_LightSource[0].diffuse.rgb * diffuse;
    uv = gl_MultiTexCoord0.xy;
    lamp = gl_MultiTexCoord1.x;
    eyeVector = eyePosition.xyz;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
)";

// Road markings from the texture coordinates: u across the road (-0.5 .. 0.5), v along it in metres. White
// edge lines, a dashed centre line (6 m of paint, 6 m of gap), softened by their size on screen. At night the
// lamps' pools (baked per vertex) and the rider's lamp, a cone along the view, light the surface.
constexpr const char* FragmentSource = R"(#version 120
uniform float nightLight;
uniform float markings;
varying vec2 uv;
varying float lamp;
varying vec3 lit;
varying vec3 eyeVector;
float band(float x, float from, float to, float soft) {
    return smoothstep(from - soft, from + soft, x) * (1.0 - smoothstep(to - soft, to + soft, x));
}
void main() {
    vec3 albedo = gl_Color.rgb;
    if (markings > 0.5) {
        float u = abs(uv.x);
        float soft = max(fwidth(u), 0.002);
        float edge = band(u, 0.41, 0.455, soft);
        float dashes = band(fract(uv.y / 12.0), 0.0, 0.5, max(fwidth(uv.y / 12.0), 0.002));
        float centre = band(u, -1.0, 0.02, soft) * dashes;
        albedo = mix(albedo, vec3(0.93, 0.93, 0.88), clamp(edge + centre, 0.0, 1.0) * 0.9);
    }
    float distance = length(eyeVector);
    float cone = smoothstep(0.78, 0.96, -eyeVector.z / max(distance, 0.001));
    float torch = cone * clamp(1.0 - distance / 60.0, 0.0, 1.0) / (1.0 + distance * distance / 500.0);
    vec3 night = vec3(1.0, 0.82, 0.55) * lamp * 1.2 + vec3(0.9, 0.92, 1.0) * torch * 1.1;
    gl_FragColor = vec4(albedo * (lit + night * nightLight), 1.0);
}
)";

osg::ref_ptr<osg::Program> LampLitProgram() {
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->addShader(new osg::Shader(osg::Shader::VERTEX, VertexSource));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, FragmentSource));
    return program;
}

}  // namespace

RenderMeshNode::RenderMeshNode(const RenderMesh& mesh) : root_(new osg::Group) { Rebuild(mesh); }

void RenderMeshNode::Update(const RenderMesh& mesh) {
    if (mesh.revision() != revision_ || mesh.style != style_) Rebuild(mesh);
}

void RenderMeshNode::Rebuild(const RenderMesh& mesh) {
    root_->removeChildren(0, root_->getNumChildren());
    revision_ = mesh.revision();
    style_ = mesh.style;
    if (!mesh.valid() || mesh.triangles().empty()) return;
    const auto& vertices = mesh.vertices();
    const auto& triangles = mesh.triangles();
    // Smooth normals, each face's turned up: the surfaces lie on the ground and are lit from above.
    std::vector<Vector3> normals(vertices.size());
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        const Vector3 a = vertices[triangles[t]], b = vertices[triangles[t + 1]], c = vertices[triangles[t + 2]];
        Vector3 n = Vector3::Cross(b - a, c - a);
        if (n.y < 0.0f) n = -n;
        for (std::size_t k = 0; k < 3; ++k) normals[triangles[t + k]] += n;
    }
    const bool lampLit = style_ == "Road" || style_ == "Verge";
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    for (const auto& chunk : SpatialChunks(vertices, triangles, style_ == "Far" ? FarChunkSize : ChunkSize)) {
        MeshBuilder builder;
        osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array;
        osg::ref_ptr<osg::Vec2Array> light = new osg::Vec2Array;
        std::unordered_map<std::uint32_t, unsigned> index;
        for (std::size_t t : chunk) {
            unsigned corner[3];
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t i = triangles[t + k];
                auto [it, added] = index.try_emplace(i, 0u);
                if (added) {
                    const Vector3 n = normals[i].Normalized();
                    const Color color = mesh.colors().empty() ? Color::White() : mesh.colors()[i];
                    it->second = builder.Vertex(vertices[i], n == Vector3::Zero() ? Vector3::Up() : n, color);
                    const Vector2 coordinate = mesh.uv().empty() ? Vector2{} : mesh.uv()[i];
                    uv->push_back({coordinate.x, coordinate.y});
                    light->push_back({mesh.light().empty() ? 0.0f : mesh.light()[i], 0.0f});
                }
                corner[k] = it->second;
            }
            builder.Triangle(corner[0], corner[1], corner[2]);
        }
        osg::ref_ptr<osg::Geometry> geometry = builder.Build();
        if (lampLit) {
            geometry->setTexCoordArray(0, uv.get(), osg::Array::BIND_PER_VERTEX);
            geometry->setTexCoordArray(1, light.get(), osg::Array::BIND_PER_VERTEX);
        }
        geode->addDrawable(geometry.get());
    }
    osg::StateSet* state = geode->getOrCreateStateSet();
    if (lampLit) {
        state->setAttributeAndModes(LampLitProgram().get());
        state->addUniform(new osg::Uniform("markings", style_ == "Road" ? 1.0f : 0.0f));
        // A surface laid a hand's width over its terrain: pulled forward in depth so far stretches do not flicker.
        state->setAttributeAndModes(new osg::PolygonOffset(-1.0f, -2.0f));
    }
    root_->addChild(geode.get());
}

}  // namespace velmora
