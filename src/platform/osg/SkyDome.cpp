#include "platform/osg/SkyDome.h"

#include <osg/Depth>
#include <osg/Geode>
#include <osg/Program>
#include <osg/Shader>

#include "platform/osg/MeshBuilder.h"
#include "platform/osg/OsgSpace.h"

namespace velmora {

namespace {

// The dome's depth is pinned to the far plane, so any near and far distances keep it whole, and it is drawn
// after the opaque scene where the depth buffer is still clear: each pixel the scene covers is not shaded twice.
constexpr const char* VertexSource = R"(#version 120
varying vec3 direction;
void main() {
    direction = gl_Vertex.xyz;
    vec4 p = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_Position = p.xyww;
}
)";

constexpr const char* FragmentSource = R"(#version 120
uniform vec3 horizonColor;
uniform vec3 zenithColor;
uniform vec3 sunDirection;
varying vec3 direction;
void main() {
    vec3 d = normalize(direction);
    float height = d.z;
    vec3 color = mix(horizonColor, zenithColor, pow(clamp(height, 0.0, 1.0), 0.6));
    // Below the horizon the haze darkens a little toward the ground.
    if (height < 0.0) color = mix(horizonColor, horizonColor * 0.6, clamp(-height * 3.0, 0.0, 1.0));
    float toward = dot(d, sunDirection);
    float up = smoothstep(-0.06, 0.04, sunDirection.z);
    vec3 sunColor = vec3(1.0, 0.95, 0.82);
    color += sunColor * (0.35 * pow(max(toward, 0.0), 48.0) + 0.15 * pow(max(toward, 0.0), 6.0)) * up;
    float disc = smoothstep(0.99955, 0.99975, toward) * up;
    gl_FragColor = vec4(mix(color, sunColor * 1.1, disc), 1.0);
}
)";

}  // namespace

SkyDome::SkyDome()
    : transform_(new osg::MatrixTransform),
      horizon_(new osg::Uniform("horizonColor", osg::Vec3())),
      zenith_(new osg::Uniform("zenithColor", osg::Vec3())),
      sun_(new osg::Uniform("sunDirection", osg::Vec3(0, 0, 1))) {
    MeshBuilder builder;
    builder.Sphere({}, 1.0f, Color::White(), 24, 36);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(builder.Build());
    // Always in view: the dome moves with the eye and must never be culled by distance or size.
    geode->setCullingActive(false);
    transform_->setCullingActive(false);
    transform_->addChild(geode.get());
    osg::StateSet* state = transform_->getOrCreateStateSet();
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->addShader(new osg::Shader(osg::Shader::VERTEX, VertexSource));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, FragmentSource));
    state->setAttributeAndModes(program.get());
    state->addUniform(horizon_.get());
    state->addUniform(zenith_.get());
    state->addUniform(sun_.get());
    state->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL, 0.0, 1.0, false));
    // After the opaque bin (0), before the transparent one (10): what is see-through is blended over the sky.
    state->setRenderBinDetails(5, "RenderBin");
}

void SkyDome::Update(const Color& horizon, const Color& zenith, Vector3 sunDirection, const osg::Vec3& eye) {
    horizon_->set(osg::Vec3(horizon.r, horizon.g, horizon.b));
    zenith_->set(osg::Vec3(zenith.r, zenith.g, zenith.b));
    sun_->set(osgspace::ToOsg(sunDirection.Normalized()));
    transform_->setMatrix(osg::Matrixd::translate(eye));
}

}  // namespace velmora
