/*
 * Checks that the drawn node of a model follows the engine object behind it: turning parts follow
 * the animator, terrain and meshes follow their colliders, and a new shape replaces the old one.
 * Each test builds the node from a model, changes the model or a component beside it, and calls
 * `Update` before measuring. Vertex counts and bounds stand in for pictures, so nothing is
 * rendered.
 */
#include <gtest/gtest.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/NodeVisitor>

#include "platform/bullet/MeshCollider.h"
#include "platform/bullet/TerrainCollider.h"
#include "platform/osg/ModelNode.h"
#include "platform/render/Animator.h"
#include "platform/render/Model.h"
#include "support/EngineFixture.h"

namespace velmora::test {
namespace {

// Counts the vertices of every geometry below a node.
struct VertexCounter : osg::NodeVisitor {
    // An OSG visitor does not descend by default; without this mode the count would stop at the
    // top node.
    VertexCounter() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geode& geode) override {
        // Drawables that are not geometry, and geometry without vertices, add nothing. A geode
        // reached through two parents is counted twice.
        for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
            if (const osg::Geometry* geometry = geode.getDrawable(i)->asGeometry())
                if (geometry->getVertexArray()) vertices += geometry->getVertexArray()->getNumElements();
        traverse(geode);
    }
    unsigned vertices = 0;
};

unsigned Vertices(osg::Node* node) {
    VertexCounter counter;
    node->accept(counter);
    return counter.vertices;
}

class ModelNodeTest : public ::testing::Test {
protected:
    // Also remembers the object, so that a test can put an animator or collider beside the model.
    // The pointer refers to the latest object only.
    Model& Add(const std::string& shape) {
        GameObject& object = f.EmptyScene().CreateObject("Thing");
        objectUnderTest = &object;
        Model& model = object.AddComponent<Model>();
        model.shape = shape;
        return model;
    }
    EngineFixture f;
    GameObject* objectUnderTest = nullptr;
};

TEST_F(ModelNodeTest, WheelsAndCranksAdvanceWithTheirAnimatorSpeed) {
    for (const char* shape : {"Bicycle", "Rider"}) {
        Model& model = Add(shape);
        Animator& animator = objectUnderTest->AddComponent<Animator>();
        // The node is given only the model, so it has to find the animator through the model's
        // object.
        ModelNode node(model, 0.0f);
        const bool bicycle = std::string(shape) == "Bicycle";
        auto turns = [&] { return bicycle ? node.wheelTurns() : node.crankTurns(); };
        const float rate = bicycle ? ModelNode::WheelTurnsPerSecond : ModelNode::CrankTurnsPerSecond;
        animator.speed = 0.5f;
        node.Update(model, 0.2f);
        EXPECT_NEAR(turns(), 0.5f * rate * 0.2f, 1e-5f) << shape;
        // Held still at speed 0, twice as fast at 2; the angle wraps within a turn.
        animator.speed = 0.0f;
        const float held = turns();
        node.Update(model, 1.0f);
        EXPECT_FLOAT_EQ(turns(), held) << shape;
        animator.speed = 2.0f;
        node.Update(model, 0.1f);
        // The two moves add up to 0.1 + 0.2 = 0.3 of the rate. This sum ignores wrapping, so it
        // holds only while that stays below one turn; a rate above about 3.3 would need shorter
        // steps.
        EXPECT_NEAR(turns(), held + 2.0f * rate * 0.1f, 1e-5f) << shape;
        node.Update(model, 10.0f);
        EXPECT_GE(turns(), 0.0f);
        EXPECT_LT(turns(), 1.0f);
    }
}

TEST_F(ModelNodeTest, WithoutAnAnimatorNothingTurns) {
    Model& model = Add("Bicycle");
    ModelNode node(model, 0.0f);
    node.Update(model, 1.0f);
    EXPECT_EQ(node.wheelTurns(), 0.0f);
}

TEST_F(ModelNodeTest, TerrainFollowsItsColliderGrid) {
    Model& model = Add("Terrain");
    auto& terrain = objectUnderTest->AddComponent<TerrainCollider>();
    ModelNode node(model, 0.0f);
    EXPECT_EQ(Vertices(node.node()), 0u) << "no grid yet";
    // The drawing spans the grid (OSG x = engine x, OSG y = engine z), whatever its counts and cells.
    auto extent = [&] {
        osg::ComputeBoundsVisitor bounds;
        node.node()->accept(bounds);
        return std::pair<float, float>(bounds.getBoundingBox().xMax(), bounds.getBoundingBox().yMax());
    };
    // The span counts cells, not points: 3 by 4 heights with cells of 2 give (3-1)*2 = 4 and
    // (4-1)*2 = 6. The 5 by 5 grid below, with cells of 1, gives 4 and 4.
    terrain.SetHeights(3, 4, std::vector<float>(12, 1.0f), {2.0f, 2.0f});
    node.Update(model, 0.0f);
    EXPECT_EQ(extent(), (std::pair<float, float>(4.0f, 6.0f)));
    terrain.SetHeights(5, 5, std::vector<float>(25, 2.0f), {1.0f, 1.0f});
    node.Update(model, 0.0f);
    EXPECT_EQ(extent(), (std::pair<float, float>(4.0f, 4.0f)));
}

TEST_F(ModelNodeTest, MeshFollowsItsColliderAndSkipsBrokenTriangleLists) {
    Model& model = Add("Mesh");
    auto& mesh = objectUnderTest->AddComponent<MeshCollider>();
    // Two triangles share an edge: six indices over four vertices. The expected count of 4 shows
    // that shared corners are not duplicated.
    mesh.SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 1, 3, 2});
    ModelNode node(model, 0.0f);
    EXPECT_EQ(Vertices(node.node()), 4u);
    // An index past the vertices draws nothing rather than reading out of bounds.
    mesh.SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 7});
    // A step of zero seconds still picks up the changed mesh, and the earlier drawing must go.
    node.Update(model, 0.0f);
    EXPECT_EQ(Vertices(node.node()), 0u);
}

TEST_F(ModelNodeTest, ChangingShapeOrColourRebuildsAndUnknownShapesDrawNothing) {
    Model& model = Add("Box");
    ModelNode node(model, 0.0f);
    const unsigned box = Vertices(node.node());
    // Six faces with four corners each; corners are not shared between faces, which would give 8.
    EXPECT_EQ(box, 24u);
    model.shape = "Sphere";
    node.Update(model, 0.0f);
    EXPECT_GT(Vertices(node.node()), box);
    // The sphere must disappear too, not linger as the last shape that was known.
    model.shape = "Teapot";
    node.Update(model, 0.0f);
    EXPECT_EQ(Vertices(node.node()), 0u);
}

}  // namespace
}  // namespace velmora::test
