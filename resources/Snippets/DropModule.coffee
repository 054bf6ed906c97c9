module{{{snippetCounter}}} = require "{{moduleName}}"
