#pragma once
// What completion's detail view says of names only the program knows, which the written reference
// cannot describe: the layers of an imported design (their name and the design's folder) and the
// classes the program defines (that they are the program's, and the class they extend).

#include "inference/Members.h"
#include "inference/Scope.h"

#include <optional>
#include <string>

namespace completion {

// The description of `name`, a member of `holder`, when `holder` holds the layers of an imported
// design (its "importedLayersPath" annotation names the design's folder); none otherwise.
std::optional<std::string> describeImportedLayer(const std::string& name, const inference::TObject& holder);

// The class the program defines that `type` is (a constructor none of the runtime's globals is),
// with the class it extends; none for any other type.
struct ProgramClass {
    std::string name;
    std::optional<std::string> superclass;
};
std::optional<ProgramClass> programClassOf(const std::string& name, const inference::TypePtr& type, const inference::Scope& scope);

// "A class defined in the program, a subclass of Layer."
std::string describeProgramClass(const ProgramClass& programClass);

// The description of a member declared by `parent` when `parent` is a class the program defines
// or the instances of one (found by its name in `scope`); none otherwise.
std::optional<std::string> describeProgramClassMember(const std::shared_ptr<inference::TObject>& parent, const inference::Scope& scope);

} // namespace completion
