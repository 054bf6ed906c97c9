#pragma once
// The code editor's completion, answered by the completion library: each editor pane made after
// `installAutocompletion` asks the completion engine for the partial word and the offers, over the
// pane's compile pipeline, live lines, selection and saved project folder.

namespace shell {

void installAutocompletion();

} // namespace shell
