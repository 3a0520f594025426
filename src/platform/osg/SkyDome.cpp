#include "platform/osg/SkyDome.h"

#include <osg/Depth>
#include <osg/Geode>
#include <osg/Program>
#include <osg/Shader>

#include "platform/osg/MeshBuilder.h"
#include "platform/osg/OsgSpace.h"

namespace velmora {

namespace {

// The dome's depth is pinned to the far plane, so any near and far distances keep it whole. It is drawn before
// everything else, without the depth test and without writing depth, and the world is drawn over it. Drawn
// after the opaque world instead, it would shade only the pixels the world leaves, but on the software renderer
// it would then be the last work of the frame, which nothing overlaps (OsgSceneView flushes the frame in parts so
// that the rasterizers fill one part while the next is set up); first, its pixels are filled while the world's
// vertices are worked out.
constexpr const char* VertexSource = R"(#version 120
varying vec3 direction;
void main() {
    direction = gl_Vertex.xyz;
    vec4 p = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_Position = p.xyww;
}
)";

// Over the gradient: a warm glow toward a low sun (dawn and dusk), drifting clouds lit by the time of day, and
// at night stars and a moon (rising opposite the sun), as `nightLight` (0 by day, 1 at night) says.
constexpr const char* FragmentSource = R"(#version 120
uniform vec3 horizonColor;
uniform vec3 zenithColor;
uniform vec3 sunDirection;
uniform float nightLight;
uniform float cloudTime;
varying vec3 direction;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), f.x),
               f.y);
}
void main() {
    vec3 d = normalize(direction);
    float height = d.z;
    vec3 color = mix(horizonColor, zenithColor, pow(clamp(height, 0.0, 1.0), 0.6));
    // Below the horizon the haze darkens a little toward the ground.
    if (height < 0.0) color = mix(horizonColor, horizonColor * 0.6, clamp(-height * 3.0, 0.0, 1.0));
    float toward = dot(d, sunDirection);
    float up = smoothstep(-0.06, 0.04, sunDirection.z);
    vec3 sunColor = vec3(1.0, 0.95, 0.82);
    float low = exp(-abs(sunDirection.z) * 6.0);
    float sideOfSun = max(dot(normalize(d.xy + vec2(1e-5)), normalize(sunDirection.xy + vec2(1e-5))), 0.0);
    vec3 glow = vec3(1.0, 0.45, 0.2) * low * pow(sideOfSun, 3.0) * pow(1.0 - clamp(height, 0.0, 1.0), 3.0);
    color += glow * 0.5;
    color += sunColor * (0.35 * pow(max(toward, 0.0), 48.0) + 0.15 * pow(max(toward, 0.0), 6.0)) * up;
    float disc = smoothstep(0.99955, 0.99975, toward) * up;
    color = mix(color, sunColor * 1.1, disc);
    float cover = 0.0;
    if (height > 0.01) {
        vec2 p = d.xy / (height + 0.15) * 1.7 + vec2(cloudTime * 0.004, cloudTime * 0.0017);
        float n = 0.55 * noise(p) + 0.3 * noise(p * 2.1 + 3.7) + 0.15 * noise(p * 4.3 + 9.1);
        cover = smoothstep(0.5, 0.72, n) * smoothstep(0.01, 0.18, height) * 0.85;
        vec3 dayCloud = mix(vec3(1.0, 0.99, 0.97), horizonColor, 0.25) + glow * 0.9;
        vec3 nightCloud = zenithColor * 1.6 + vec3(0.03, 0.03, 0.04);
        color = mix(color, mix(dayCloud, nightCloud, nightLight), cover);
    }
    if (nightLight > 0.0 && height > 0.0) {
        vec3 cell = floor(d * 260.0);
        float h = fract(sin(dot(cell, vec3(12.9898, 78.233, 45.164))) * 43758.5453);
        float star = step(0.9965, h) * (0.45 + 0.55 * fract(h * 91.7));
        color += vec3(star) * nightLight * smoothstep(0.0, 0.12, height) * (1.0 - cover);
        vec3 moon = normalize(vec3(-sunDirection.x + 0.25, -sunDirection.y + 0.15, -sunDirection.z + 0.1));
        float m = dot(d, moon);
        float moonDisc = smoothstep(0.99905, 0.99925, m);
        color += (vec3(0.85, 0.87, 0.8) * moonDisc + vec3(0.25, 0.27, 0.32) * pow(max(m, 0.0), 120.0)) * nightLight *
                 (1.0 - 0.7 * cover);
    }
    gl_FragColor = vec4(color, 1.0);
}
)";

}  // namespace

SkyDome::SkyDome()
    : transform_(new osg::MatrixTransform),
      horizon_(new osg::Uniform("horizonColor", osg::Vec3())),
      zenith_(new osg::Uniform("zenithColor", osg::Vec3())),
      sun_(new osg::Uniform("sunDirection", osg::Vec3(0, 0, 1))),
      cloudTime_(new osg::Uniform("cloudTime", 0.0f)) {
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
    state->addUniform(cloudTime_.get());
    state->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, false));
    // Before the opaque bin (0) and the transparent one (10): both are drawn over the sky.
    state->setRenderBinDetails(-1, "RenderBin");
}

void SkyDome::Update(const Color& horizon, const Color& zenith, Vector3 sunDirection, const osg::Vec3& eye,
                     float timeSeconds) {
    cloudTime_->set(timeSeconds);
    horizon_->set(osg::Vec3(horizon.r, horizon.g, horizon.b));
    zenith_->set(osg::Vec3(zenith.r, zenith.g, zenith.b));
    sun_->set(osgspace::ToOsg(sunDirection.Normalized()));
    transform_->setMatrix(osg::Matrixd::translate(eye));
}

}  // namespace velmora
