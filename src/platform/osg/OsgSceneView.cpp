#include "platform/osg/OsgSceneView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <osg/AlphaFunc>
#include <osg/BlendFunc>
#include <osg/GLExtensions>
#include <osg/Geode>
#include <osg/Group>
#include <osg/LightModel>
#include <osg/LightSource>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgDB/Options>
#include <osgText/Font>
#include <osgText/Text>
#include <osgUtil/RenderStage>
#include <osgUtil/SceneView>
#include <osgViewer/Renderer>
#include <osgViewer/Viewer>
#include <string>
#include <unordered_map>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/osg/InstanceSetNode.h"
#include "platform/osg/ModelNode.h"
#include "platform/osg/OsgSpace.h"
#include "platform/osg/OsgTextureCache.h"
#include "platform/osg/RenderMeshNode.h"
#include "platform/osg/SkyDome.h"
#include "platform/osg/TerrainTiles.h"
#include "platform/osg/WaterSurface.h"
#include "platform/render/Camera.h"
#include "platform/render/InstanceSet.h"
#include "platform/render/Model.h"
#include "platform/render/ProceduralSky.h"
#include "platform/render/RenderMesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sprite.h"
#include "platform/render/TextMesh3D.h"
#include "platform/render/Texture.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* FontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* WaterShader = "Water";
const osg::Vec4 NoSkyClearColor{0.20f, 0.22f, 0.26f, 1.0f};

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The mirror of one scene object: its transform node and what its components draw.
struct ObjectEntry {
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    const Model* model = nullptr;
    std::unique_ptr<ModelNode> modelNode;
    const Sprite* sprite = nullptr;
    std::string spriteTexture;
    osg::ref_ptr<osg::Geode> spriteNode;
    const TextMesh3D* text = nullptr;
    osg::ref_ptr<osgText::Text> textNode;
    osg::ref_ptr<osg::Geode> textGeode;
    std::string shownText;
    const Renderer* water = nullptr;
    std::unique_ptr<WaterSurface> waterNode;
    const RenderMesh* mesh = nullptr;
    std::unique_ptr<RenderMeshNode> meshNode;
    const InstanceSet* instances = nullptr;
    std::unique_ptr<InstanceSetNode> instancesNode;
    bool seen = false;
};

// A 1 x 1 quad in the object's x-y plane, facing -z: a viewer behind it (at -z) sees the picture upright and
// the right way round.
osg::ref_ptr<osg::Geode> SpriteQuad(osg::Texture2D* texture) {
    osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array;
    const float c[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& corner : c) {
        corners->push_back(osgspace::ToOsg(Vector3(corner[0], corner[1], 0.0f)));
        uv->push_back({corner[0] + 0.5f, corner[1] + 0.5f});
    }
    quad->setVertexArray(corners.get());
    quad->setTexCoordArray(0, uv.get(), osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec4Array> white = new osg::Vec4Array;
    white->push_back({1, 1, 1, 1});
    quad->setColorArray(white.get(), osg::Array::BIND_OVERALL);
    quad->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_FAN, 0, 4));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(quad.get());
    osg::StateSet* state = geode->getOrCreateStateSet();
    if (texture) state->setTextureAttributeAndModes(0, texture);
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setMode(GL_BLEND, osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    state->setAttributeAndModes(new osg::AlphaFunc(osg::AlphaFunc::GREATER, 0.02f));
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    return geode;
}

// Mesa's software renderer (llvmpipe) shades and bins the vertices on the thread that draws, and its
// rasterizer threads start on the pixels only when the commands are flushed. Left to the swap, a frame runs
// as all vertex work first and all pixel work after it. A flush each time about this much vertex work
// (vertex indices drawn, times the copies of an instanced draw) has been handed over lets the rasterizers
// fill the pixels of one part while the next part's vertices are worked out. On a GPU a flush only hands the
// driver's queue over a little sooner.
constexpr std::uint64_t VertexWorkPerFlush = 65536;

class FlushPacer : public osg::Referenced {
public:
    void BeginFrame() { pending_ = 0; }
    void Drawn(std::uint64_t work) {
        pending_ += work;
        if (pending_ < VertexWorkPerFlush) return;
        glFlush();
        pending_ = 0;
    }

private:
    std::uint64_t pending_ = 0;
};

// Draws the drawable as it would draw itself, then tells the pacer how much vertex work that was.
class PacedDraw : public osg::Drawable::DrawCallback {
public:
    PacedDraw(FlushPacer* pacer, std::uint64_t work) : pacer_(pacer), work_(work) {}
    void drawImplementation(osg::RenderInfo& renderInfo, const osg::Drawable* drawable) const override {
        drawable->drawImplementation(renderInfo);
        pacer_->Drawn(work_);
    }

private:
    osg::ref_ptr<FlushPacer> pacer_;
    std::uint64_t work_;
};

std::uint64_t VertexWork(const osg::Drawable& drawable) {
    const osg::Geometry* geometry = drawable.asGeometry();
    if (!geometry) return 0;
    std::uint64_t work = 0;
    for (unsigned i = 0; i < geometry->getNumPrimitiveSets(); ++i) {
        const osg::PrimitiveSet* set = geometry->getPrimitiveSet(i);
        work += static_cast<std::uint64_t>(set->getNumIndices()) *
                static_cast<std::uint64_t>(std::max(1, set->getNumInstances()));
    }
    return work;
}

// Calls `visit` with every leaf (drawable and its state) a render bin and its nested bins hold.
template <typename Visit>
void ForEachLeaf(const osgUtil::RenderBin& bin, Visit& visit) {
    for (const osgUtil::RenderLeaf* leaf : bin.getRenderLeafList()) visit(leaf);
    for (const osgUtil::StateGraph* graph : bin.getStateGraphList())
        for (const auto& leaf : graph->_leaves) visit(leaf.get());
    for (const auto& [number, child] : bin.getRenderBinList()) ForEachLeaf(*child, visit);
}

// Opaque drawables nearest first, as OpenSceneGraph's own front-to-back sort, but stable: drawables at the same
// distance (the shapes of one cell of copies share its box) keep the order the cull found them in, whatever
// else is in view. Far away the depth buffer tells apart only depths a metre or more apart, so there the order
// decides which of two surfaces shows; with an unstable sort a pixel of a far tree could change whenever
// something anywhere else came into view or went.
class StableFrontToBack : public osgUtil::RenderBin::SortCallback {
public:
    void sortImplementation(osgUtil::RenderBin* bin) override {
        bin->copyLeavesFromStateGraphListToRenderLeafList();
        auto& leaves = bin->getRenderLeafList();
        std::stable_sort(leaves.begin(), leaves.end(), [](const osgUtil::RenderLeaf* a, const osgUtil::RenderLeaf* b) {
            return a->_depth < b->_depth;
        });
    }
};

}  // namespace

struct OsgSceneView::Impl {
    int width;
    int height;
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Group> objects = new osg::Group;
    osg::ref_ptr<osg::LightSource> sunLight = new osg::LightSource;
    osg::ref_ptr<osg::LightModel> lightModel = new osg::LightModel;
    // 0 by day, 1 at night: how much the lamps show (road surfaces, lamp heads, the sky's stars).
    osg::ref_ptr<osg::Uniform> nightLight = new osg::Uniform("nightLight", 0.0f);
    std::unique_ptr<SkyDome> sky = std::make_unique<SkyDome>();
    osg::ref_ptr<osgText::Font> font;
    OsgTextureCache textures;
    osg::ref_ptr<FlushPacer> pacer = new FlushPacer;

    const Engine* engine = nullptr;
    const Scene* scene = nullptr;
    std::unordered_map<const GameObject*, ObjectEntry> entries;
    int builds = 0;
    float waterLevel = 0.0f;
    bool haveWaterLevel = false;

    // The view as of the last Sync (OSG space).
    osg::Matrixd view;
    double fieldOfView = 60.0, nearClip = 0.3, farClip = 1000.0;
    osg::Vec3 eye;
    osg::Vec4 clearColor = NoSkyClearColor;

    double syncSeconds = 0.0;
    double drawSeconds = 0.0;

    // Drawing at a reduced size: an offscreen framebuffer of the scaled size, stretched over the window.
    float renderScale = 1.0f;
    // The main camera in engine space, for the eyes of a headset.
    Vector3 cameraPosition;
    Quaternion cameraRotation = Quaternion::Identity();
    // The framebuffer the eyes are drawn through, and its own depth buffer when the caller gives none.
    GLuint eyeFramebuffer = 0;
    GLuint eyeDepth = 0;
    int eyeDepthWidth = 0, eyeDepthHeight = 0;
    int lastEyeWidth = 0, lastEyeHeight = 0;
    GLuint scaledFramebuffer = 0, scaledColor = 0, scaledDepth = 0;
    int scaledWidth = 0, scaledHeight = 0;

    Impl(int w, int h) : width(w), height(h) {
        viewer->setUpViewerAsEmbeddedInWindow(0, 0, w, h);
        viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
        // Left to itself, the single-threaded viewer binds this thread to the first processor as it is realized;
        // threads started later inherit that (the software renderer's rasterizers among them), and the whole
        // drawing then runs one thread at a time.
        viewer->setUseConfigureAffinity(false);
        viewer->setCameraManipulator(nullptr);
        viewer->setLightingMode(osg::View::NO_LIGHT);
        viewer->setKeyEventSetsDone(0);
        osg::Camera* camera = viewer->getCamera();
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera->setSmallFeatureCullingPixelSize(0.0f);

        // Lighting: the sun (or a default light) as GL light 0 in world space, with an ambient term; vertex
        // colours feed the material so every model's colours are lit.
        osg::StateSet* state = root->getOrCreateStateSet();
        state->setMode(GL_LIGHTING, osg::StateAttribute::ON);
        state->setMode(GL_LIGHT0, osg::StateAttribute::ON);
        state->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
        state->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
        osg::ref_ptr<osg::Material> material = new osg::Material;
        material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
        material->setSpecular(osg::Material::FRONT_AND_BACK, {0, 0, 0, 1});
        state->setAttributeAndModes(material.get());
        state->setAttributeAndModes(lightModel.get());
        state->addUniform(nightLight.get());
        sunLight->setReferenceFrame(osg::LightSource::RELATIVE_RF);
        root->addChild(sunLight.get());
        root->addChild(sky->node());
        root->addChild(objects.get());
        SetLight(Vector3(0.3f, 0.8f, -0.5f).Normalized(), 0.8f, 0.35f);
        sky->node()->setNodeMask(0);
        viewer->setSceneData(root.get());

        osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
        options->setObjectCacheHint(osgDB::Options::CACHE_NONE);
        font = osgText::readRefFontFile(FontFile, options.get());
        viewer->realize();
        // Opaque drawables nearest first: what lies behind them fails the depth test before it is shaded.
        if (auto* renderer = dynamic_cast<osgViewer::Renderer*>(camera->getRenderer()))
            for (unsigned i = 0; i < 2; ++i)
                if (osgUtil::SceneView* sceneView = renderer->getSceneView(i))
                    if (osgUtil::RenderStage* stage = sceneView->getRenderStage()) {
                        stage->setSortMode(osgUtil::RenderBin::SORT_FRONT_TO_BACK);
                        stage->setSortCallback(new StableFrontToBack);
                    }
    }

    osg::GLExtensions* Extensions() const {
        osg::GraphicsContext* context = viewer->getCamera()->getGraphicsContext();
        return context && context->getState() ? context->getState()->get<osg::GLExtensions>() : nullptr;
    }

    void ReleaseScaledFramebuffer() {
        osg::GLExtensions* gl = Extensions();
        if (gl && scaledFramebuffer) {
            gl->glDeleteFramebuffers(1, &scaledFramebuffer);
            gl->glDeleteRenderbuffers(1, &scaledColor);
            gl->glDeleteRenderbuffers(1, &scaledDepth);
        }
        scaledFramebuffer = scaledColor = scaledDepth = 0;
        scaledWidth = scaledHeight = 0;
    }

    // The offscreen framebuffer for the scaled size, made or remade when the size changed; 0 when it cannot
    // be made (the scene is then drawn at full size).
    GLuint ScaledFramebuffer(int w, int h) {
        if (scaledFramebuffer && scaledWidth == w && scaledHeight == h) return scaledFramebuffer;
        ReleaseScaledFramebuffer();
        osg::GLExtensions* gl = Extensions();
        if (!gl || !gl->isFrameBufferObjectSupported || !gl->glBlitFramebuffer) return 0;
        gl->glGenFramebuffers(1, &scaledFramebuffer);
        gl->glGenRenderbuffers(1, &scaledColor);
        gl->glGenRenderbuffers(1, &scaledDepth);
        gl->glBindRenderbuffer(GL_RENDERBUFFER_EXT, scaledColor);
        gl->glRenderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, w, h);
        gl->glBindRenderbuffer(GL_RENDERBUFFER_EXT, scaledDepth);
        gl->glRenderbufferStorage(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, w, h);
        gl->glBindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
        gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, scaledFramebuffer);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, scaledColor);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, scaledDepth);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, scaledDepth);
        const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
        gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        if (!complete) {
            ReleaseScaledFramebuffer();
            return 0;
        }
        scaledWidth = w;
        scaledHeight = h;
        return scaledFramebuffer;
    }

    // OpenSceneGraph applies a state attribute again only when another object takes its place, so a changed
    // light is a new light object.
    void SetLight(Vector3 towardLight, float diffuse, float ambient) {
        const osg::Vec3 d = osgspace::ToOsg(towardLight);
        const osg::Vec4 position{d.x(), d.y(), d.z(), 0.0f};
        const osg::Vec4 diffuseColor{diffuse, diffuse * 0.97f, diffuse * 0.9f, 1.0f};
        const osg::Vec4 ambientColor{ambient, ambient, ambient * 1.05f, 1.0f};
        osg::Light* current = sunLight->getLight();
        if (current && current->getPosition() == position && current->getDiffuse() == diffuseColor &&
            lightModel->getAmbientIntensity() == ambientColor)
            return;
        osg::ref_ptr<osg::Light> light = new osg::Light(0);
        light->setPosition(position);
        light->setDiffuse(diffuseColor);
        light->setAmbient({0, 0, 0, 1});
        light->setSpecular({0, 0, 0, 1});
        sunLight->setLight(light.get());
        lightModel = new osg::LightModel;
        lightModel->setAmbientIntensity(ambientColor);
        root->getOrCreateStateSet()->setAttributeAndModes(lightModel.get());
    }

    void Clear() {
        objects->removeChildren(0, objects->getNumChildren());
        entries.clear();
        sky->node()->setNodeMask(0);
    }

    float WaterLevelFor(const GameObject& object) const {
        if (!haveWaterLevel) return -1e9f;
        // The level is a world height; the terrain's shore colours are worked out in its local heights.
        return object.transform()
            .InverseTransformPoint({object.transform().position().x, waterLevel, object.transform().position().z})
            .y;
    }

    void FindWaterLevel(const Scene& s) {
        haveWaterLevel = false;
        for (const auto& object : s.objects())
            if (const auto* renderer = object->GetComponent<Renderer>(); renderer && renderer->shader == WaterShader) {
                waterLevel = object->transform().position().y;
                haveWaterLevel = true;
                return;
            }
    }

    void SyncEntry(const GameObject& object, ObjectEntry& entry, float deltaSeconds, const osg::Vec3& sunOsg,
                   float sunStrength, float time) {
        const bool active = object.activeInHierarchy();
        entry.transform->setNodeMask(active ? ~0u : 0u);
        if (!active) return;
        const osg::Matrixd world = osgspace::ToOsgMatrix(object.transform().localToWorldMatrix());
        entry.transform->setMatrix(world);

        // Water takes the place of the plane model on the same object.
        const Renderer* renderer = object.GetComponent<Renderer>();
        const Renderer* water = renderer && renderer->shader == WaterShader ? renderer : nullptr;
        const Model* model = object.GetComponent<Model>();

        if (water != entry.water) {
            if (entry.waterNode) entry.transform->removeChild(entry.waterNode->node());
            entry.waterNode.reset();
            entry.water = water;
            if (water) {
                entry.waterNode = std::make_unique<WaterSurface>(textures);
                entry.transform->addChild(entry.waterNode->node());
            }
        }
        if (entry.waterNode) {
            entry.waterNode->node()->setNodeMask(water->enabled() ? ~0u : 0u);
            const Vector3 size = model ? Vector3(model->size.x, 0, model->size.z) : Vector3(1, 0, 1);
            entry.waterNode->Update(water->material(), size, world, eye, time, sunOsg, sunStrength);
        }

        const Model* drawnModel = water ? nullptr : model;
        if (drawnModel != entry.model) {
            if (entry.modelNode) entry.transform->removeChild(entry.modelNode->node());
            entry.modelNode.reset();
            entry.model = drawnModel;
            if (drawnModel) {
                entry.modelNode = std::make_unique<ModelNode>(*drawnModel, WaterLevelFor(object));
                entry.transform->addChild(entry.modelNode->node());
            }
        }
        if (entry.modelNode) {
            entry.modelNode->Update(*drawnModel, deltaSeconds);
            entry.modelNode->node()->setNodeMask(drawnModel->enabled() ? ~0u : 0u);
        }

        const RenderMesh* mesh = object.GetComponent<RenderMesh>();
        if (mesh != entry.mesh) {
            if (entry.meshNode) entry.transform->removeChild(entry.meshNode->node());
            entry.meshNode.reset();
            entry.mesh = mesh;
            if (mesh) {
                entry.meshNode = std::make_unique<RenderMeshNode>(*mesh);
                entry.transform->addChild(entry.meshNode->node());
            }
        }
        if (entry.meshNode) {
            entry.meshNode->Update(*mesh);
            entry.meshNode->node()->setNodeMask(mesh->enabled() ? ~0u : 0u);
        }

        const InstanceSet* instances = object.GetComponent<InstanceSet>();
        if (instances != entry.instances) {
            if (entry.instancesNode) entry.transform->removeChild(entry.instancesNode->node());
            entry.instancesNode.reset();
            entry.instances = instances;
            if (instances) {
                entry.instancesNode = std::make_unique<InstanceSetNode>(*instances);
                entry.transform->addChild(entry.instancesNode->node());
            }
        }
        if (entry.instancesNode) {
            entry.instancesNode->Update(*instances);
            entry.instancesNode->node()->setNodeMask(instances->enabled() ? ~0u : 0u);
        }

        const Sprite* sprite = object.GetComponent<Sprite>();
        if (sprite != entry.sprite || (sprite && sprite->texture != entry.spriteTexture)) {
            if (entry.spriteNode) entry.transform->removeChild(entry.spriteNode.get());
            entry.spriteNode = nullptr;
            entry.sprite = sprite;
            if (sprite) {
                entry.spriteTexture = sprite->texture;
                osg::Texture2D* texture = nullptr;
                if (auto record = LoadTexture(sprite->texture)) texture = textures.Get(*record);
                entry.spriteNode = SpriteQuad(texture);
                entry.transform->addChild(entry.spriteNode.get());
            }
        }
        if (entry.spriteNode) entry.spriteNode->setNodeMask(sprite->enabled() ? ~0u : 0u);

        const TextMesh3D* text = object.GetComponent<TextMesh3D>();
        if (text != entry.text) {
            if (entry.textGeode) entry.transform->removeChild(entry.textGeode.get());
            entry.textGeode = nullptr;
            entry.textNode = nullptr;
            entry.text = text;
            if (text) {
                entry.textNode = new osgText::Text;
                entry.textNode->setDataVariance(osg::Object::DYNAMIC);
                entry.textNode->setFont(font.get());
                entry.textNode->setFontResolution(48, 48);
                // The text lies in the object's x-y plane (OSG x-z) and reads from the object's -z side.
                entry.textNode->setAxisAlignment(osgText::TextBase::XZ_PLANE);
                entry.textNode->setAlignment(osgText::TextBase::CENTER_CENTER);
                entry.textNode->setText(text->text, osgText::String::ENCODING_UTF8);
                entry.shownText = text->text;
                entry.textGeode = new osg::Geode;
                entry.textGeode->addDrawable(entry.textNode.get());
                entry.textGeode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
                entry.transform->addChild(entry.textGeode.get());
            }
        }
        if (entry.textNode) {
            entry.textGeode->setNodeMask(text->enabled() ? ~0u : 0u);
            if (text->text != entry.shownText) {
                entry.textNode->setText(text->text, osgText::String::ENCODING_UTF8);
                entry.shownText = text->text;
            }
            if (entry.textNode->getCharacterHeight() != text->characterSize)
                entry.textNode->setCharacterSize(text->characterSize);
            const osg::Vec4 color = osgspace::ToOsg(text->color);
            if (entry.textNode->getColor() != color) entry.textNode->setColor(color);
        }
    }

    void UpdateCamera(const Scene* s) {
        const Camera* camera = s ? Camera::Main(*s) : nullptr;
        Vector3 position, forward = Vector3::Forward(), up = Vector3::Up();
        cameraRotation = Quaternion::Identity();
        if (camera) {
            const Transform& t = camera->transform();
            position = t.position();
            cameraRotation = t.rotation();
            forward = t.forward();
            up = t.up();
            fieldOfView = camera->fieldOfView;
            nearClip = camera->nearClip;
            farClip = camera->farClip;
        } else {
            fieldOfView = 60.0;
            nearClip = 0.3;
            farClip = 1000.0;
        }
        cameraPosition = position;
        eye = osgspace::ToOsg(position);
        view = osg::Matrixd::lookAt(eye, eye + osgspace::ToOsg(forward), osgspace::ToOsg(up));
    }

    void Sync(const Engine& e) {
        const Scene* active = e.activeScene();
        // A scene is built before the one it replaces goes, so a new active scene always has a new address
        // between two calls made once a frame.
        if (active != scene || &e != engine) {
            Clear();
            engine = &e;
            scene = active;
            if (active) {
                FindWaterLevel(*active);
                ++builds;
            }
        }
        UpdateCamera(active);
        if (!active) {
            clearColor = NoSkyClearColor;
            return;
        }

        // Sky and sun.
        const ProceduralSky* procedural = active->FindComponent<ProceduralSky>();
        Vector3 sunDirection(0.3f, 0.8f, -0.5f);
        float sunStrength = 0.0f;
        if (procedural && procedural->enabled()) {
            sunDirection = procedural->SunDirection();
            const Color horizon = procedural->HorizonColor();
            sky->Update(horizon, procedural->ZenithColor(), sunDirection, eye, e.time().time());
            sky->node()->setNodeMask(~0u);
            clearColor = osgspace::ToOsg(horizon);
            // Daylight fades in as the sun clears the horizon; at night a faint light from above remains.
            const float day = std::clamp(sunDirection.y * 4.0f + 0.2f, 0.0f, 1.0f);
            sunStrength = day;
            nightLight->set(1.0f - day);
            if (day > 0.0f)
                SetLight(
                    sunDirection.y > 0.05f ? sunDirection : Vector3(sunDirection.x, 0.05f, sunDirection.z).Normalized(),
                    0.85f * day, 0.12f + 0.28f * day);
            else
                SetLight(Vector3(0.2f, 1.0f, 0.3f).Normalized(), 0.08f, 0.1f);
        } else {
            sky->node()->setNodeMask(0);
            clearColor = NoSkyClearColor;
            // Without a sky the light comes from over the viewer's right shoulder, wherever the view turns (the
            // country screen's view orbits its globe).
            SetLight((cameraRotation * Vector3(0.3f, 0.8f, -0.5f)).Normalized(), 0.8f, 0.35f);
            nightLight->set(0.0f);
        }
        const osg::Vec3 sunOsg = osgspace::ToOsg(sunDirection.Normalized());

        const float deltaSeconds = e.time().deltaTime();
        const float time = e.time().time();
        for (auto& [object, entry] : entries) entry.seen = false;
        for (const auto& object : active->objects()) {
            auto [it, added] = entries.try_emplace(object.get());
            if (added) objects->addChild(it->second.transform.get());
            it->second.seen = true;
            SyncEntry(*object, it->second, deltaSeconds, sunOsg, sunStrength, time);
        }
        // Objects destroyed since the last call.
        for (auto it = entries.begin(); it != entries.end();) {
            if (!it->second.seen) {
                objects->removeChild(it->second.transform.get());
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    const osgUtil::RenderStage* LastRenderStage() const {
        auto* renderer = dynamic_cast<osgViewer::Renderer*>(viewer->getCamera()->getRenderer());
        const osgUtil::SceneView* sceneView = renderer ? renderer->getSceneView(0) : nullptr;
        return sceneView ? sceneView->getRenderStage() : nullptr;
    }

    // One frame of the viewer, its drawing flushed in parts (FlushPacer). A drawable is paced from the frame
    // after the first one that drew it: the leaves of the frame just drawn are a flat list, cheap to look at.
    void PacedFrame() {
        pacer->BeginFrame();
        viewer->frame();
        const osgUtil::RenderStage* stage = LastRenderStage();
        if (!stage) return;
        auto pace = [this](const osgUtil::RenderLeaf* leaf) {
            osg::Drawable* drawable = leaf ? leaf->_drawable.get() : nullptr;
            if (!drawable || drawable->getDrawCallback()) return;
            if (const std::uint64_t work = VertexWork(*drawable); work > 0)
                drawable->setDrawCallback(new PacedDraw(pacer.get(), work));
        };
        ForEachLeaf(*stage, pace);
    }

    // Leaves the context as OpenSceneGraph's state tracking assumes it: foreign GL code (the 2D GUI) may have
    // bound its own program, buffers and textures or changed the fixed modes.
    void ResetGlState(osg::State& state) {
        osg::GLExtensions* gl = state.get<osg::GLExtensions>();
        if (gl) {
            gl->glUseProgram(0);
            gl->glBindBuffer(GL_ARRAY_BUFFER_ARB, 0);
            gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            if (gl->isVAOSupported) gl->glBindVertexArray(0);
            state.setActiveTextureUnit(0);
            gl->glActiveTexture(GL_TEXTURE0);
            state.setClientActiveTextureUnit(0);
            if (gl->glClientActiveTexture) gl->glClientActiveTexture(GL_TEXTURE0);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        // Fixed modes back to what OpenSceneGraph believes they are (it only calls GL when its belief differs).
        for (GLenum mode : {GL_SCISSOR_TEST, GL_BLEND, GL_CULL_FACE, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_LIGHTING,
                            GL_TEXTURE_2D, GL_ALPHA_TEST, GL_POLYGON_OFFSET_FILL, GL_NORMALIZE, GL_COLOR_MATERIAL})
            state.getLastAppliedMode(mode) ? glEnable(mode) : glDisable(mode);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        state.setLastAppliedProgramObject(nullptr);
        // The vertex array state exists once the first frame has drawn.
        if (state.getCurrentVertexArrayState()) {
            state.unbindVertexBufferObject();
            state.unbindElementBufferObject();
        }
        // Attributes (viewport, blend function, depth, program) are applied afresh.
        state.dirtyAllAttributes();
        state.dirtyAllVertexArrays();
    }

    void Draw() {
        osg::Camera* camera = viewer->getCamera();
        osg::GraphicsContext* context = camera->getGraphicsContext();
        osg::State* state = context ? context->getState() : nullptr;
        if (state) ResetGlState(*state);
        // At a reduced scale the scene goes to the offscreen framebuffer first.
        int drawWidth = width, drawHeight = height;
        GLuint framebuffer = 0;
        if (renderScale < 1.0f) {
            drawWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * renderScale)));
            drawHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * renderScale)));
            framebuffer = ScaledFramebuffer(drawWidth, drawHeight);
            if (!framebuffer) drawWidth = width, drawHeight = height;
        } else if (scaledFramebuffer) {
            ReleaseScaledFramebuffer();
        }
        osg::GLExtensions* gl = state ? state->get<osg::GLExtensions>() : nullptr;
        if (context) context->setDefaultFboId(framebuffer);
        if (gl && gl->isFrameBufferObjectSupported) gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
        camera->setClearColor(clearColor);
        camera->setViewport(0, 0, drawWidth, drawHeight);
        camera->setViewMatrix(view);
        camera->setProjectionMatrixAsPerspective(fieldOfView, static_cast<double>(width) / std::max(1, height),
                                                 nearClip, farClip);
        PacedFrame();
        if (state) {
            if (gl) gl->glUseProgram(0);
            state->setLastAppliedProgramObject(nullptr);
            if (state->getCurrentVertexArrayState()) {
                state->unbindVertexBufferObject();
                state->unbindElementBufferObject();
            }
        }
        if (framebuffer && gl) {
            gl->glBindFramebuffer(GL_READ_FRAMEBUFFER_EXT, framebuffer);
            gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
            glDisable(GL_SCISSOR_TEST);
            gl->glBlitFramebuffer(0, 0, drawWidth, drawHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
            if (state)
                state->getLastAppliedMode(GL_SCISSOR_TEST) ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        }
        // No glFinish: the window's swap waits for the drawing, and the work of the next frame's components
        // can meanwhile go on.
    }

    // The context's GL entry points, made on first use (an eye may be drawn before any frame of the viewer).
    osg::GLExtensions* EyeExtensions() const {
        osg::GraphicsContext* context = viewer->getCamera()->getGraphicsContext();
        return context && context->getState() ? osg::GLExtensions::Get(context->getState()->getContextID(), true)
                                              : nullptr;
    }

    void DrawEye(const EyeView& e, GLuint colorTexture, GLuint depthTexture, int w, int h) {
        osg::Camera* camera = viewer->getCamera();
        osg::GraphicsContext* context = camera->getGraphicsContext();
        osg::State* state = context ? context->getState() : nullptr;
        osg::GLExtensions* gl = EyeExtensions();
        if (!state || !gl || !gl->isFrameBufferObjectSupported) return;
        ResetGlState(*state);
        if (eyeFramebuffer == 0) gl->glGenFramebuffers(1, &eyeFramebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, eyeFramebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colorTexture, 0);
        if (depthTexture != 0) {
            gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
            gl->glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTexture, 0);
        } else {
            if (eyeDepth == 0 || eyeDepthWidth != w || eyeDepthHeight != h) {
                if (eyeDepth == 0) gl->glGenRenderbuffers(1, &eyeDepth);
                gl->glBindRenderbuffer(GL_RENDERBUFFER_EXT, eyeDepth);
                gl->glRenderbufferStorage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, w, h);
                gl->glBindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
                eyeDepthWidth = w;
                eyeDepthHeight = h;
            }
            gl->glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
            gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, eyeDepth);
        }
        if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
            return;
        }

        // The eye's place in the world: the main camera's pose, then the eye's own within it.
        const Vector3 position = cameraPosition + cameraRotation * e.position;
        const Quaternion rotation = cameraRotation * e.rotation;
        const osg::Vec3 eyeOsg = osgspace::ToOsg(position);
        camera->setViewMatrix(osg::Matrixd::lookAt(eyeOsg, eyeOsg + osgspace::ToOsg(rotation * Vector3::Forward()),
                                                   osgspace::ToOsg(rotation * Vector3::Up())));
        camera->setProjectionMatrixAsFrustum(nearClip * std::tan(e.angleLeft), nearClip * std::tan(e.angleRight),
                                             nearClip * std::tan(e.angleDown), nearClip * std::tan(e.angleUp), nearClip,
                                             farClip);
        camera->setClearColor(clearColor);
        camera->setViewport(0, 0, w, h);
        // OpenSceneGraph binds the context's default framebuffer after render-to-texture passes, and draws to
        // the camera's draw buffer: the eye's framebuffer and its colour attachment stand in for them.
        const GLenum drawBuffer = camera->getDrawBuffer();
        const GLenum readBuffer = camera->getReadBuffer();
        if (context) context->setDefaultFboId(eyeFramebuffer);
        camera->setDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        camera->setReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        PacedFrame();
        if (context) context->setDefaultFboId(0);
        camera->setDrawBuffer(drawBuffer);
        camera->setReadBuffer(readBuffer);
        gl->glUseProgram(0);
        state->setLastAppliedProgramObject(nullptr);
        if (state->getCurrentVertexArrayState()) {
            state->unbindVertexBufferObject();
            state->unbindElementBufferObject();
        }
        gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        lastEyeWidth = w;
        lastEyeHeight = h;
    }

    void MirrorLastEye(int w, int h) {
        osg::GLExtensions* gl = EyeExtensions();
        if (!gl || !gl->glBlitFramebuffer || eyeFramebuffer == 0 || lastEyeWidth <= 0 || lastEyeHeight <= 0) return;
        // The largest part of the eye's picture that has the window's shape, from its middle.
        int sw = lastEyeWidth, sh = lastEyeHeight;
        if (static_cast<long>(sw) * h > static_cast<long>(sh) * w)
            sw = static_cast<int>(static_cast<long>(sh) * w / std::max(1, h));
        else
            sh = static_cast<int>(static_cast<long>(sw) * h / std::max(1, w));
        const int sx = (lastEyeWidth - sw) / 2, sy = (lastEyeHeight - sh) / 2;
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER_EXT, eyeFramebuffer);
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
        glDisable(GL_SCISSOR_TEST);
        gl->glBlitFramebuffer(sx, sy, sx + sw, sy + sh, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    }

    void ReleaseEyeFramebuffer() {
        osg::GLExtensions* gl = EyeExtensions();
        if (gl && eyeFramebuffer) gl->glDeleteFramebuffers(1, &eyeFramebuffer);
        if (gl && eyeDepth) gl->glDeleteRenderbuffers(1, &eyeDepth);
        eyeFramebuffer = eyeDepth = 0;
    }

    DrawnCounts CountDrawn() const {
        DrawnCounts counts;
        const osgUtil::RenderStage* stage = LastRenderStage();
        if (!stage) return counts;
        auto leaf = [&](const osgUtil::RenderLeaf* renderLeaf) {
            const osg::Drawable* drawable = renderLeaf ? renderLeaf->getDrawable() : nullptr;
            if (!drawable) return;
            ++counts.drawables;
            const osg::Geometry* geometry = drawable->asGeometry();
            if (!geometry) return;
            std::uint64_t triangles = 0;
            for (unsigned i = 0; i < geometry->getNumPrimitiveSets(); ++i) {
                const osg::PrimitiveSet* set = geometry->getPrimitiveSet(i);
                // Instanced drawing draws the primitives once a copy.
                const std::uint64_t copies = static_cast<std::uint64_t>(std::max(1, set->getNumInstances()));
                switch (set->getMode()) {
                    case GL_TRIANGLES:
                    case GL_TRIANGLE_STRIP:
                    case GL_TRIANGLE_FAN:
                        triangles += copies * set->getNumPrimitives();
                        break;
                    case GL_QUADS:
                    case GL_QUAD_STRIP:
                        triangles += copies * 2u * set->getNumPrimitives();
                        break;
                    default:
                        break;
                }
            }
            counts.triangles += triangles;
            if (geometry->getName() == TerrainTile::DrawableName) counts.terrainTriangles += triangles;
        };
        ForEachLeaf(*stage, leaf);
        return counts;
    }
};

OsgSceneView::OsgSceneView(int width, int height) : impl_(std::make_unique<Impl>(width, height)) {}

OsgSceneView::~OsgSceneView() {
    // Release this view's GL objects while its context is still current.
    impl_->ReleaseScaledFramebuffer();
    impl_->ReleaseEyeFramebuffer();
    if (osg::GraphicsContext* context = impl_->viewer->getCamera()->getGraphicsContext()) {
        impl_->root->releaseGLObjects(context->getState());
        if (impl_->font) impl_->font->releaseGLObjects(context->getState());
    }
}

void OsgSceneView::Resize(int width, int height) {
    impl_->width = std::max(1, width);
    impl_->height = std::max(1, height);
    if (auto* window = dynamic_cast<osgViewer::GraphicsWindow*>(impl_->viewer->getCamera()->getGraphicsContext())) {
        window->getEventQueue()->windowResize(0, 0, impl_->width, impl_->height);
        window->resized(0, 0, impl_->width, impl_->height);
    }
}

void OsgSceneView::Sync(const Engine& engine) {
    const auto start = Clock::now();
    impl_->Sync(engine);
    impl_->syncSeconds = SecondsSince(start);
}

void OsgSceneView::DrawEye(const EyeView& eye, unsigned colorTexture, unsigned depthTexture, int width, int height) {
    const auto start = Clock::now();
    impl_->DrawEye(eye, colorTexture, depthTexture, std::max(1, width), std::max(1, height));
    impl_->drawSeconds = SecondsSince(start);
}

void OsgSceneView::MirrorLastEye(int width, int height) { impl_->MirrorLastEye(width, height); }

void OsgSceneView::Draw() {
    const auto start = Clock::now();
    impl_->Draw();
    impl_->drawSeconds = SecondsSince(start);
}

void OsgSceneView::SetRenderScale(float scale) {
    impl_->renderScale = std::isfinite(scale) ? std::clamp(scale, MinRenderScale, 1.0f) : 1.0f;
}
float OsgSceneView::renderScale() const { return impl_->renderScale; }
OsgSceneView::DrawnCounts OsgSceneView::CountLastDrawn() const { return impl_->CountDrawn(); }

double OsgSceneView::lastSyncSeconds() const { return impl_->syncSeconds; }
double OsgSceneView::lastDrawSeconds() const { return impl_->drawSeconds; }
int OsgSceneView::sceneBuilds() const { return impl_->builds; }

}  // namespace velmora
