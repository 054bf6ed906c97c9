/*
 * Builds the sentences shown for names that come from the user's program: layers of an imported
 * design, classes, and members of classes. Layers are recognised by an annotation on the object
 * holding them, classes by having a constructor type that the scope's globals lack. A member's
 * description starts from its parent's name, looks up that name's type in the scope and then
 * applies the same class test.
 */
#include "completion/ProgramDescriptions.h"

namespace completion {

using namespace inference;

std::optional<std::string> describeImportedLayer(const std::string& name, const TObject& holder)
{
    const std::optional<foundation::Json>& annotations = holder.annotations();
    if (!annotations || !annotations->is_object())
        return std::nullopt;
    auto path = annotations->find("importedLayersPath");
    if (path == annotations->end() || !path->is_string())
        return std::nullopt;
    // The path is filed as written in the program, quotes included ("\"imported/Home@2x\"").
    std::string folder = path->get<std::string>();
    // The length check matters for a text that is a single quote: it is both front and back, and
    // size minus 2 would wrap around.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
        folder = folder.substr(1, folder.size() - 2);
    if (folder.empty())
        return "The layer \"" + name + "\" of an imported design.";
    return "The layer \"" + name + "\" of the design imported from \"" + folder + "\".";
}

std::optional<ProgramClass> programClassOf(const std::string& name, const TypePtr& type, const Scope& scope)
{
    auto constructor = as<TFunc>(type);
    if (!constructor || !constructor->isCTOR())
        return std::nullopt;
    // A runtime class, under its own name or another one ("L = Layer"), is no class of the program.
    if (const std::shared_ptr<const Members>& globals = scope.globals()) {
        if (globals->contains(name))
            return std::nullopt;
        // An alias passes the name check because its own name is no global, so the types are
        // compared as well.
        for (const auto& [global, globalType] : *globals) {
            if (globalType == type)
                return std::nullopt;
        }
    }
    ProgramClass found { name, std::nullopt };
    // A parent that can't be resolved, or that is no constructor, leaves the superclass empty; the
    // class itself is still reported.
    if (TypePtr parent = constructor->xtends() ? typeForAnyObject(constructor->xtends(), scope) : nullptr) {
        auto parentConstructor = as<TFunc>(parent);
        if (parentConstructor && parentConstructor->isCTOR())
            found.superclass = parentConstructor->name();
    }
    return found;
}

std::string describeProgramClass(const ProgramClass& programClass)
{
    if (programClass.superclass)
        return "A class defined in the program, a subclass of " + *programClass.superclass + ".";
    return "A class defined in the program.";
}

std::optional<std::string> describeProgramClassMember(const std::shared_ptr<TObject>& parent, const Scope& scope)
{
    if (!parent)
        return std::nullopt;
    // The inferencer names a class and the object of its instances after the class.
    const std::string name = parent->name();
    // The parent may be the object of the instances rather than the constructor, so the
    // constructor is fetched through the shared name.
    const std::optional<ProgramClass> programClass = programClassOf(name, scope.getVariableType(name), scope);
    if (!programClass)
        return std::nullopt;
    if (programClass->superclass)
        return "A member of the class " + name + ", defined in the program as a subclass of " + *programClass->superclass + ".";
    return "A member of the class " + name + ", defined in the program.";
}

} // namespace completion
