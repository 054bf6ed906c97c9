{{moduleName}} = require "{{moduleName}}"
