#pragma once
// The syntax tree of the compiled program, read from the inferencer's node JSON:
//   {"type": "Value", "location": "L:C-L:C", "data": <any>, "typeHash": "#..",
//    "children": ["base", "properties"], "base": {node}, "properties": [node, [node, ...], ...]}
// Every property named in "children" holds one child: an object (or any non-array value) becomes an
// `AST`, an array an `ASTArray` whose nested arrays become nested `ASTArray`s with the same key.
// Values of the wrong kind take the defaults: type "Expressions", location 0:0-0:0, no data, no
// type hash, no children.
//
// The JSON document is shared and never changed; every node keeps it alive and points into it, so
// `data` is read without copying and "absent" (null pointer) stays apart from a JSON null. An
// `AST` builds its children only when first asked (`count`, `getChild`), so a request touches only
// the nodes on its path. A node owns its children; the parent link is weak.

#include "engine/InferenceModels.h"
#include "engine/Location.h"
#include "platform/foundation/Json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace inference {

class AST_OrArray;
using NodePtr = std::shared_ptr<AST_OrArray>;

class AST_OrArray : public engine::SyntaxTree, public std::enable_shared_from_this<AST_OrArray> {
public:
    // The empty placeholder tree that stands in before the first successful compile.
    static NodePtr makePlaceholder() { return std::make_shared<AST_OrArray>(); }

    explicit AST_OrArray(std::weak_ptr<AST_OrArray> parent = {}) : m_parent(std::move(parent)) {}

    NodePtr parent() const { return m_parent.lock(); }
    bool hasParent() const { return !m_parent.expired(); }
    const engine::Location& location() const { return m_location; }
    std::string_view type() const { return m_type; }
    // The node's payload as decoded; null when the node has none (a JSON null is a present value).
    const foundation::Json* data() const { return m_data; }
    // The key of the node's inferred type in the root scope's type table; null when absent.
    const std::string* typeHash() const { return m_typeHash; }

    virtual int64_t count() { return 0; }
    virtual std::string label() const { return ""; }
    virtual NodePtr getChild(int64_t index) { return nullptr; }
    NodePtr operator[](int64_t index) { return getChild(index); }

    bool containsLocation(const engine::Location& location) const { return m_location.contains(location); }
    // The deepest node on the first path (in child order) whose nodes all contain `location`; the
    // root answers itself when no child does, any other node none when it does not contain it.
    NodePtr getAstAt(const engine::Location& location);
    // The last direct child that starts before `location`; none when the first does not.
    NodePtr getLastASTBefore(const engine::Location& location);
    // Every node of this subtree whose type hash is `typeHash`, in pre-order.
    std::vector<NodePtr> getNodesWithTypeHash(std::string_view typeHash);

protected:
    std::weak_ptr<AST_OrArray> m_parent;
    engine::Location m_location;
    std::string_view m_type = "Expressions";
    const foundation::Json* m_data = nullptr;
    const std::string* m_typeHash = nullptr;

private:
    void collectNodesWithTypeHash(std::string_view typeHash, std::vector<NodePtr>& into);
};

// One node object of the JSON.
class AST final : public AST_OrArray {
public:
    // The root of the tree of `json` (any JSON value; a non-object gives an empty node).
    static std::shared_ptr<AST> make(std::shared_ptr<const foundation::Json> json);

    AST(std::shared_ptr<const foundation::Json> document, const foundation::Json* json, std::weak_ptr<AST_OrArray> parent);

    int64_t count() override;
    std::string label() const override { return std::string(type()); }
    NodePtr getChild(int64_t index) override;

    // The children as built so far: reading them does not build them.
    const std::vector<NodePtr>& children() const { return m_children; }
    bool parsedChildren() const { return m_parsedChildren; }
    const foundation::Json& json() const { return *m_json; }

    // Builds the children from the JSON, once; a failed build is not retried.
    void parseChildren();

private:
    std::shared_ptr<const foundation::Json> m_document;
    const foundation::Json* m_json;
    std::vector<NodePtr> m_children;
    bool m_parsedChildren = false;
};

// One array-valued property of a node, or an array nested in one. Built complete at once.
class ASTArray final : public AST_OrArray {
public:
    static std::shared_ptr<ASTArray> make(std::shared_ptr<const foundation::Json> document, const foundation::Json& json,
                                          std::string key, const NodePtr& parent);

    ASTArray(std::string key, const NodePtr& parent);

    int64_t count() override { return static_cast<int64_t>(m_items.size()); }
    std::string label() const override { return m_key; }
    NodePtr getChild(int64_t index) override;

    const std::vector<NodePtr>& items() const { return m_items; }
    const std::string& key() const { return m_key; }

private:
    void buildItems(const std::shared_ptr<const foundation::Json>& document, const foundation::Json& json);

    std::vector<NodePtr> m_items;
    std::string m_key;
};

} // namespace inference
