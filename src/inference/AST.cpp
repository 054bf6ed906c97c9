/*
 * Builds the syntax tree over a shared JSON document and answers searches by location and type
 * hash. An AST reads its own fields when constructed and its children on first request, whereas an
 * ASTArray is filled as soon as it is made. The searches use only count() and getChild(), so they
 * work on both kinds and trigger that building as they descend. Nodes must be owned by a shared
 * pointer, because children are linked to their parent through shared_from_this().
 */
#include "inference/AST.h"

namespace inference {

using foundation::Json;

NodePtr AST_OrArray::getAstAt(const engine::Location& location)
{
    // Turning away here, before count(), keeps the children of nodes off the path unbuilt.
    if (!containsLocation(location) && hasParent())
        return nullptr;
    int64_t total = count();
    for (int64_t index = 0; index < total; ++index) {
        NodePtr child = getChild(index);
        if (!child)
            continue;
        if (NodePtr found = child->getAstAt(location))
            return found;
    }
    return shared_from_this();
}

NodePtr AST_OrArray::getLastASTBefore(const engine::Location& location)
{
    NodePtr candidate;
    for (int64_t index = 0; index < count(); ++index) {
        NodePtr child = getChild(index);
        if (!child)
            continue;
        // Stops at the first child that does not start earlier, so the result relies on children
        // being in source order.
        if (!(child->location() < location))
            return candidate;
        candidate = child;
    }
    return candidate;
}

std::vector<NodePtr> AST_OrArray::getNodesWithTypeHash(std::string_view typeHash)
{
    std::vector<NodePtr> nodes;
    collectNodesWithTypeHash(typeHash, nodes);
    return nodes;
}

void AST_OrArray::collectNodesWithTypeHash(std::string_view typeHash, std::vector<NodePtr>& into)
{
    if (m_typeHash && *m_typeHash == typeHash)
        into.push_back(shared_from_this());
    int64_t total = count();
    // Visits the whole subtree, and so builds every AST child not yet built.
    for (int64_t index = 0; index < total; ++index)
        if (NodePtr child = getChild(index))
            child->collectNodesWithTypeHash(typeHash, into);
}

std::shared_ptr<AST> AST::make(std::shared_ptr<const Json> json)
{
    // Taken before the move below, which empties json. A null json gives a null root, which the
    // constructor handles.
    const Json* root = json.get();
    return std::make_shared<AST>(std::move(json), root, std::weak_ptr<AST_OrArray>());
}

AST::AST(std::shared_ptr<const Json> document, const Json* json, std::weak_ptr<AST_OrArray> parent)
    : AST_OrArray(std::move(parent))
    , m_document(std::move(document))
    , m_json(json)
{
    // Stands in for a missing value, so m_json is never null and json() and parseChildren() can
    // dereference it.
    static const Json null;
    if (!m_json)
        m_json = &null;
    if (!m_json->is_object())
        return;
    if (const Json* text = foundation::member(*m_json, "location"); text && text->is_string())
        m_location.fromString(text->get_ref<const std::string&>());
    // The type is a view and the type hash a pointer into the document, both valid because
    // m_document keeps it alive.
    if (const Json* text = foundation::member(*m_json, "type"); text && text->is_string())
        m_type = text->get_ref<const std::string&>();
    m_data = foundation::member(*m_json, "data");
    if (const Json* text = foundation::member(*m_json, "typeHash"); text && text->is_string())
        m_typeHash = &text->get_ref<const std::string&>();
}

int64_t AST::count()
{
    parseChildren();
    return static_cast<int64_t>(m_children.size());
}

NodePtr AST::getChild(int64_t index)
{
    parseChildren();
    if (index < 0 || index >= static_cast<int64_t>(m_children.size()))
        return nullptr;
    return m_children[static_cast<size_t>(index)];
}

void AST::parseChildren()
{
    if (m_parsedChildren)
        return;
    m_parsedChildren = true;
    const Json* names = foundation::member(*m_json, "children");
    if (!names || !names->is_array())
        return;
    // Not available in a constructor, where no shared pointer owns the node yet; one more reason
    // children are built later.
    NodePtr self = shared_from_this();
    for (const Json& name : *names) {
        // A name that is not text, or names no property, is skipped.
        if (!name.is_string())
            continue;
        const std::string& key = name.get_ref<const std::string&>();
        // Children follow the order of the names, not of the properties in the object.
        const Json* value = foundation::member(*m_json, key);
        if (!value)
            continue;
        if (value->is_array())
            m_children.push_back(ASTArray::make(m_document, *value, key, self));
        else
            m_children.push_back(std::make_shared<AST>(m_document, value, self));
    }
}

std::shared_ptr<ASTArray> ASTArray::make(std::shared_ptr<const Json> document, const Json& json, std::string key,
                                         const NodePtr& parent)
{
    auto array = std::make_shared<ASTArray>(std::move(key), parent);
    // A separate step after construction, because the items need a shared pointer to this array as
    // their parent.
    array->buildItems(document, json);
    return array;
}

ASTArray::ASTArray(std::string key, const NodePtr& parent)
    : AST_OrArray(parent)
    , m_key(std::move(key))
{
    // Arrays have no location in the JSON. Left at the default 0:0-0:0, an array would make
    // getAstAt() turn away before reaching its items.
    if (parent)
        m_location = parent->location();
}

void ASTArray::buildItems(const std::shared_ptr<const Json>& document, const Json& json)
{
    if (!json.is_array())
        return;
    NodePtr self = shared_from_this();
    m_items.reserve(json.size());
    for (const Json& element : json) {
        // A nested array takes the same key and, through its constructor, the same location: [a,
        // [b, c]] gives two items, the second an array of two.
        if (element.is_array())
            m_items.push_back(make(document, element, m_key, self));
        else
            m_items.push_back(std::make_shared<AST>(document, &element, self));
    }
}

NodePtr ASTArray::getChild(int64_t index)
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

} // namespace inference
