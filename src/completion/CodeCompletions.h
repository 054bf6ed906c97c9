#pragma once
// The completion source driven by type inference: names in scope, constructors after "new",
// members after a dot, keys of an expected object type (after "=", inside object literals and
// option blocks of calls) and the members of a name typed out in full. It writes three hints into
// the shared context: the expected type, whether an empty entry may open the list, and whether
// the typed word equals an offered text.
//
// It reads the transpiler's latest tree, scopes and line model at the start of each request and
// keeps none of them past the next one. The editor's text may be ahead of the compiled text, so
// every offset into the compiled text is clipped to it first.

#include "completion/Completion.h"
#include "completion/OfferIndex.h"
#include "inference/Members.h"
#include "inference/NodeMatcher.h"
#include "inference/TypeAtNode.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

namespace engine {
class CodeLines;
class CodeTranspiler;
}

namespace completion {

class CodeCompletions final : public CompletionSource {
public:
    using PostProcessCompletion = std::function<Completion(const Completion&, const std::string& key, const inference::MemberInfo& info)>;

    explicit CodeCompletions(std::shared_ptr<engine::CodeTranspiler> transpiler);

    CompletionList getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner& scanner,
                                  ImportedLayers* importedLayers) override;

    // Climbs from a node to the object literal it is in, the "Value" holding it (directly or in
    // parentheses) and the call or assignment above; records those three.
    static const inference::Matcher& NMPrecedingObjectMember();

    // The object literal a node is in, the "Value" holding it and the call or assignment above.
    struct ObjectMember {
        inference::NodePtr obj;
        inference::NodePtr value;
        inference::NodePtr owner;
    };
    // The triple the preceding-member matcher finds from `start`, each entry of the expected kind;
    // none when there is no such literal. Literals passed over on the way up are never taken.
    static std::optional<ObjectMember> precedingObjectMember(const inference::NodePtr& start);

    // Builders, public so that they can be asked directly.
    CompletionList typeDictToCompletions(const inference::MemberTable& table, const std::optional<std::string>& keyPrefix,
                                         const std::optional<std::string>& keyPostfix, const inference::Scope& scope,
                                         const PostProcessCompletion& postProcessCompletion = nullptr) const;
    CompletionList membersOfTypeAsCompletions(const inference::TypePtr& type, const inference::Scope& scope,
                                              const std::optional<std::string>& keyPrefix = std::nullopt,
                                              const PostProcessCompletion& postProcessCompletion = nullptr) const;
    CompletionList membersOfTypeAsCompletionsWithColons(const inference::TypePtr& type, const inference::Scope& scope) const;
    inference::MemberTable getMembersForType(const inference::TypePtr& type, const inference::Scope& scope) const;
    // A copy of `object` with the imported layer names filed under its "importedLayersPath" as
    // members of its `asDictOfType`; the object itself when nothing applies. The shared type
    // table is never changed, so names of layers deleted on disk go with the next refresh.
    std::shared_ptr<inference::TObject> processObjectAnnotations(const std::shared_ptr<inference::TObject>& object,
                                                                 const foundation::Json& annotations) const;
    static Completion flagCompletionAsObjectKey(const Completion& completion, const std::string& key, const inference::MemberInfo& info);
    // The indentation of line `line` of the compiled text; 0 when there is no such line.
    foundation::Utf16Offset getLineIndent(foundation::LineIndex line) const;

    // The request's list so far (for tests of the handlers).
    const CompletionList& completions() const { return m_completions; }

private:
    bool handleUnknown();
    bool handleLeadingNewOperator();
    bool handleLeadingObjectKey();
    bool handleLeadingWhitespace();
    bool handleObject(inference::NodePtr node);
    void handleLeadingDot();
    void handleLeadingEquals();
    void handleFullMatch();
    std::optional<inference::NMOutput> match(const inference::Matcher& matcher) const;
    std::optional<std::pair<inference::TypePtr, std::shared_ptr<inference::Scope>>> expectedTypeAllowsLiteralCompletion() const;
    static bool typeAllowsLiterals(const inference::TypePtr& type);
    // `offset` clipped to the compiled text.
    foundation::Utf16Offset clippedToCompiled(foundation::Utf16Offset offset) const;
    // The offers of the names visible in `scope` of the latest compile, made once per compile:
    // resolving the types of a long program's thousands of names is most of an opening's work,
    // and a compile's scopes and types never change.
    const OfferIndex& namesInScope(const std::shared_ptr<inference::Scope>& scope);
    // Appends the offers of every name visible in `scope`, resolved there.
    static void appendResolvedNames(const inference::Scope& scope, CompletionList& out);

    std::shared_ptr<engine::CodeTranspiler> transpiler;
    // Request state: set at the start of every request.
    CompletionList m_completions;
    std::shared_ptr<inference::CodeContext> context;
    const engine::CodeScanner* scanner = nullptr;
    ImportedLayers* importedLayers = nullptr;
    std::shared_ptr<engine::CodeLines> lines;
    inference::NodePtr ast;
    std::shared_ptr<inference::Scope> rootScope;
    // The compile `namesInScope` holds offers of, by its root scope, and those offers by scope.
    std::weak_ptr<inference::Scope> m_indexedRoot;
    std::unordered_map<const inference::Scope*, OfferIndex> m_namesInScope;
};

} // namespace completion
