// The compiler front of the editor: turns CoffeeScript into JavaScript, a syntax tree, a scope
// tree and source maps, as plain JSON-able values. Evaluated as a classic script after the bundled
// CoffeeScript compiler, in a bare V8 context or in a page. Every entry point answers a value and
// never throws, and none relies on its receiver (the engine calls them with the global object).
//
// Locations are written "firstLine:firstColumn-lastLine:lastColumn", 0-based, both ends included,
// columns in UTF-16 units: the compiler's own location data, unchanged.
(function (root) {
  'use strict';

  var hasOwn = Object.prototype.hasOwnProperty;

  function hasLocation(node) {
    var data = node.locationData;
    return !!data && typeof data.first_line === 'number' && typeof data.last_line === 'number';
  }

  function locationText(data) {
    return data.first_line + ':' + data.first_column + '-' + data.last_line + ':' + data.last_column;
  }

  // The span of the whole text: the location of the program's root, which the compiler gives only
  // the span of its first expression (and none at all for an empty program).
  function wholeTextLocation(code) {
    var lines = String(code).split(/\r\n|\n|\r|\u2028|\u2029/);
    var last = lines.length - 1;
    return '0:0-' + last + ':' + Math.max(0, lines[last].length - 1);
  }

  // The compiler's class name of a node. Every literal kind (identifier, number, string, property
  // name...) reports as "Literal", with its source text as data, which is how readers of the tree
  // recognise identifiers.
  function isLiteral(node) {
    for (var proto = Object.getPrototypeOf(node); proto; proto = Object.getPrototypeOf(proto)) {
      if (proto.constructor && proto.constructor.name === 'Literal') return true;
    }
    return false;
  }

  function nodeType(node) {
    if (isLiteral(node)) return 'Literal';
    return (node.constructor && node.constructor.name) || 'Expressions';
  }

  function nodeData(node, type) {
    if (type === 'Literal') return node.value;
    if (type === 'Op') return node.operator;
    if (node.isNew) return 'new'; // calls written with the "new" operator
    return undefined;
  }

  function isNode(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value) && Array.isArray(value.children);
  }

  // ---- Spans -------------------------------------------------------------------------------

  // The compiler's location data covers a node's own tokens, which for some nodes is less than
  // the node: a Value covers its base but not the accesses added after it, a While its condition
  // but not its body. A node's span is therefore its own location joined with the spans of its
  // children, so that every node lies inside its parent (readers of the tree descend only into
  // nodes that contain the position they look for). A node with no location data and no located
  // children has no span and takes its parent's.
  function Spans() {
    this.known = new Map();
  }

  Spans.prototype.of = function (node) {
    if (this.known.has(node)) return this.known.get(node);
    var span = hasLocation(node) ? copySpan(node.locationData) : null;
    var self = this;
    for (var i = 0; i < node.children.length; i++) {
      eachNode(node[node.children[i]], function (child) { span = joinSpans(span, self.of(child)); });
    }
    this.known.set(node, span);
    return span;
  };

  function copySpan(data) {
    return { first_line: data.first_line, first_column: data.first_column, last_line: data.last_line, last_column: data.last_column };
  }

  function before(lineA, columnA, lineB, columnB) {
    return lineA < lineB || (lineA === lineB && columnA < columnB);
  }

  function joinSpans(a, b) {
    if (!a) return b;
    if (!b) return a;
    var joined = copySpan(a);
    if (before(b.first_line, b.first_column, a.first_line, a.first_column)) {
      joined.first_line = b.first_line;
      joined.first_column = b.first_column;
    }
    if (before(a.last_line, a.last_column, b.last_line, b.last_column)) {
      joined.last_line = b.last_line;
      joined.last_column = b.last_column;
    }
    return joined;
  }

  function spanText(spans, node, fallback) {
    var span = spans.of(node);
    return span ? locationText(span) : fallback;
  }

  // ---- Syntax tree ---------------------------------------------------------------------------

  // One node: {"type", "location", "data"?, "children": [property names], <property>: node or
  // array}. Properties the compiler left empty are not listed as children.
  function buildAstNode(node, parentLocation, spans) {
    var type = nodeType(node);
    var location = spanText(spans, node, parentLocation);
    var json = { type: type, location: location };
    var data = nodeData(node, type);
    if (data !== undefined) json.data = data;
    var children = [];
    for (var i = 0; i < node.children.length; i++) {
      var name = node.children[i];
      var value = node[name];
      if (value === undefined || value === null) continue;
      json[name] = buildAstValue(value, location, spans);
      children.push(name);
    }
    json.children = children;
    return json;
  }

  // A child value: a node, or an array of nodes and arrays (a switch's cases nest two deep).
  function buildAstValue(value, location, spans) {
    if (Array.isArray(value)) {
      var items = [];
      for (var i = 0; i < value.length; i++) {
        if (value[i] !== undefined && value[i] !== null) items.push(buildAstValue(value[i], location, spans));
      }
      return items;
    }
    if (isNode(value)) return buildAstNode(value, location, spans);
    return null;
  }

  // The root spans the whole text.
  function buildAst(tree, rootLocation, spans) {
    var json = buildAstNode(tree, rootLocation, spans);
    json.location = rootLocation;
    return json;
  }

  // ---- Info ----------------------------------------------------------------------------------

  // Facts about the program the preview needs: the location of every while loop (and `loop`).
  function buildInfo(tree, spans) {
    var whiles = [];
    walk(tree, function (node) {
      if (nodeType(node) === 'While' && spans.of(node)) whiles.push({ location: locationText(spans.of(node)) });
    });
    return { whiles: whiles };
  }

  function walk(node, visit) {
    visit(node);
    for (var i = 0; i < node.children.length; i++) walkValue(node[node.children[i]], visit);
  }

  function walkValue(value, visit) {
    if (Array.isArray(value)) {
      for (var i = 0; i < value.length; i++) walkValue(value[i], visit);
    } else if (isNode(value)) {
      walk(value, visit);
    }
  }

  // ---- Scopes --------------------------------------------------------------------------------

  // A scope: {"vars": {name: type}, "refs": {}, "location", "children": [scopes]}; the root also
  // has "typeDict". Functions and class bodies open scopes. As in the compiler, an assignment
  // declares its name in the innermost scope unless an enclosing scope already declares it, in
  // source order; parameters always belong to their function. Types are unknown ("?") so far.
  function Scope(parent, location) {
    this.parent = parent;
    this.json = { vars: {}, refs: {}, location: location, children: [] };
    if (parent) parent.json.children.push(this.json);
  }

  Scope.prototype.declares = function (name) {
    for (var scope = this; scope; scope = scope.parent) {
      if (hasOwn.call(scope.json.vars, name)) return true;
    }
    return false;
  };

  Scope.prototype.assign = function (name) {
    if (!this.declares(name)) this.json.vars[name] = '?';
  };

  Scope.prototype.parameter = function (name) {
    this.json.vars[name] = '?';
  };

  // The names a pattern binds: a plain name, or the names inside array and object patterns.
  function patternNames(node, names) {
    if (!isNode(node)) return names;
    var type = nodeType(node);
    if (type === 'Value') {
      if (!node.properties || node.properties.length === 0) patternNames(node.base, names);
    } else if (type === 'Literal') {
      if (node.constructor.name === 'IdentifierLiteral') names.push(node.value);
    } else if (type === 'Arr') {
      for (var i = 0; i < node.objects.length; i++) patternNames(node.objects[i], names);
    } else if (type === 'Obj') {
      for (var j = 0; j < node.properties.length; j++) patternNames(node.properties[j], names);
    } else if (type === 'Assign') {
      // In an object pattern "key: target" binds the target; "name = default" binds the name.
      patternNames(node.context === 'object' ? node.value : node.variable, names);
    } else if (type === 'Splat' || type === 'Param') {
      patternNames(node.name, names);
    }
    return names;
  }

  function declareAll(scope, names, asParameters) {
    for (var i = 0; i < names.length; i++) {
      if (asParameters) scope.parameter(names[i]);
      else scope.assign(names[i]);
    }
  }

  function collectScopes(node, scope, spans) {
    var type = nodeType(node);
    if (type === 'Code') {
      var inner = new Scope(scope, spanText(spans, node, scope.json.location));
      for (var i = 0; i < node.params.length; i++) declareAll(inner, patternNames(node.params[i].name, []), true);
      for (var p = 0; p < node.params.length; p++) collectScopesIn(node.params[p], inner, spans);
      collectScopes(node.body, inner, spans);
      return;
    }
    if (type === 'Class') {
      if (node.variable) declareAll(scope, patternNames(node.variable, []), false);
      if (node.parent) collectScopes(node.parent, scope, spans);
      var body = new Scope(scope, spanText(spans, node, scope.json.location));
      collectScopes(node.body, body, spans);
      return;
    }
    if (type === 'Assign' && !node.context) {
      declareAll(scope, patternNames(node.variable, []), false);
    } else if (type === 'For') {
      declareAll(scope, patternNames(node.name, []), false);
      declareAll(scope, patternNames(node.index, []), false);
    } else if (type === 'Try' && node.errorVariable) {
      declareAll(scope, patternNames(node.errorVariable, []), false);
    }
    collectScopesIn(node, scope, spans);
  }

  function collectScopesIn(node, scope, spans) {
    for (var i = 0; i < node.children.length; i++) {
      eachNode(node[node.children[i]], function (child) { collectScopes(child, scope, spans); });
    }
  }

  function eachNode(value, visit) {
    if (Array.isArray(value)) {
      for (var i = 0; i < value.length; i++) eachNode(value[i], visit);
    } else if (isNode(value)) {
      visit(value);
    }
  }

  function buildScope(tree, rootLocation, spans) {
    var rootScope = new Scope(null, rootLocation);
    rootScope.json.typeDict = {};
    collectScopes(tree, rootScope, spans);
    return rootScope.json;
  }

  // ---- Entry points --------------------------------------------------------------------------

  function failure(error) {
    var answer = { message: String((error && error.message) || error) };
    var location = error && error.location;
    if (location && typeof location.first_line === 'number') {
      answer.location = {
        first_line: location.first_line,
        first_column: location.first_column,
        last_line: typeof location.last_line === 'number' ? location.last_line : location.first_line,
        last_column: typeof location.last_column === 'number' ? location.last_column : location.first_column
      };
    }
    return { error: answer };
  }

  // cs2js(code, options, optionsEx): options go to the compiler unchanged (the editor asks for a
  // source map); optionsEx says whether to answer the syntax tree ("returnAST") and the scope
  // tree ("returnScope"). Global types ("returnGlobals") are not inferred yet.
  function cs2js(code, options, optionsEx) {
    try {
      var CoffeeScript = root.CoffeeScript;
      if (!CoffeeScript) return failure(new Error('The CoffeeScript compiler is not loaded'));
      var source = String(code === undefined || code === null ? '' : code);
      var compileOptions = {};
      for (var key in options || {}) {
        if (hasOwn.call(options, key)) compileOptions[key] = options[key];
      }
      compileOptions.sourceMap = true; // the line map is part of every answer
      var extra = optionsEx || {};

      var compiled = CoffeeScript.compile(source, compileOptions);
      var tree = CoffeeScript.nodes(source);
      var rootLocation = wholeTextLocation(source);
      var spans = new Spans();

      var answer = {
        js: compiled.js,
        info: buildInfo(tree, spans),
        sourceMap: JSON.parse(JSON.stringify(compiled.sourceMap)),
        v3SourceMap: compiled.v3SourceMap
      };
      if (extra.returnAST !== false) answer.ast = buildAst(tree, rootLocation, spans);
      if (extra.returnScope !== false) answer.scope = buildScope(tree, rootLocation, spans);
      return answer;
    } catch (error) {
      return failure(error);
    }
  }

  // The type descriptions of the global names; none are known yet.
  function getGlobals() {
    return {};
  }

  root.Inferencer = { cs2js: cs2js, getGlobals: getGlobals };
})(this);
