# Import "{{docName}}" from {{{appName}}}{{{scaleComment}}}
{{{variableName}}}{{{snippetCounter}}} = Importer.load "imported/{{docName}}@{{scale}}x"
