/*
 * Offers completions drawn from the types of the compiled program. `getCompletions` loads the
 * request and the latest compile into the object's fields, lets the context's type choose a
 * handler, and finally looks for an offer that equals the typed entry. The handlers append to
 * `m_completions` and also write back into the shared context: the expected type, whether an empty
 * entry may be completed, and whether the entry is a full match. Members become completions
 * through typeDictToCompletions, while names come from a scope. As the fields belong to one
 * request at a time, requests on one object must not overlap.
 */
#include "completion/CodeCompletions.h"

#include "completion/ImportedLayers.h"
#include "completion/ProgramDescriptions.h"
#include "engine/CodeScanner.h"
#include "engine/CodeTranspiler.h"
#include "engine/MatcherTable.h"
#include "inference/CodeContextProvider.h"
#include "inference/NamedMatchers.h"

#include <algorithm>

namespace completion {

using namespace inference;
using foundation::LineIndex;
using foundation::Utf16Offset;

namespace {

// Records every "Value" that directly holds an object literal, from the innermost outwards.
Matcher outerLiteralMatcher()
{
    return oneOrMoreUp(climbUntil(NMAny(), thenParent(keepLast(NMObj()), NMValue())));
}

bool isOwnerNode(const NodePtr& node)
{
    return node && (node->type() == "Call" || node->type() == "Assign");
}

} // namespace

CodeCompletions::CodeCompletions(std::shared_ptr<engine::CodeTranspiler> codeTranspiler)
    : transpiler(std::move(codeTranspiler))
{
}

const Matcher& CodeCompletions::NMPrecedingObjectMember()
{
    // Built once, on first use. From the start node it climbs to an object literal held by a
    // Value, either directly or through the chain of nodes that parentheses add, and from there to
    // the nearest Call or Assign. precedingObjectMember relies on these three being recorded in
    // that order: literal, holding Value, owner.
    static const Matcher matcher = [] {
        Matcher parensChain = keepLast(thenParent(NMValue(), thenParent(NMExpressions(), thenParent(NMBlock(), NMParens()))));
        Matcher holdingValue = either(thenParent(parensChain, NMValue()), NMValue());
        Matcher owner = climbUntil(NMAny(), either(NMCall(), NMAssign()));
        return climbUntil(NMAny(), thenParent(NMObj(), thenParent(holdingValue, owner)));
    }();
    return matcher;
}

CompletionList CodeCompletions::getCompletions(std::shared_ptr<CodeContext>& requestContext, const engine::CodeScanner& requestScanner,
                                               ImportedLayers* layers)
{
    m_completions.clear();
    context = requestContext;
    scanner = &requestScanner;
    importedLayers = layers;
    TranspiledProgram program = transpiler ? TranspiledProgram::of(*transpiler) : TranspiledProgram { AST_OrArray::makePlaceholder(), Scope::make(), nullptr };
    lines = program.coffeeLines;
    rootScope = program.scope;
    // The tree comes from the request's context, while the lines and the root scope come from the
    // transpiler's program.
    ast = context ? context->ast : nullptr;

    if (context) {
        using enum CodeContextType;
        // A handler that answers false asks for the names in scope as well. It may have added
        // offers of its own before that, as handleLeadingWhitespace does.
        switch (context->contextType) {
        case Unknown:
        case LeadingColon:
            handleUnknown();
            break;
        case BlockComment:
            break;
        case LeadingDot:
            handleLeadingDot();
            break;
        case LeadingComma:
            if (!handleObject(nullptr))
                handleUnknown();
            break;
        case LeadingWhitespace:
        case LeadingParensOpen:
        case LeadingCurlyOpen:
        case LeadingParensAndCurlyOpen:
            if (!handleLeadingWhitespace())
                handleUnknown();
            break;
        case LeadingEquals:
            handleLeadingEquals();
            break;
        case LeadingObjectKey:
            if (!handleLeadingObjectKey())
                handleUnknown();
            break;
        case LeadingNewOperator:
            if (!handleLeadingNewOperator())
                handleUnknown();
            break;
        }
        // Has to come after the handlers, since it searches the offers they have added.
        handleFullMatch();
    }
    // The scanner belongs to the caller's request.
    scanner = nullptr;
    return m_completions;
}

// The literal, its holding value and the call or assignment above, as the last successful run of
// the preceding-member matcher recorded them. Records of failed attempts further down come
// before them, so the triple is looked for from the end and each entry's kind is checked.
std::optional<CodeCompletions::ObjectMember> CodeCompletions::precedingObjectMember(const NodePtr& start)
{
    auto output = matchToAST(NMPrecedingObjectMember(), start);
    if (!output)
        return std::nullopt;
    const std::vector<NodePtr>& matched = output->matched;
    // With six records such as Obj, Value, Call, Obj, Value, Assign, the first try takes the last
    // three and succeeds. Fewer than three records never enter the loop, which also keeps `i - 3`
    // from wrapping.
    for (size_t i = matched.size(); i >= 3; --i) {
        const NodePtr& obj = matched[i - 3];
        const NodePtr& value = matched[i - 2];
        const NodePtr& owner = matched[i - 1];
        if (obj && obj->type() == "Obj" && value && value->type() == "Value" && isOwnerNode(owner))
            return ObjectMember { obj, value, owner };
    }
    return std::nullopt;
}

// The editor's text can be longer than the compiled text: with 100 units compiled, a cursor at 104
// becomes 100. Without compiled lines the result is 0.
Utf16Offset CodeCompletions::clippedToCompiled(Utf16Offset offset) const
{
    const Utf16Offset compiledLength = lines ? foundation::length(lines->code()) : Utf16Offset(0);
    return std::clamp(offset, Utf16Offset(0), compiledLength);
}

std::optional<NMOutput> CodeCompletions::match(const Matcher& matcher) const
{
    if (!ast)
        return std::nullopt;
    return matchToAST(matcher, ast);
}

// ---- Names in scope, constructors, dot and equals ------------------------------------------------

bool CodeCompletions::handleUnknown()
{
    if (!scanner || !lines || !rootScope)
        return true;
    // The cursor's place in the compiled text is preferred, because scopes are located there; the
    // scanner's cursor is the fallback.
    const Utf16Offset cursor = context && context->compiledCursor ? *context->compiledCursor : scanner->cursor();
    auto location = lines->locationForCharacterLocation(clippedToCompiled(cursor));
    std::shared_ptr<Scope> scope = location ? rootScope->getScopeAt(*location) : nullptr;
    if (!scope)
        return true;
    // At the top level, where most of a prototype's code is, the names come from the compile's
    // index: only those that can match the typed entry are copied. A function's scope is asked
    // directly; indexing every scope made each first opening in a function the slowest of all.
    if (scope == rootScope) {
        namesInScope(scope).appendCandidates(context ? foundation::UStringView(context->entry) : foundation::UStringView(), m_completions);
        return true;
    }
    appendResolvedNames(*scope, m_completions);
    return true;
}

void CodeCompletions::appendResolvedNames(const Scope& scope, CompletionList& out)
{
    for (const auto& [name, type] : scope.variables()) {
        // Names that begin with "@" are not offered as names in scope.
        if (name.empty() || name.front() == '@')
            continue;
        // A layer is offered as its class, so that it fits wherever that class is expected.
        TypePtr resolved = classOfConstructionSite(typeForAnyObject(type, scope), scope);
        if (!resolved)
            continue;
        const AutocompleteType category = autocompleteTypeFromCodeType(resolved);
        // The resolved type travels with the offer, so that handleFullMatch can list the members
        // of a name once it is typed in full.
        out.emplace_back(name, category, std::nullopt, Completion::kInScopeScore, resolved);
        // Only a constructor can be a class of the program; most names are asked nothing more.
        if (category != AutocompleteType::Constructor)
            continue;
        if (std::optional<ProgramClass> programClass = programClassOf(name, resolved, scope))
            out.back().description = describeProgramClass(*programClass);
    }
}

const OfferIndex& CodeCompletions::namesInScope(const std::shared_ptr<Scope>& scope)
{
    // The map is keyed by bare scope pointers, which mean something only within one compile. A
    // different root scope therefore empties it; otherwise an address used again by a new scope
    // could find the names of an old one. The root is remembered weakly, so the cache does not
    // keep an old compile alive.
    if (m_indexedRoot.lock() != rootScope) {
        m_namesInScope.clear();
        m_indexedRoot = rootScope;
    }
    if (auto found = m_namesInScope.find(scope.get()); found != m_namesInScope.end())
        return found->second;
    CompletionList names;
    appendResolvedNames(*scope, names);
    return m_namesInScope.emplace(scope.get(), OfferIndex(std::move(names))).first->second;
}

bool CodeCompletions::handleLeadingNewOperator()
{
    if (!context || !context->astScope)
        return false;
    const Scope& scope = *context->astScope;
    for (const auto& [name, type] : scope.variables()) {
        TypePtr resolved = typeForAnyObject(type, scope);
        auto function = as<TFunc>(resolved);
        // Only constructors can follow the operator, so every other name is passed over.
        if (!function || !function->isCTOR())
            continue;
        m_completions.emplace_back(name, autocompleteTypeFromCodeType(resolved), std::nullopt, Completion::kInScopeScore, resolved);
        if (std::optional<ProgramClass> programClass = programClassOf(name, resolved, scope))
            m_completions.back().description = describeProgramClass(*programClass);
    }
    // The context expects an instance, but the word after the operator is a constructor. The
    // expected type is converted to match, which is also what handleFullMatch then compares a
    // fully typed name with.
    context->expectedType = TFunc::ctorOfType(context->expectedType);
    context->allowZeroLengthEntry = true;
    return true;
}

void CodeCompletions::handleLeadingDot()
{
    // The expression before the dot was typed after the last compile: its members cannot be known
    // until the next compile, and the names in scope are no members of it. The pop-up opens all
    // the same, with the words of the code, and is asked again once that compile lands.
    if (context->anchorTypedSinceCompile) {
        context->allowZeroLengthEntry = true;
        return;
    }
    // Without a type for the expression there are no members to list, so the names in scope are
    // offered instead.
    if (!context->astType || !context->astScope) {
        handleUnknown();
        return;
    }
    CompletionList members = membersOfTypeAsCompletions(context->astType, *context->astScope, std::nullopt, flagCompletionAsObjectKey);
    m_completions.insert(m_completions.end(), members.begin(), members.end());
    context->allowZeroLengthEntry = true;
}

void CodeCompletions::handleLeadingEquals()
{
    // Both kinds of offer can follow an equals sign: the keys of a literal, when the expected type
    // allows one, and then the names in scope. Only the keys let an empty entry open the list.
    if (auto expected = expectedTypeAllowsLiteralCompletion()) {
        CompletionList keys = membersOfTypeAsCompletionsWithColons(expected->first, *expected->second);
        if (!keys.empty()) {
            m_completions.insert(m_completions.end(), keys.begin(), keys.end());
            context->allowZeroLengthEntry = true;
        }
    }
    handleUnknown();
}

bool CodeCompletions::typeAllowsLiterals(const TypePtr& type)
{
    auto object = as<TObject>(type);
    if (!object || !object->annotations() || !object->annotations()->is_object())
        return false;
    auto it = object->annotations()->find("asLiteral");
    // The annotation must be the JSON boolean true; the string "true" does not count.
    return it != object->annotations()->end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::pair<TypePtr, std::shared_ptr<Scope>>> CodeCompletions::expectedTypeAllowsLiteralCompletion() const
{
    if (!context || !context->astScope || !context->expectedType)
        return std::nullopt;
    TypePtr expected = typeForAnyObject(context->expectedType, *context->astScope);
    if (!is<TObject>(expected))
        return std::nullopt;
    if (typeAllowsLiterals(expected))
        return std::make_pair(expected, context->astScope);
    // The alias only lends its permission: the type handed back, whose keys are offered, is still
    // the expected one.
    if (context->expectedAlias && typeAllowsLiterals(typeForAnyObject(context->expectedAlias, *context->astScope)))
        return std::make_pair(expected, context->astScope);
    return std::nullopt;
}

// ---- Builders ----------------------------------------------------------------------------------

CompletionList CodeCompletions::typeDictToCompletions(const MemberTable& table, const std::optional<std::string>& keyPrefix,
                                                      const std::optional<std::string>& keyPostfix, const Scope& scope,
                                                      const PostProcessCompletion& postProcessCompletion) const
{
    // The postfix ": " marks the offers as keys of a literal, which get a score of their own.
    const int score = keyPostfix && *keyPostfix == ": " ? Completion::kResolvedKeyScore : Completion::kResolvedTypeScore;
    CompletionList result;
    result.reserve(table.size());
    std::shared_ptr<TObject> classMemberParent;
    std::optional<std::string> classMemberDescription;
    for (const auto& [key, info] : table) {
        // The text carries the prefix and postfix while the key stays bare: the key "x" gives "x:
        // " with the colon postfix, and "layer.x" with the prefix "layer.".
        std::string text = keyPrefix.value_or("") + key + keyPostfix.value_or("");
        TypePtr codeType = typeForAnyObject(info.type, scope);
        // A type that cannot be resolved is kept as it was declared, so the member is still
        // offered.
        if (!codeType)
            codeType = info.type;
        Completion record(key, autocompleteTypeFromCodeType(codeType), std::move(text), score, codeType);
        if (info.parent) {
            record.codeTypeID = info.parent->name() + "." + key;
            // Names only the program knows are described from the program; a class of the
            // program has no place in the documentation to link to. Members mostly come in runs
            // of one parent, whose class is looked up once per run.
            record.description = describeImportedLayer(key, *info.parent);
            if (!record.description) {
                // The first parent always differs from the empty start value, so it is looked up.
                // Parents A, A, B, A cost three lookups, and a lookup that finds no description is
                // remembered for its run too.
                if (info.parent != classMemberParent) {
                    classMemberParent = info.parent;
                    classMemberDescription = describeProgramClassMember(info.parent, scope);
                }
                if (classMemberDescription) {
                    record.description = classMemberDescription;
                    record.codeTypeID.reset();
                }
            }
        }
        result.push_back(postProcessCompletion ? postProcessCompletion(record, key, info) : std::move(record));
    }
    return result;
}

CompletionList CodeCompletions::membersOfTypeAsCompletions(const TypePtr& type, const Scope& scope, const std::optional<std::string>& keyPrefix,
                                                           const PostProcessCompletion& postProcessCompletion) const
{
    return typeDictToCompletions(getMembersForType(type, scope), keyPrefix, std::nullopt, scope, postProcessCompletion);
}

CompletionList CodeCompletions::membersOfTypeAsCompletionsWithColons(const TypePtr& type, const Scope& scope) const
{
    return typeDictToCompletions(getMembersForType(type, scope), std::nullopt, ": ", scope, flagCompletionAsObjectKey);
}

Completion CodeCompletions::flagCompletionAsObjectKey(const Completion& completion, const std::string&, const MemberInfo&)
{
    Completion flagged = completion;
    flagged.isObjectKey = true;
    return flagged;
}

MemberTable CodeCompletions::getMembersForType(const TypePtr& type, const Scope& scope) const
{
    TypePtr resolved = typeForAnyObject(type, scope);
    // An annotated object may gain members from the project's imported layers before its members
    // are listed; any other type goes straight to membersForType.
    if (auto object = as<TObject>(resolved); object && object->annotations())
        return membersForObject(processObjectAnnotations(object, *object->annotations()), scope);
    return membersForType(type, scope);
}

std::shared_ptr<TObject> CodeCompletions::processObjectAnnotations(const std::shared_ptr<TObject>& object, const foundation::Json& annotations) const
{
    if (!object || !object->asDictOfType() || !annotations.is_object() || !importedLayers)
        return object;
    auto path = annotations.find("importedLayersPath");
    if (path == annotations.end() || !path->is_string())
        return object;
    auto names = importedLayers->layerNames.find(path->get<std::string>());
    if (names == importedLayers->layerNames.end())
        return object;
    // The names go into a copy, because the original type is shared with the program and would
    // otherwise keep them. If the annotation's path lists "header" and "footer", the copy has both
    // as members, each of the type the dictionary holds.
    auto withLayers = std::make_shared<TObject>(*object);
    for (const std::string& name : names->second)
        withLayers->mutableMembers()[name] = object->asDictOfType();
    return withLayers;
}

Utf16Offset CodeCompletions::getLineIndent(LineIndex line) const
{
    if (!lines || line.value < 0 || line.value >= static_cast<int64_t>(lines->lines().size()))
        return Utf16Offset(0);
    return engine::TMLineIndent(lines->lines()[static_cast<size_t>(line.value)]);
}

// ---- Full match --------------------------------------------------------------------------------

void CodeCompletions::handleFullMatch()
{
    // The caller has made sure that there is a context; it is used here without a test.
    if (!scanner || !scanner->entry() || !context->astScope || scanner->entry()->text.empty())
        return;
    const std::string entry = foundation::toUtf8(scanner->entry()->text);
    // The whole text has to be equal, so a key offered as "x: " is no full match for the entry
    // "x".
    auto found = std::find_if(m_completions.begin(), m_completions.end(), [&](const Completion& c) { return c.text == entry; });
    if (found == m_completions.end())
        return;
    context->fullEntryMatch = true;
    if (!found->codeType)
        return;
    const Completion matched = *found;
    TypePtr resolved = typeForAnyObject(matched.codeType, *context->astScope);
    // A name that already has the expected type fits as it is, so its members are not added.
    if (resolved && context->expectedType && *resolved == context->expectedType)
        return;
    // Typing all of "layer" also offers "layer.x" and its other members, before the dot is typed.
    CompletionList members = membersOfTypeAsCompletions(matched.codeType, *context->astScope, matched.word + ".");
    m_completions.insert(m_completions.end(), members.begin(), members.end());
}

// ---- Object-literal keys -----------------------------------------------------------------------

bool CodeCompletions::handleObject(NodePtr node)
{
    // Without a node the search starts from the context's own node.
    NodePtr start = node ? node : ast;
    // Each pass tries one enclosing literal further out.
    while (true) {
        if (!context || !start || !scanner || !rootScope)
            return false;
        auto member = precedingObjectMember(start);
        if (!member)
            return false;

        bool skip = false;
        auto properties = std::dynamic_pointer_cast<ASTArray>(member->obj->getChild(0));
        if (properties && properties->count() > 0) {
            const LineIndex line = properties->getChild(0)->location().firstLine;
            const Utf16Offset delta = scanner->indentationDeltaAtCursor(line);
            // A literal is passed over in two cases. One is when it starts on its owner's line and
            // the cursor is on another line, unless a comma shows that the list goes on. The other
            // is when the cursor's indentation differs from that of the first property. With
            // "options:" at indent 2 and "time: 1" below it at 4, a cursor at 2 skips the inner
            // literal and is matched with the outer one.
            if (scanner->lineIndex() != line && member->owner->location().firstLine == line
                && context->contextType != CodeContextType::LeadingComma)
                skip = true;
            else if (delta != Utf16Offset(0))
                skip = true;
        }
        if (skip) {
            // Going on from the parent of the holding Value leaves this literal behind, so every
            // pass starts higher in the tree and the loop ends at its root.
            start = member->value->parent();
            continue;
        }

        if (!member->obj->typeHash())
            return false;
        TypePtr ownType = rootScope->getHashType(*member->obj->typeHash());
        std::shared_ptr<Scope> scope = rootScope->getScopeAt(member->obj->location());
        const foundation::Json* data = member->value->data();
        // From here on a missing piece ends the search; literals further out are not tried.
        if (!ownType || !scope || !data || !data->is_object() || !data->contains("expectedType"))
            return false;
        const MemberTable used = membersForType(ownType, *scope);
        const MemberTable offered = membersForType(Type::fromAny(data->at("expectedType")), *scope);
        CompletionList keys = typeDictToCompletions(offered, std::nullopt, ": ", *scope,
            [&used](const Completion& completion, const std::string& key, const MemberInfo&) {
                Completion flagged = completion;
                flagged.isObjectKey = true;
                // Keys already written are marked, not dropped: in a literal that has x where x
                // and y are expected, both are offered and x is flagged as used.
                flagged.isUsedObjectKey = used.contains(key);
                return flagged;
            });
        m_completions.insert(m_completions.end(), keys.begin(), keys.end());
        context->allowZeroLengthEntry = true;
        return true;
    }
}

bool CodeCompletions::handleLeadingWhitespace()
{
    if (!context || !scanner)
        return false;
    auto function = as<TFunc>(context->astType);
    if (function && context->astValue && context->astScope) {
        const LineIndex line = context->astValue->location().firstLine;
        // On the call's own line the cursor is always taken to be at an argument. On another line
        // it must be indented by at least one unit more than the call's line.
        if (scanner->indentationDeltaAtCursor(line) < Utf16Offset(1) && scanner->lineIndex() != line)
            return false;
        if (function->paramTypes().empty())
            return false;
        TypePtr parameter = typeForAnyObject(function->paramTypes().front(), *context->astScope);
        if (!typeAllowsLiterals(parameter)) {
            // An argument written on the call's line is expected to be of the parameter's type
            // ("b.addChild al" ranks layers first).
            if (scanner->lineIndex() == line && parameter && !context->expectedType)
                context->expectedType = classOfConstructionSite(parameter, *context->astScope);
            return false;
        }
        CompletionList keys = membersOfTypeAsCompletionsWithColons(parameter, *context->astScope);
        context->allowZeroLengthEntry = !keys.empty();
        m_completions.insert(m_completions.end(), keys.begin(), keys.end());
        context->expectedType = parameter;
        // False although keys may have been added, so that the names in scope are offered beside
        // them: a variable can be passed in place of a literal.
        return false;
    }
    return handleObject(nullptr);
}

bool CodeCompletions::handleLeadingObjectKey()
{
    if (!context || !scanner || !context->astScope)
        return false;
    const Scope& astScope = *context->astScope;

    std::shared_ptr<TObject> rootType;
    auto function = as<TFunc>(context->astType);
    // The type that the key path starts from is the first parameter of the function being called,
    // or else the type expected of the outermost literal around the cursor.
    if (function && !function->paramTypes().empty()) {
        rootType = as<TObject>(typeForAnyObject(function->paramTypes().front(), astScope));
    } else {
        auto output = match(outerLiteralMatcher());
        if (!output || output->matched.empty())
            return false;
        // The matcher records from the inside outwards, so the last record is the outermost
        // literal.
        const NodePtr& outermost = output->matched.back();
        std::shared_ptr<Scope> scope = rootScope ? rootScope->getScopeAt(outermost->location()) : nullptr;
        const foundation::Json* data = outermost->data();
        if (!scope || !data || !data->is_object() || !data->contains("expectedType"))
            return false;
        rootType = as<TObject>(typeForAnyObject(data->at("expectedType"), *scope));
    }
    if (!rootType)
        return false;

    std::vector<std::string> keyPath;
    std::vector<std::pair<LineIndex, Utf16Offset>> keyPositions;
    if (context->tokens) {
        for (const engine::Token& token : *context->tokens) {
            keyPath.push_back(foundation::toUtf8(token.text));
            const LineIndex line = scanner->lines()->lineIndexOnlyLine(token.location);
            // One position is stored for every key, which lets the loop below drop a key from the
            // path for each position it passes.
            keyPositions.emplace_back(line, scanner->indentationAt(line));
        }
    }

    // Keys written at the cursor's depth or deeper are siblings, not parents: drop them. The nearest
    // key the cursor stands deeper than is its parent, whatever step this block is indented by
    // (the file's other blocks, its comments included, may use other steps).
    const Utf16Offset depth = std::min(scanner->cursorPosInLine(), scanner->lineIndent());
    for (auto position = keyPositions.rbegin(); position != keyPositions.rend(); ++position) {
        const auto& [line, indent] = *position;
        // With "options" at indent 2, "time" at 4 and the cursor on a new line at depth 4, "time"
        // is dropped and "options" stays, so the path is just "options". A key on the cursor's own
        // line always stays, since the cursor is at its value.
        if (line == scanner->lineIndex() || indent < depth)
            break;
        keyPath.pop_back();
    }

    // The root type stands when no key is left in the path; otherwise the type found at the end of
    // the path replaces it below, whether or not that type allows literals.
    context->expectedType = rootType;
    if (!keyPath.empty()) {
        TypePtr type = rootType->resolvePath(keyPath, astScope).type;
        if (typeAllowsLiterals(type)) {
            CompletionList keys = membersOfTypeAsCompletionsWithColons(type, astScope);
            m_completions.insert(m_completions.end(), keys.begin(), keys.end());
            context->allowZeroLengthEntry = true;
        }
        context->expectedType = type;
    }
    // True even when no keys were added, so the names in scope are not added for this position.
    return true;
}

} // namespace completion
