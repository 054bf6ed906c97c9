#pragma once
// One lexical scope of the compiled program, read from the inferencer's scope description:
//   {"vars": {name: type description}, "refs": {...}, "location": "L:C-L:C",
//    "typeDict": {hash: type description} (root only), "children": [scope description, ...]}
// Values of the wrong kind count as absent. The tree is built once per compile and only read
// afterwards; a scope owns its children, a child holds its parent weakly. The JSON is shared and
// immutable for the life of every scope made from it.

#include "engine/InferenceModels.h"
#include "engine/Location.h"
#include "inference/Types.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <string>
#include <vector>

namespace inference {

class Scope : public engine::ScopeTree, public std::enable_shared_from_this<Scope> {
public:
    // Builds the scope of `description` (none: an empty object) and its whole subtree. `globals`
    // is given to the root only.
    static std::shared_ptr<Scope> make(std::shared_ptr<const foundation::Json> description = nullptr,
                                       const std::shared_ptr<Scope>& parent = nullptr,
                                       std::shared_ptr<const Members> globals = nullptr);

    std::shared_ptr<Scope> parent() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<Scope>>& children() const { return m_children; }

    const foundation::Json& scope() const { return *m_scope; }
    const foundation::Json& vars() const { return *m_vars; }
    const foundation::Json& refs() const { return *m_refs; }
    const foundation::Json* typeDict() const { return m_typeDict; }
    const std::shared_ptr<const Members>& globals() const { return m_globals; }
    const engine::Location& location() const { return m_location; }

    // The type of `name` as seen from here: "#hash" goes to the type table; a name found nowhere
    // is absent; an answer that is itself a "#" or "@" reference is followed from this scope. A
    // chain of "@" references that comes back to a name already on the chain answers absent.
    TypePtr getVariableType(const std::string& name) const;
    // The type a hash stands for, always answered at the root; never null.
    TypePtr getHashType(const std::string& hash) const;
    // The innermost scope of this subtree containing `location` (earlier siblings win).
    std::shared_ptr<Scope> getScopeAt(const engine::Location& location);
    bool containsLocation(const engine::Location& location) const;
    // A new object whose members are the names visible here ("@" globals left out).
    std::shared_ptr<TObject> asObject() const;
    // Every name visible here with its type ("@" globals included).
    Members variables() const;

    Scope(std::shared_ptr<const foundation::Json> document, const foundation::Json* description,
          std::weak_ptr<Scope> parent, std::shared_ptr<const Members> globals);

private:
    TypePtr variableType(const std::string& name, std::vector<std::string>& chain) const;
    void buildChildren();

    std::shared_ptr<const foundation::Json> m_document;
    std::weak_ptr<Scope> m_parent;
    const foundation::Json* m_scope;
    const foundation::Json* m_vars;
    const foundation::Json* m_refs;
    std::shared_ptr<const Members> m_globals;
    const foundation::Json* m_typeDict = nullptr;
    engine::Location m_location;
    std::vector<std::shared_ptr<Scope>> m_children;
    // The root's types read from its type table so far, by hash.
    mutable std::mutex m_hashTypesMutex;
    mutable std::unordered_map<std::string, TypePtr> m_hashTypes;
};

} // namespace inference
