/*
 * Draws water as a flat rectangle whose ripples exist only in the fragment shader, which tilts the
 * normal by sums of cosines over world position and time. The tilted normal picks a reflection
 * from a cube texture, which is blended with a horizon colour and topped by a sun glint. The
 * constructor wires up geometry, program and uniforms once; Update then supplies the corners and
 * feeds the current values through those same uniforms.
 */
#include "platform/osg/WaterSurface.h"

#include <osg/Program>
#include <osg/Shader>

#include "platform/osg/OsgSpace.h"
#include "platform/osg/OsgTextureCache.h"
#include "platform/render/Material.h"

namespace velmora {

namespace {

// The built-in model-view matrix already includes the camera, so the world position needs its own
// matrix. Waves keyed to it stay in place when the eye moves.
constexpr const char* VertexSource = R"(#version 120
uniform mat4 worldMatrix;
varying vec3 worldPosition;
void main() {
    worldPosition = (worldMatrix * gl_Vertex).xyz;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

// World space here is OpenSceneGraph's (z up); the cube's faces are in engine axes (y up), hence the swizzle.
constexpr const char* FragmentSource = R"(#version 120
uniform vec4 _HorizonColor;
uniform samplerCube _Cube;
uniform vec3 eyePosition;
uniform float waveTime;
uniform vec3 sunDirection;
uniform float sunStrength;
varying vec3 worldPosition;
void main() {
    vec2 p = worldPosition.xy;
    float t = waveTime;
    vec2 slope = 0.045 * vec2(cos(p.x * 0.31 + t * 1.3) + 0.6 * cos((p.x + p.y) * 0.83 + t * 2.1),
                              cos(p.y * 0.27 + t * 1.1) + 0.5 * cos((p.x - p.y) * 1.13 + t * 1.7))
               + 0.015 * vec2(cos(p.x * 3.1 + p.y * 1.7 + t * 3.0), cos(p.y * 2.9 - p.x * 1.3 + t * 2.6));
    vec3 normal = normalize(vec3(-slope.x, -slope.y, 1.0));
    vec3 view = normalize(worldPosition - eyePosition);
    vec3 reflected = reflect(view, normal);
    reflected.z = abs(reflected.z);
    vec3 cube = textureCube(_Cube, vec3(reflected.x, reflected.z, reflected.y)).rgb;
    float facing = clamp(dot(-view, normal), 0.0, 1.0);
    float fresnel = 0.25 + 0.75 * pow(1.0 - facing, 4.0);
    vec3 color = mix(cube * 0.85, _HorizonColor.rgb, 0.35 + 0.4 * fresnel);
    float glint = pow(max(dot(reflected, sunDirection), 0.0), 180.0) * sunStrength;
    gl_FragColor = vec4(color + vec3(glint), 1.0);
}
)";

}  // namespace

// Keeps a reference to the cache, which therefore has to outlive the surface. The uniform names
// must match the shader declarations.
WaterSurface::WaterSurface(OsgTextureCache& textures)
    : textures_(textures),
      geode_(new osg::Geode),
      plane_(new osg::Geometry),
      horizon_(new osg::Uniform("_HorizonColor", osg::Vec4(0.5f, 0.6f, 0.7f, 1.0f))),
      world_(new osg::Uniform("worldMatrix", osg::Matrixf())),
      eye_(new osg::Uniform("eyePosition", osg::Vec3())),
      time_(new osg::Uniform("waveTime", 0.0f)),
      sun_(new osg::Uniform("sunDirection", osg::Vec3(0, 0, 1))),
      sunStrength_(new osg::Uniform("sunStrength", 0.0f)) {
    plane_->setUseVertexBufferObjects(true);
    // DYNAMIC tells OpenSceneGraph that this data changes between frames, so a threaded viewer
    // finishes drawing it before the next update. The state set is marked too, as Update may swap
    // its texture.
    plane_->setDataVariance(osg::Object::DYNAMIC);
    // The fan makes triangles 0-1-2 and 0-2-3, so the corners have to follow the outline. They
    // arrive with Update.
    plane_->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_FAN, 0, 4));
    geode_->addDrawable(plane_.get());
    osg::StateSet* state = geode_->getOrCreateStateSet();
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->addShader(new osg::Shader(osg::Shader::VERTEX, VertexSource));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, FragmentSource));
    state->setAttributeAndModes(program.get());
    for (osg::Uniform* uniform :
         {horizon_.get(), world_.get(), eye_.get(), time_.get(), sun_.get(), sunStrength_.get()})
        state->addUniform(uniform);
    // The sampler's value is the texture unit, the same 0 that the cube is bound to.
    state->addUniform(new osg::Uniform("_Cube", 0));
    state->setTextureAttributeAndModes(0, textures_.PlainCube());
    state->setDataVariance(osg::Object::DYNAMIC);
}

void WaterSurface::Update(const Material& material, Vector3 size, const osg::Matrixd& world, const osg::Vec3& eye,
                          float timeSeconds, const osg::Vec3& sunDirection, float sunStrength) {
    // Corners are rebuilt just when the size changes: 10 by 4 gives x from -5 to 5 and z from -2
    // to 2.
    if (!(size == size_)) {
        size_ = size;
        const float hx = size.x * 0.5f, hz = size.z * 0.5f;
        osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
        for (Vector3 corner : {Vector3(-hx, 0, -hz), Vector3(hx, 0, -hz), Vector3(hx, 0, hz), Vector3(-hx, 0, hz)})
            corners->push_back(osgspace::ToOsg(corner));
        plane_->setVertexArray(corners.get());
        plane_->dirtyBound();
    }
    // A material without this colour leaves the previous one in place.
    if (auto horizon = material.GetColor("_HorizonColor")) horizon_->set(osgspace::ToOsg(*horizon));
    osg::TextureCubeMap* cube = nullptr;
    if (auto cubemap = material.GetCubemap("_Cube")) cube = textures_.Get(*cubemap);
    osg::StateSet* state = geode_->getOrCreateStateSet();
    // The plain cube covers both a material without a cubemap and one whose images could not be
    // read.
    osg::TextureCubeMap* wanted = cube ? cube : textures_.PlainCube();
    if (state->getTextureAttribute(0, osg::StateAttribute::TEXTURE) != wanted)
        state->setTextureAttributeAndModes(0, wanted);
    world_->set(osg::Matrixf(world));
    eye_->set(eye);
    time_->set(timeSeconds);
    // Passed on as given, so it has to be a unit vector in OSG axes: the glint raises a dot
    // product to the power 180, and a length of 1.01 would make it about 6 times brighter.
    sun_->set(sunDirection);
    sunStrength_->set(sunStrength);
}

}  // namespace velmora
