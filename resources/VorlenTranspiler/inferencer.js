// The compiler front of the editor: turns CoffeeScript into JavaScript, a syntax tree, a scope
// tree with the types of the program's names and expressions, and source maps, as plain JSON-able
// values; `getGlobals` describes the runtime library the programs are written against. Evaluated as a classic script after the bundled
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
  // Counted in one pass over the text, without making a string of every line.
  function wholeTextSpan(code) {
    var text = String(code);
    var last = 0;
    var lastLineStart = 0;
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c === 10 || c === 13 || c === 0x2028 || c === 0x2029) {
        if (c === 13 && text.charCodeAt(i + 1) === 10) i++; // "\r\n" is one line break
        last++;
        lastLineStart = i + 1;
      }
    }
    return { first_line: 0, first_column: 0, last_line: last, last_column: Math.max(0, text.length - lastLineStart - 1) };
  }

  // What the walks below ask of a node's class, worked out once per class: node classes never
  // change during a compile, and every walk asks for every node, several times over (one lookup
  // here instead of one table per question).
  //   name     the compiler's class name ("IdentifierLiteral", "Value")
  //   type     the kind the tree lists: every literal kind (identifier, number, string, property
  //            name...) reports as "Literal", with its source text as data, which is how readers of
  //            the tree recognise identifiers
  //   isNode   whether its values are syntax tree nodes: objects (not arrays) with a "children" list
  //   typed    whether the tree gives its nodes a type hash (see TYPED_NODES)
  //   handler  the typer's method for it ("typeValue" for "Value"), or null
  // `typeString` and `childStrings` remember, for the tree numbered `tree`, the string numbers of the
  // kind and of the child names, which the tree's writer would otherwise look up in its string table for
  // every node and child.
  function NodeClass(node, constructor) {
    this.name = (constructor && constructor.name) || '';
    this.isNode = !Array.isArray(node) && Array.isArray(node.children);
    this.type = isLiteral(node) ? 'Literal' : this.name || 'Expressions';
    this.typed = TYPED_NODES[this.type] === true;
    this.handler = typeHandlerOf(this.name);
    this.children = node.children;
    this.tree = 0;
    this.typeString = -1;
    this.childStrings = null;
  }

  var nodeClasses = new Map();

  // The class facts of a node (any object). Only the compiler's own classes are remembered; any
  // other object is looked at itself.
  function classOf(node) {
    var constructor = node.constructor;
    var known = nodeClasses.get(constructor);
    if (known !== undefined) return known;
    known = new NodeClass(node, constructor);
    if (typeof constructor === 'function' && constructor !== Object && constructor !== Array) nodeClasses.set(constructor, known);
    return known;
  }

  function isLiteral(node) {
    for (var proto = Object.getPrototypeOf(node); proto; proto = Object.getPrototypeOf(proto)) {
      if (proto.constructor && proto.constructor.name === 'Literal') return true;
    }
    return false;
  }

  function nodeType(node) {
    return classOf(node).type;
  }

  function nodeData(node, kind) {
    var type = kind.type;
    if (type === 'Literal') {
      if (isShortThis(node, kind)) return '@';
      // Embedded JavaScript keeps its backticks, so that it never reads as a name.
      if (kind.name === 'PassthroughLiteral') return '`' + node.value + '`';
      return writtenBoolean(node, kind) || node.value;
    }
    if (type === 'Op') return node.operator;
    if (node.isNew) return 'new'; // calls written with the "new" operator
    return undefined;
  }

  // The compiler turns "yes"/"on" into "true" and "no"/"off" into "false"; a boolean's data is the
  // word as written, which its one-line span's length tells apart.
  var BOOLEAN_SPELLINGS = { 'true': { 2: 'on', 3: 'yes', 4: 'true' }, 'false': { 2: 'no', 3: 'off', 5: 'false' } };

  function writtenBoolean(node, kind) {
    var data = node.locationData;
    if (kind.name !== 'BooleanLiteral' || !data || data.first_line !== data.last_line) return null;
    var spellings = BOOLEAN_SPELLINGS[node.value];
    return (spellings && spellings[data.last_column - data.first_column + 1]) || null;
  }

  // "this" written as "@": its data is the text as written.
  function isShortThis(node, kind) {
    var data = node.locationData;
    return kind.name === 'ThisLiteral' && !!data && data.first_line === data.last_line &&
      data.first_column === data.last_column;
  }

  // Whether a value is a syntax tree node: an object (not an array) with a "children" list.
  function isNode(value) {
    return value !== null && typeof value === 'object' && classOf(value).isNode;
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
    var span = this.known.get(node);
    if (span !== undefined) return span;
    span = hasLocation(node) ? copySpan(node.locationData) : null;
    for (var i = 0; i < node.children.length; i++) span = this.joinValue(span, node[node.children[i]]);
    this.known.set(node, span);
    return span;
  };

  // `span` joined with the spans of the nodes in a child value (a node, or nested arrays of them).
  Spans.prototype.joinValue = function (span, value) {
    if (Array.isArray(value)) {
      for (var i = 0; i < value.length; i++) span = this.joinValue(span, value[i]);
      return span;
    }
    return isNode(value) ? joinSpans(span, this.of(value)) : span;
  };

  function copySpan(data) {
    return { first_line: data.first_line, first_column: data.first_column, last_line: data.last_line, last_column: data.last_column };
  }

  function before(lineA, columnA, lineB, columnB) {
    return lineA < lineB || (lineA === lineB && columnA < columnB);
  }

  // Spans are never changed once made, so a span that holds the other is the answer itself.
  function joinSpans(a, b) {
    if (!a) return b;
    if (!b) return a;
    var startsInB = before(b.first_line, b.first_column, a.first_line, a.first_column);
    var endsInB = before(a.last_line, a.last_column, b.last_line, b.last_column);
    if (!startsInB && !endsInB) return a;
    if (startsInB && endsInB) return b;
    var joined = copySpan(a);
    if (startsInB) {
      joined.first_line = b.first_line;
      joined.first_column = b.first_column;
    } else {
      joined.last_line = b.last_line;
      joined.last_column = b.last_column;
    }
    return joined;
  }

  function spanText(spans, node, fallback) {
    var span = spans.of(node);
    return span ? locationText(span) : fallback;
  }

  // ---- Runtime library types -----------------------------------------------------------------

  // The type descriptions of the runtime library that prototypes are written against, and of the
  // JavaScript built-ins a prototype uses: global name -> type description. Names beginning with
  // "@" are instance types ("@Layer" is what `new Layer` makes); constructor options objects are
  // annotated "asLiteral", so their keys are offered inside object literals. The runtime library
  // implements exactly these names.
  //
  // The `name` of an instance type is the category the editor's completion shows, colours and
  // documents it by ("layer", "color", "scrollComponent", "Screen"...: case matters), so a member of
  // a layer is documented as "layer.opacity". Constructors keep the class name ("Layer"), so their
  // static members are documented as "Layer.select". The global keys ("@Layer") do not change.
  //
  // Made on first use rather than when this script runs: a page loads the script before its
  // document is ready and may never type a program, and the table is most of what running the
  // script costs.
  var runtimeTypesMade = null;
  var runtimeObjectsMade = null;
  function runtimeTypes() {
    if (!runtimeTypesMade) {
      runtimeTypesMade = makeRuntimeTypes();
      runtimeObjectsMade = collectRuntimeObjects(runtimeTypesMade);
    }
    return runtimeTypesMade;
  }

  function makeRuntimeTypes() {
    var N = '@Number', S = '@String', B = '@Boolean', ANY = '*', UNKNOWN = '?';
    function fn(params, returns, extra) {
      var description = { id: 'func', paramTypes: [], paramNames: [], returns: returns || UNKNOWN };
      for (var i = 0; i < params.length; i++) {
        description.paramNames.push(params[i][0]);
        description.paramTypes.push(params[i][1]);
      }
      for (var key in extra || {}) description[key] = extra[key];
      return description;
    }
    function ctor(name, optionsType, instanceType, statics) {
      return fn(optionsType ? [['options', optionsType]] : [], instanceType,
        { name: name, isConstructor: true, members: statics || {} });
    }
    function object(name, members, extra) {
      var description = { id: 'object', name: name, members: members };
      for (var key in extra || {}) description[key] = extra[key];
      return description;
    }
    function literal(name, members, xtends) {
      var extra = { annotations: { asLiteral: true } };
      if (xtends) extra.xtends = xtends;
      return object(name, members, extra);
    }
    function arrayOf(type) { return { id: 'array', type: type, xtends: '@Array' }; }
    var handler = fn([['event', UNKNOWN], ['layer', '@Layer']]);
    var eventMethod = fn([['handler', handler]], '@Layer');

    var layerProperties = {
      name: S, x: N, y: N, z: N, width: N, height: N, minX: N, midX: N, maxX: N, minY: N, midY: N, maxY: N,
      point: '@Point', size: '@Size', frame: '@Frame', opacity: N, rotation: N, rotationX: N, rotationY: N,
      rotationZ: N, scale: N, scaleX: N, scaleY: N, originX: N, originY: N, visible: B, clip: B,
      backgroundColor: '@Color', borderColor: '@Color', borderWidth: N, borderRadius: N, shadowX: N,
      shadowY: N, shadowBlur: N, shadowSpread: N, shadowColor: '@Color', image: S, html: S, style: '@Object',
      parent: '@Layer', blur: N, brightness: N, saturate: N, hueRotate: N, contrast: N, grayscale: N,
      force2d: B, ignoreEvents: B, draggable: B
    };
    var layerMembers = {};
    for (var property in layerProperties) layerMembers[property] = layerProperties[property];
    var layerMethods = {
      id: N, children: arrayOf('@Layer'), siblings: arrayOf('@Layer'), screenFrame: '@Frame',
      contentFrame: '@Frame', states: '@LayerStates', isAnimating: B,
      animate: fn([['options', '@AnimationOptions']], '@Animation'), animateStop: fn([]),
      on: fn([['eventName', S], ['handler', handler]], '@Layer'), off: fn([['eventName', S], ['handler', handler]], '@Layer'),
      onClick: eventMethod, onTap: eventMethod, onTouchStart: eventMethod, onTouchEnd: eventMethod,
      onMouseOver: eventMethod, onMouseOut: eventMethod, onDragStart: eventMethod, onDragMove: eventMethod,
      onDragEnd: eventMethod, onAnimationEnd: eventMethod,
      addChild: fn([['layer', '@Layer']]), removeChild: fn([['layer', '@Layer']]),
      bringToFront: fn([]), sendToBack: fn([]), placeBefore: fn([['layer', '@Layer']]),
      placeBehind: fn([['layer', '@Layer']]), center: fn([]), centerX: fn([['offset', N]]),
      centerY: fn([['offset', N]]), destroy: fn([]), copy: fn([], '@Layer'),
      convertPointToScreen: fn([['point', '@Point']], '@Point'),
      childrenWithName: fn([['name', S]], arrayOf('@Layer'))
    };
    for (var method in layerMethods) layerMembers[method] = layerMethods[method];

    var scrollOptions = {
      scrollHorizontal: B, scrollVertical: B, speedX: N, speedY: N, directionLock: B,
      mouseWheelEnabled: B, contentInset: '@Inset'
    };
    var scrollMembers = {
      content: '@Layer', scrollX: N, scrollY: N, scrollPoint: '@Point', scrollFrame: '@Frame',
      scrollHorizontal: B, scrollVertical: B, isDragging: B, isMoving: B, velocity: '@Point',
      scrollToPoint: fn([['point', '@Point'], ['animate', B]]), scrollToLayer: fn([['layer', '@Layer'], ['animate', B]]),
      updateContent: fn([])
    };
    var pageMembers = {
      currentPage: '@Layer', nextPage: fn([['direction', S]], '@Layer'), previousPage: '@Layer',
      addPage: fn([['page', '@Layer'], ['direction', S]]), snapToPage: fn([['page', '@Layer'], ['animate', B]]),
      snapToNextPage: fn([['direction', S], ['animate', B]]), horizontalPageIndex: fn([['page', '@Layer']], N),
      verticalPageIndex: fn([['page', '@Layer']], N)
    };

    return {
      // Value kinds, written as object literals.
      '@Point': literal('point', { x: N, y: N }),
      '@Size': literal('size', { width: N, height: N }),
      '@Frame': literal('frame', { x: N, y: N, width: N, height: N }),
      '@Rect': literal('rect', { x: N, y: N, width: N, height: N }),
      '@Inset': literal('Inset', { top: N, right: N, bottom: N, left: N }),

      Color: ctor('Color', S, '@Color', {
        mix: fn([['colorA', '@Color'], ['colorB', '@Color'], ['fraction', N]], '@Color'),
        random: fn([['alpha', N]], '@Color'), isColor: fn([['value', ANY]], B)
      }),
      '@Color': object('color', {
        r: N, g: N, b: N, a: N, hue: N, saturation: N, lightness: N,
        lighten: fn([['amount', N]], '@Color'), darken: fn([['amount', N]], '@Color'),
        saturate: fn([['amount', N]], '@Color'), desaturate: fn([['amount', N]], '@Color'),
        grayscale: fn([], '@Color'), alpha: fn([['alpha', N]], '@Color'),
        mix: fn([['color', '@Color'], ['fraction', N]], '@Color'),
        toHexString: fn([], S), toRgbString: fn([], S), toHslString: fn([], S)
      }),

      Layer: ctor('Layer', '@LayerOptions', '@Layer', { select: fn([['selector', S]], '@Layer') }),
      '@Layer': object('layer', layerMembers),
      '@LayerOptions': literal('LayerOptions', layerProperties),
      '@LayerStates': object('LayerStates', {
        add: fn([['states', '@Object']]), switch: fn([['name', S]]), switchInstant: fn([['name', S]]),
        next: fn([]), current: S, previous: S, animationOptions: '@AnimationOptions'
      }),

      BackgroundLayer: ctor('BackgroundLayer', '@LayerOptions', '@BackgroundLayer'),
      '@BackgroundLayer': object('backgroundLayer', {}, { xtends: '@Layer' }),

      VideoLayer: ctor('VideoLayer', '@VideoLayerOptions', '@VideoLayer'),
      '@VideoLayer': object('VideoLayer', { video: S, player: '@Object' }, { xtends: '@Layer' }),
      '@VideoLayerOptions': literal('VideoLayerOptions', { video: S }, '@LayerOptions'),

      ScrollComponent: ctor('ScrollComponent', '@ScrollComponentOptions', '@ScrollComponent', {
        wrap: fn([['layer', '@Layer']], '@ScrollComponent')
      }),
      '@ScrollComponent': object('scrollComponent', scrollMembers, { xtends: '@Layer' }),
      '@ScrollComponentOptions': literal('ScrollComponentOptions', scrollOptions, '@LayerOptions'),

      PageComponent: ctor('PageComponent', '@PageComponentOptions', '@PageComponent', {
        wrap: fn([['layer', '@Layer']], '@PageComponent')
      }),
      '@PageComponent': object('pageComponent', pageMembers, { xtends: '@ScrollComponent' }),
      '@PageComponentOptions': literal('PageComponentOptions', { originX: N, originY: N, velocityThreshold: N },
        '@ScrollComponentOptions'),

      SliderComponent: ctor('SliderComponent', '@SliderComponentOptions', '@SliderComponent'),
      '@SliderComponent': object('sliderComponent', {
        value: N, min: N, max: N, knob: '@Layer', fill: '@Layer', knobSize: N,
        animateToValue: fn([['value', N], ['options', '@AnimationOptions']], B)
      }, { xtends: '@Layer' }),
      '@SliderComponentOptions': literal('SliderComponentOptions', { value: N, min: N, max: N, knobSize: N },
        '@LayerOptions'),

      Animation: ctor('Animation', '@AnimationOptions', '@Animation'),
      '@Animation': object('animation', {
        start: fn([], B), stop: fn([]), reverse: fn([], '@Animation'), copy: fn([], '@Animation'),
        isAnimating: B, on: fn([['eventName', S], ['handler', handler]], '@Animation')
      }),
      '@AnimationOptions': literal('AnimationOptions', {
        layer: '@Layer', properties: '@LayerOptions', curve: S, time: N, delay: N, repeat: N
      }),

      Screen: object('Screen', {
        width: N, height: N, size: '@Size', frame: '@Frame', backgroundColor: '@Color', perspective: N,
        on: fn([['eventName', S], ['handler', handler]])
      }),
      Canvas: object('Canvas', {
        width: N, height: N, size: '@Size', frame: '@Frame', backgroundColor: '@Color', image: S,
        on: fn([['eventName', S], ['handler', handler]])
      }),
      Device: object('Device', {
        screen: '@Layer', content: '@Layer', deviceType: S, orientation: N, orientationName: S,
        deviceScale: N, contentScale: N, isPhone: fn([], B), isTablet: fn([], B), isDesktop: fn([], B),
        setDeviceScale: fn([['scale', N], ['animate', B]]), rotateLeft: fn([]), rotateRight: fn([])
      }),
      Events: object('Events', {
        Click: S, Tap: S, TouchStart: S, TouchMove: S, TouchEnd: S, MouseOver: S, MouseOut: S,
        MouseMove: S, DragStart: S, DragMove: S, DragEnd: S, Scroll: S, ScrollStart: S, ScrollEnd: S,
        AnimationStart: S, AnimationStop: S, AnimationEnd: S, StateSwitchStart: S, StateSwitchEnd: S,
        wrap: fn([['element', ANY]], '@Object')
      }),
      Utils: object('Utils', {
        delay: fn([['seconds', N], ['callback', fn([])]]), interval: fn([['seconds', N], ['callback', fn([])]]),
        debounce: fn([['seconds', N], ['callback', fn([])]], fn([])),
        throttle: fn([['seconds', N], ['callback', fn([])]], fn([])),
        randomColor: fn([['alpha', N]], '@Color'), randomChoice: fn([['values', '@Array']]),
        randomNumber: fn([['from', N], ['to', N]], N), modulate: fn([['value', N], ['from', '@Array'], ['to', '@Array'], ['limit', B]], N),
        round: fn([['value', N], ['decimals', N]], N), cycle: fn([['values', '@Array']], fn([])),
        labelLayer: fn([['layer', '@Layer'], ['text', S]]), frameInset: fn([['frame', '@Frame'], ['inset', N]], '@Frame')
      }),
      // `Importer.load("imported/Name")` gives the layers of an imported design by name.
      Importer: object('Importer', {
        load: fn([['path', S]], '@ImportedLayers', { annotations: { importsLayers: true } })
      }),
      '@ImportedLayers': object('ImportedLayers', {}, { asDictOfType: '@Layer' }),

      // JavaScript built-ins.
      Object: ctor('Object', null, '@Object', {
        keys: fn([['object', ANY]], arrayOf(S)), assign: fn([['target', ANY], ['source', ANY]], ANY),
        freeze: fn([['object', ANY]], ANY)
      }),
      '@Object': object('Object', { hasOwnProperty: fn([['name', S]], B), toString: fn([], S) }),
      Array: ctor('Array', null, '@Array', { isArray: fn([['value', ANY]], B) }),
      '@Array': object('array', {
        length: N, push: fn([['item', ANY]], N), pop: fn([]), shift: fn([]), unshift: fn([['item', ANY]], N),
        concat: fn([['other', '@Array']], '@Array'), join: fn([['separator', S]], S),
        slice: fn([['start', N], ['end', N]], '@Array'), splice: fn([['start', N], ['count', N]], '@Array'),
        indexOf: fn([['item', ANY]], N), reverse: fn([], '@Array'), sort: fn([['compare', fn([])]], '@Array'),
        map: fn([['callback', fn([])]], '@Array'), filter: fn([['callback', fn([])]], '@Array'),
        forEach: fn([['callback', fn([])]]), reduce: fn([['callback', fn([])], ['initial', ANY]]),
        some: fn([['callback', fn([])]], B), every: fn([['callback', fn([])]], B)
      }),
      String: ctor('String', null, '@String', { fromCharCode: fn([['code', N]], S) }),
      '@String': object('string', {
        length: N, charAt: fn([['index', N]], S), charCodeAt: fn([['index', N]], N),
        indexOf: fn([['text', S]], N), lastIndexOf: fn([['text', S]], N), split: fn([['separator', S]], arrayOf(S)),
        slice: fn([['start', N], ['end', N]], S), substr: fn([['start', N], ['length', N]], S),
        substring: fn([['start', N], ['end', N]], S), toUpperCase: fn([], S), toLowerCase: fn([], S),
        trim: fn([], S), replace: fn([['pattern', ANY], ['replacement', S]], S), match: fn([['pattern', ANY]], arrayOf(S))
      }),
      Number: ctor('Number', null, '@Number', { isNaN: fn([['value', ANY]], B), parseFloat: fn([['text', S]], N) }),
      '@Number': object('number', {
        toFixed: fn([['digits', N]], S), toPrecision: fn([['digits', N]], S), toString: fn([['radix', N]], S)
      }),
      Boolean: ctor('Boolean', null, '@Boolean'),
      '@Boolean': object('boolean', { toString: fn([], S) }),
      Math: object('Math', {
        PI: N, E: N, abs: fn([['x', N]], N), floor: fn([['x', N]], N), ceil: fn([['x', N]], N),
        round: fn([['x', N]], N), max: fn([['a', N], ['b', N]], N), min: fn([['a', N], ['b', N]], N),
        random: fn([], N), sqrt: fn([['x', N]], N), pow: fn([['x', N], ['y', N]], N), sin: fn([['x', N]], N),
        cos: fn([['x', N]], N), tan: fn([['x', N]], N), atan2: fn([['y', N], ['x', N]], N)
      }),
      JSON: object('JSON', { parse: fn([['text', S]], ANY), stringify: fn([['value', ANY]], S) }),
      Date: fn([['value', ANY]], '@Date', { name: 'Date', isConstructor: true, members: {
        now: fn([], N), parse: fn([['text', S]], N), UTC: fn([['year', N], ['month', N], ['day', N]], N)
      } }),
      '@Date': object('Date', {
        getTime: fn([], N), getFullYear: fn([], N), getMonth: fn([], N), getDate: fn([], N), getDay: fn([], N),
        getHours: fn([], N), getMinutes: fn([], N), getSeconds: fn([], N), getMilliseconds: fn([], N),
        getTimezoneOffset: fn([], N), setTime: fn([['time', N]], N), setFullYear: fn([['year', N]], N),
        setMonth: fn([['month', N]], N), setDate: fn([['day', N]], N), setHours: fn([['hours', N]], N),
        setMinutes: fn([['minutes', N]], N), setSeconds: fn([['seconds', N]], N),
        toISOString: fn([], S), toLocaleDateString: fn([], S), toLocaleTimeString: fn([], S),
        toLocaleString: fn([], S), toString: fn([], S), valueOf: fn([], N)
      }),
      RegExp: fn([['pattern', S], ['flags', S]], '@RegExp', { name: 'RegExp', isConstructor: true, members: {} }),
      '@RegExp': object('RegExp', {
        source: S, flags: S, global: B, ignoreCase: B, multiline: B, lastIndex: N,
        test: fn([['text', S]], B), exec: fn([['text', S]], arrayOf(S))
      }),
      Error: fn([['message', S]], '@Error', { name: 'Error', isConstructor: true, members: {} }),
      '@Error': object('Error', { message: S, name: S, stack: S }),
      Promise: fn([['executor', fn([['resolve', fn([['value', ANY]])], ['reject', fn([['reason', ANY]])]])]], '@Promise', {
        name: 'Promise', isConstructor: true, members: {
          resolve: fn([['value', ANY]], '@Promise'), reject: fn([['reason', ANY]], '@Promise'),
          all: fn([['promises', '@Array']], '@Promise'), race: fn([['promises', '@Array']], '@Promise')
        }
      }),
      '@Promise': object('Promise', {
        then: fn([['onFulfilled', fn([['value', ANY]])], ['onRejected', fn([['reason', ANY]])]], '@Promise'),
        catch: fn([['onRejected', fn([['reason', ANY]])]], '@Promise'), finally: fn([['onFinally', fn([])]], '@Promise')
      }),
      console: object('console', {
        log: fn([['value', ANY]]), info: fn([['value', ANY]]), warn: fn([['value', ANY]]), error: fn([['value', ANY]]),
        debug: fn([['value', ANY]]), table: fn([['data', ANY]]), time: fn([['label', S]]), timeEnd: fn([['label', S]])
      }),
      parseInt: fn([['text', S], ['radix', N]], N),
      parseFloat: fn([['text', S]], N),
      isNaN: fn([['value', ANY]], B),
      setTimeout: fn([['callback', fn([])], ['delay', N]], N),
      setInterval: fn([['callback', fn([])], ['delay', N]], N),
      clearTimeout: fn([['id', N]]),
      clearInterval: fn([['id', N]]),
      print: fn([['value', ANY]])
    };
  }

  // Every object of the runtime's type descriptions. They are shared by every compile, so typing a
  // program must never change one (`layer.animate.stale = 5` gives the program's value no member
  // of the runtime's function type). Collected as the table is made, before any program is typed.
  function runtimeObjects() {
    runtimeTypes();
    return runtimeObjectsMade;
  }

  function collectRuntimeObjects(types) {
    var seen = new WeakSet();
    var pending = [types];
    while (pending.length) {
      var value = pending.pop();
      if (!value || typeof value !== 'object' || seen.has(value)) continue;
      seen.add(value);
      for (var key in value) {
        if (hasOwn.call(value, key)) pending.push(value[key]);
      }
    }
    return seen;
  }

  // ---- Types ---------------------------------------------------------------------------------

  // Works out the type of every expression, walking the program in evaluation order. A type is
  // either a name the scope resolves ("@Number", "@Layer", a global such as "Layer", "?" for
  // unknown, "*" for any) or a description object made here for the program's own objects,
  // functions, arrays and classes; those are written to the root scope's "typeDict" under "#"
  // keys. Names carry the type they hold at each place they are read (flow order), falling back
  // to the type they end up with, so a function reading a name assigned further down still knows
  // it.
  var UNKNOWN = '?';

  function isKnown(type) { return type !== undefined && type !== null && type !== UNKNOWN; }

  // The compiler's class name of a node, known once per class (reading a function's name is slow).
  function className(node) {
    return node ? classOf(node).name : '';
  }

  // The kinds of node whose type the tree lists (as "typeHash").
  var TYPED_NODES = { Call: true, Block: true, Arr: true, Obj: true, Literal: true, Value: true };

  // `vars`: name -> type, in a Map, which answers the misses of a name read walking out through
  // every enclosing scope faster than an object keyed by the name. `settled`: the `vars` the same
  // scope ended the previous pass with, if any.
  function Env(parent, node, thisType, settled) {
    this.parent = parent;
    this.node = node;
    this.vars = new Map();
    this.thisType = thisType;
    this.settled = settled;
  }

  Env.prototype.owner = function (name) {
    for (var env = this; env; env = env.parent) {
      if (env.vars.has(name)) return env;
    }
    return null;
  };

  function Typer(globals) {
    this.globals = globals;
    this.types = new Map();     // node -> type of its expression
    this.paths = new Map();     // Value node -> type of its base and after each property
    this.expected = new Map();  // Value node -> the type it is expected to have
    this.envs = new Map();      // scope-opening node -> its Env
    this.settled = new Map();   // scope-opening node -> names and types of the previous pass
    this.returns = [];          // types of "return" statements, one list per function being typed
    this.instances = new Map(); // "new" call node -> the type of the layer it makes
    this.siteNames = new Map(); // "new" call node -> the name its layer is assigned to ("box" of `box = new Layer`)
    // Whether `types` and `expected` are kept: only the tree's writer reads them, so the first
    // pass, whose types the second replaces, leaves them empty.
    this.keepsTypes = true;
    this.lastPath = null;       // the path of the Value node typed last
  }

  // Two passes: the first settles what each name ends up holding, the second types every place.
  Typer.prototype.run = function (tree) {
    for (var pass = 0; pass < 2; pass++) {
      this.keepsTypes = pass === 1;
      this.types = new Map();
      this.paths = new Map();
      this.expected = new Map();
      this.envs = new Map();
      this.returns = [];
      var root = this.openEnv(null, tree, UNKNOWN);
      this.type(tree, root);
      var settled = new Map();
      this.envs.forEach(function (env, node) { settled.set(node, env.vars); });
      this.settled = settled;
    }
  };

  // The previous pass's names are looked up once per scope here, not at every name read.
  Typer.prototype.openEnv = function (parent, node, thisType) {
    var env = new Env(parent, node, thisType, this.settled.get(node));
    this.envs.set(node, env);
    return env;
  };

  Typer.prototype.lookup = function (env, name) {
    var owner = env.owner(name);
    if (owner && isKnown(owner.vars.get(name))) return owner.vars.get(name);
    for (var scope = env; scope; scope = scope.parent) {
      var settled = scope.settled;
      if (settled && settled.has(name)) return settled.get(name);
    }
    if (owner) return owner.vars.get(name);
    return hasOwn.call(this.globals, name) ? name : UNKNOWN;
  };

  // Assignment declares a name in the innermost scope unless an enclosing scope declares it.
  Typer.prototype.assign = function (env, name, type) {
    var owner = env.owner(name) || env;
    if (isKnown(type) || !owner.vars.has(name)) owner.vars.set(name, type);
  };

  // The description a type stands for: the global of that name, or the object itself.
  Typer.prototype.resolve = function (type) {
    if (typeof type === 'string') {
      var global = hasOwn.call(this.globals, type) ? this.globals[type] : null;
      return global && typeof global === 'object' ? global : null;
    }
    return type && typeof type === 'object' ? type : null;
  };

  function baseOf(description) {
    if (description.xtends) return description.xtends;
    if (description.id === 'array') return '@Array';
    return null;
  }

  Typer.prototype.member = function (type, name) {
    var seen = [];
    for (var d = this.resolve(type); d && seen.indexOf(d) < 0; d = this.resolve(baseOf(d))) {
      seen.push(d);
      if (d.asDictOfType) return d.asDictOfType;
      var members = d.members;
      if (members && hasOwn.call(members, name)) return members[name];
      if (members && hasOwn.call(members, '__reserved__' + name)) return members['__reserved__' + name];
    }
    return UNKNOWN;
  };

  Typer.prototype.returnsOf = function (type) {
    var d = this.resolve(type);
    return d && d.id === 'func' && d.returns !== undefined ? d.returns : UNKNOWN;
  };

  Typer.prototype.elementOf = function (type) {
    var d = this.resolve(type);
    if (!d) return UNKNOWN;
    if (d.id === 'array') return d.type !== undefined ? d.type : UNKNOWN;
    return d.asDictOfType || UNKNOWN;
  };

  // Only the kinds of node the tree's writer gives a type hash are kept (see TYPED_NODES), and
  // only known types: an unknown one gives no hash, as no type does, so it is written only over a
  // known type recorded before. Each entry costs a hash table insertion, which is most of what
  // recording costs.
  Typer.prototype.record = function (node, type) {
    if (!this.keepsTypes || !node || !classOf(node).typed) return type;
    if (isKnown(type) || this.types.has(node)) this.types.set(node, type);
    return type;
  };

  Typer.prototype.typeAll = function (node, env) {
    for (var i = 0; i < node.children.length; i++) this.typeEach(node[node.children[i]], env);
  };

  // Types the nodes of a child value: a node, or nested arrays of them (`type` passes over
  // anything else).
  Typer.prototype.typeEach = function (value, env) {
    if (Array.isArray(value)) {
      for (var i = 0; i < value.length; i++) this.typeEach(value[i], env);
    } else {
      this.type(value, env);
    }
  };

  // The name a property key or plain identifier value stands for, or null.
  function keyName(node) {
    if (className(node) === 'Value' && (!node.properties || node.properties.length === 0)) node = node.base;
    var kind = className(node);
    if (kind === 'PropertyName' || kind === 'IdentifierLiteral') return node.value;
    if (kind === 'StringLiteral' || kind === 'NumberLiteral') return String(node.value).replace(/^["']|["']$/g, '');
    return null;
  }

  // The object literal a value node holds directly or in parentheses, or null.
  function heldObject(node) {
    if (className(node) !== 'Value' || (node.properties && node.properties.length)) return null;
    var base = node.base;
    if (className(base) === 'Obj') return base;
    if (className(base) === 'Parens' && base.body && base.body.expressions && base.body.expressions.length === 1) {
      return heldObject(base.body.expressions[0]);
    }
    return null;
  }

  Typer.prototype.type = function (node, env, expected) {
    if (node === null || typeof node !== 'object') return UNKNOWN;
    var kind = classOf(node);
    if (!kind.isNode) return UNKNOWN;
    var type;
    if (kind.handler) type = kind.handler.call(this, node, env, expected);
    else if (kind.type === 'Literal') type = this.literalType(node, env, kind.name);
    else {
      this.typeAll(node, env);
      return UNKNOWN;
    }
    // As `record`, with the class known.
    if (this.keepsTypes && kind.typed && (isKnown(type) || this.types.has(node))) this.types.set(node, type);
    return type;
  };

  // The method typing a node class ("typeValue" for "Value"), or null; looked up once per class
  // rather than by a name built for every node.
  var typeHandlers = new Map();

  function typeHandlerOf(kind) {
    var handler = typeHandlers.get(kind);
    if (handler === undefined) {
      var method = Typer.prototype['type' + kind];
      handler = typeof method === 'function' ? method : null;
      typeHandlers.set(kind, handler);
    }
    return handler;
  }

  Typer.prototype.literalType = function (node, env, name) {
    switch (name) {
      case 'NumberLiteral': case 'InfinityLiteral': case 'NaNLiteral': return '@Number';
      case 'StringLiteral': return '@String';
      case 'BooleanLiteral': return '@Boolean';
      case 'RegexLiteral': return hasOwn.call(this.globals, '@RegExp') ? '@RegExp' : UNKNOWN;
      case 'ThisLiteral': return env.thisType;
      case 'IdentifierLiteral': return this.lookup(env, node.value);
      default: return UNKNOWN;
    }
  };

  Typer.prototype.typeBlock = function (node, env) {
    var last = UNKNOWN;
    for (var i = 0; i < node.expressions.length; i++) last = this.type(node.expressions[i], env);
    return last;
  };

  Typer.prototype.typeValue = function (node, env, expected) {
    if (this.keepsTypes && isKnown(expected) && heldObject(node)) this.expected.set(node, expected);
    var type = this.type(node.base, env, node.properties.length === 0 ? expected : undefined);
    var path = [type];
    for (var i = 0; i < node.properties.length; i++) {
      var property = node.properties[i];
      var kind = className(property);
      if (kind === 'Access') {
        type = this.member(type, property.name.value);
        this.record(property.name, type);
      } else if (kind === 'Index') {
        this.type(property.index, env);
        type = this.elementOf(type);
      } else if (kind !== 'Slice') {
        this.typeAll(property, env);
        type = UNKNOWN;
      } else {
        this.typeAll(property, env);
      }
      path.push(type);
    }
    // The first pass reads only the path of an assignment's target, right after typing it.
    if (this.keepsTypes) this.paths.set(node, path);
    this.lastPath = path;
    return type;
  };

  Typer.prototype.typeParens = function (node, env, expected) {
    return this.type(node.body, env, expected);
  };

  Typer.prototype.typeStringWithInterpolations = function (node, env) {
    this.typeAll(node, env);
    return '@String';
  };

  Typer.prototype.typeCall = function (node, env) {
    if (className(node) === 'SuperCall' || !node.variable) {
      this.typeAll(node, env);
      return UNKNOWN;
    }
    var callee = this.type(node.variable, env);
    var description = this.resolve(callee);
    var params = description && description.id === 'func' && Array.isArray(description.paramTypes) ? description.paramTypes : [];
    for (var i = 0; i < node.args.length; i++) this.type(node.args[i], env, params[i]);
    if (node.isNew) return this.layerInstance(node, this.returnsOf(callee));
    var annotations = description && description.annotations;
    if (annotations && annotations.importsLayers) return this.importedLayers(node.args[0]);
    return this.returnsOf(callee);
  };
  Typer.prototype.typeSuperCall = Typer.prototype.typeCall;

  // Every layer a program makes has a type of its own, so that the editor can tell the code of
  // `a = new Layer` from that of `b = new Layer`: an object inheriting everything from the class's
  // instance type, whose type table key is made from where the constructor call stands in the text
  // ("#line:column", 0-based, of the call's first character). The key is the same at every compile
  // of the same text, never collides with the numbered keys ("#1"), and a runtime that is told
  // where each layer was constructed can name the same layer with it.
  Typer.prototype.layerInstance = function (node, instanceType) {
    if (!isKnown(instanceType) || !hasLocation(node) || !this.inheritsFrom(instanceType, '@Layer')) return instanceType;
    var known = this.instances.get(node);
    if (known && known.xtends === instanceType) return known;
    var description = this.resolve(instanceType);
    var key = '#' + node.locationData.first_line + ':' + node.locationData.first_column;
    // "madeAt" tells the editor that this type is one construction site of its class, which it
    // counts as the class wherever a type is expected.
    var instance = {
      id: 'object', name: (description && description.name) || 'layer', xtends: instanceType, members: {},
      instanceKey: key, annotations: { madeAt: key }
    };
    this.instances.set(node, instance);
    return instance;
  };

  // Whether `type` is the global named `ancestor` or inherits from it.
  Typer.prototype.inheritsFrom = function (type, ancestor) {
    var seen = [];
    for (var t = type; isKnown(t) && seen.indexOf(t) < 0; ) {
      if (t === ancestor) return true;
      seen.push(t);
      var d = this.resolve(t);
      if (!d) return false;
      t = baseOf(d);
    }
    return false;
  };

  // The layers of an imported design: an object of layers named after the design's folder, the
  // quoted path as written, which is how the editor files the layer names it reads from there.
  Typer.prototype.importedLayers = function (argument) {
    var base = argument && className(argument) === 'Value' && argument.properties.length === 0 ? argument.base : null;
    if (!base || className(base) !== 'StringLiteral') return '@ImportedLayers';
    var path = '"' + String(base.value).slice(1, -1) + '"';
    return { id: 'object', name: 'ImportedLayers', asDictOfType: '@Layer', annotations: { importedLayersPath: path } };
  };

  Typer.prototype.typeOp = function (node, env) {
    var first = this.type(node.first, env);
    var second = node.second ? this.type(node.second, env) : undefined;
    var operator = node.operator;
    if (operator === 'new') return this.layerInstance(node, this.returnsOf(first));
    if (!node.second) {
      if (operator === '!' || operator === 'delete') return '@Boolean';
      if (operator === 'typeof') return '@String';
      if (operator === '-' || operator === '+' || operator === '~' || operator === '++' || operator === '--') return '@Number';
      return UNKNOWN;
    }
    switch (operator) {
      case '+':
        if (first === '@String' || second === '@String') return '@String';
        return first === '@Number' && second === '@Number' ? '@Number' : UNKNOWN;
      case '-': case '*': case '/': case '%': case '**': case '<<': case '>>': case '>>>':
      case '&': case '|': case '^':
        return '@Number';
      case '<': case '>': case '<=': case '>=': case '===': case '!==': case '==': case '!=':
      case 'instanceof': case 'in':
        return '@Boolean';
      case '&&': case '||': case '?':
        return isKnown(second) ? second : first;
      default:
        return UNKNOWN;
    }
  };

  Typer.prototype.typeExistence = function (node, env) {
    this.typeAll(node, env);
    return '@Boolean';
  };
  Typer.prototype.typeIn = Typer.prototype.typeExistence;

  Typer.prototype.typeArr = function (node, env) {
    var element = UNKNOWN;
    for (var i = 0; i < node.objects.length; i++) {
      var type = this.type(node.objects[i], env);
      if (!isKnown(element)) element = type;
    }
    return { id: 'array', type: element };
  };

  Typer.prototype.typeRange = function (node, env) {
    this.typeAll(node, env);
    return { id: 'array', type: '@Number' };
  };

  // An object literal: its own keys and value types. The keys of an expected type give their
  // values an expected type in turn, and the key nodes that type.
  Typer.prototype.typeObj = function (node, env, expected) {
    var object = { id: 'object', members: {} };
    for (var i = 0; i < node.properties.length; i++) {
      var property = node.properties[i];
      if (className(property) === 'Assign' && property.context === 'object') {
        var key = keyName(property.variable);
        var keyType = key !== null && isKnown(expected) ? this.member(expected, key) : UNKNOWN;
        if (isKnown(keyType)) {
          this.record(property.variable, keyType);
          if (this.keepsTypes) this.paths.set(property.variable, [keyType]);
        }
        var valueType = this.type(property.value, env, keyType);
        if (key !== null) object.members[key] = valueType;
        this.record(property, valueType);
      } else {
        var type = this.type(property, env);
        var name = keyName(property);
        if (name !== null) object.members[name] = type;
      }
    }
    return object;
  };

  Typer.prototype.typeAssign = function (node, env, expected) {
    var target = node.variable;
    if (node.context === 'object') {
      // A key of an object literal outside `typeObj` (a class body is handled by `typeClass`).
      return this.type(node.value, env);
    }
    var name = className(target) === 'Value' && target.properties.length === 0 && className(target.base) === 'IdentifierLiteral'
      ? target.base.value : null;
    var targetType = name !== null ? this.lookup(env, name) : UNKNOWN;
    var targetPath = null;
    if (name === null && className(target) === 'Value') {
      targetType = this.type(target, env);
      targetPath = this.lastPath;
    }
    var valueType = this.type(node.value, env, targetType);
    this.noteSiteName(target, node.value, valueType);
    if (node.context && node.context !== '=') {
      // Compound assignments ("+=", "?=", ...) keep the name's type when it has one.
      if (isKnown(targetType)) valueType = targetType;
    }
    if (name !== null) {
      if (!node.context) this.assign(env, name, valueType);
      else if (env.owner(name) && isKnown(valueType)) env.owner(name).vars.set(name, valueType);
      this.record(target.base, valueType);
      if (this.keepsTypes) this.paths.set(target, [valueType]);
      this.record(target, valueType);
    } else if (className(target) === 'Value') {
      this.assignMember(target, env, valueType, targetPath);
      if (!isKnown(targetType)) this.record(target, valueType);
    } else {
      var names = patternNames(target, []);
      for (var i = 0; i < names.length; i++) if (!node.context) this.assign(env, names[i], UNKNOWN);
      this.typeAll(target, env);
    }
    return valueType;
  };

  // `box = new Layer`, `@box = new Layer`, `page.box = new Layer`: the layer made by that call is
  // known by the last name of the assignment's target.
  Typer.prototype.noteSiteName = function (target, value, valueType) {
    var call = value;
    if (call && className(call) === 'Value' && call.properties.length === 0) call = call.base;
    if (!call || !isKnown(valueType) || this.instances.get(call) !== valueType) return;
    if (className(target) !== 'Value') return;
    var last = target.properties[target.properties.length - 1];
    var name = !last && className(target.base) === 'IdentifierLiteral' ? target.base.value
      : last && className(last) === 'Access' && last.name ? last.name.value : null;
    if (typeof name === 'string' && name !== '') this.siteNames.set(call, name);
  };

  // `owner.name = value` on an object of the program's own gives that object the member; `path`
  // is the target's (see typeValue).
  Typer.prototype.assignMember = function (target, env, valueType, path) {
    var last = target.properties[target.properties.length - 1];
    if (!last || className(last) !== 'Access') return;
    var owner = path && path.length >= 2 ? path[path.length - 2] : UNKNOWN;
    if (!owner || typeof owner !== 'object' || owner.id === 'array' || runtimeObjects().has(owner)) return;
    var name = last.name.value;
    // A member the owner inherits keeps its type: `b.parent = x` does not make one layer's
    // parent a different kind of thing than every other layer's.
    if (owner.xtends !== undefined && isKnown(this.member(owner.xtends, name))) return;
    owner.members = owner.members || {};
    if (!isKnown(owner.members[name])) owner.members[name] = valueType;
  };

  // A function: its parameters (typed by their defaults, or by what the caller expects), its
  // body in a scope of its own, and its result (the last expression or the returned values).
  Typer.prototype.typeCode = function (node, env, expected, thisType) {
    var inner = this.openEnv(env, node, node.bound ? env.thisType : (thisType !== undefined ? thisType : UNKNOWN));
    var expectedParams = this.resolve(expected);
    var function_ = { id: 'func', paramTypes: [], paramNames: [], returns: UNKNOWN };
    for (var i = 0; i < node.params.length; i++) {
      var param = node.params[i];
      var type = param.value ? this.type(param.value, inner) : UNKNOWN;
      if (!isKnown(type) && expectedParams && expectedParams.id === 'func' && Array.isArray(expectedParams.paramTypes)) {
        type = expectedParams.paramTypes[i] || UNKNOWN;
      }
      var names = patternNames(param.name, []);
      for (var n = 0; n < names.length; n++) inner.vars.set(names[n], names.length === 1 ? type : UNKNOWN);
      if (className(param.name) === 'IdentifierLiteral') this.record(param.name, type);
      function_.paramTypes.push(type);
      function_.paramNames.push(names.length === 1 ? names[0] : 'arg' + i);
    }
    this.returns.push([]);
    var last = this.type(node.body, inner);
    var returned = this.returns.pop();
    for (var r = 0; r < returned.length && !isKnown(function_.returns); r++) function_.returns = returned[r];
    if (!isKnown(function_.returns)) function_.returns = last;
    return function_;
  };

  Typer.prototype.typeReturn = function (node, env) {
    var type = node.expression ? this.type(node.expression, env) : UNKNOWN;
    if (this.returns.length) this.returns[this.returns.length - 1].push(type);
    return UNKNOWN;
  };

  Typer.prototype.typeIf = function (node, env) {
    this.type(node.condition, env);
    var body = this.type(node.body, env);
    var otherwise = node.elseBody ? this.type(node.elseBody, env) : UNKNOWN;
    return isKnown(body) ? body : otherwise;
  };

  Typer.prototype.typeFor = function (node, env) {
    var source = this.type(node.source, env);
    var element = node.object ? this.member(source, '') : this.elementOf(source);
    if (node.name) {
      var names = patternNames(node.name, []);
      for (var i = 0; i < names.length; i++) this.assign(env, names[i], names.length === 1 ? element : UNKNOWN);
      if (className(node.name) === 'IdentifierLiteral') this.record(node.name, element);
    }
    if (node.index) {
      var indexNames = patternNames(node.index, []);
      for (var j = 0; j < indexNames.length; j++) this.assign(env, indexNames[j], node.object ? '@String' : '@Number');
    }
    if (node.guard) this.type(node.guard, env);
    if (node.step) this.type(node.step, env);
    var body = this.type(node.body, env);
    return { id: 'array', type: body };
  };

  Typer.prototype.typeTry = function (node, env) {
    if (node.errorVariable) {
      var names = patternNames(node.errorVariable, []);
      for (var i = 0; i < names.length; i++) this.assign(env, names[i], UNKNOWN);
    }
    var attempt = this.type(node.attempt, env);
    if (node.recovery) this.type(node.recovery, env);
    if (node.ensure) this.type(node.ensure, env);
    return attempt;
  };

  // A class: a constructor function whose result is the instance type. Methods and properties of
  // the body become members of the instance ("@name:" ones of the class itself), "@x = ..." in a
  // method a member of the instance; a parent class gives both their inheritance.
  Typer.prototype.typeClass = function (node, env) {
    var name = null;
    if (node.variable) {
      var variable = node.variable;
      var last = variable.properties && variable.properties[variable.properties.length - 1];
      name = last && className(last) === 'Access' ? last.name.value : keyName(variable);
    }
    var parent = node.parent ? this.type(node.parent, env) : null;
    var instance = { id: 'object', name: name || 'object', members: {} };
    var klass = { id: 'func', name: name || 'function', isConstructor: true, paramTypes: [], paramNames: [], returns: instance, members: {} };
    if (parent && isKnown(parent)) {
      var parentInstance = this.returnsOf(parent);
      if (isKnown(parentInstance)) instance.xtends = parentInstance;
      klass.xtends = parent;
      var parentDescription = this.resolve(parent);
      if (parentDescription && Array.isArray(parentDescription.paramTypes)) {
        klass.paramTypes = parentDescription.paramTypes.slice();
        klass.paramNames = (parentDescription.paramNames || []).slice();
      }
    }
    if (node.variable) {
      if (name !== null && className(node.variable) === 'Value' && node.variable.properties.length === 0) {
        this.assign(env, name, klass);
        this.record(node.variable.base, klass);
        if (this.keepsTypes) this.paths.set(node.variable, [klass]);
      } else {
        this.type(node.variable, env);
      }
      this.record(node.variable, klass);
    }
    var body = this.openEnv(env, node, klass);
    var expressions = node.body && node.body.expressions ? node.body.expressions : [];
    for (var i = 0; i < expressions.length; i++) {
      var object = heldObject(expressions[i]);
      if (object) this.typeClassMembers(object, body, klass, instance);
      else this.type(expressions[i], body);
    }
    return klass;
  };

  Typer.prototype.typeClassMembers = function (object, env, klass, instance) {
    for (var i = 0; i < object.properties.length; i++) {
      var property = object.properties[i];
      if (className(property) !== 'Assign' || property.context !== 'object') {
        this.type(property, env);
        continue;
      }
      var variable = property.variable;
      var isStatic = className(variable) === 'Value' && className(variable.base) === 'ThisLiteral';
      var key = isStatic ? (variable.properties[0] && variable.properties[0].name && variable.properties[0].name.value) : keyName(variable);
      var owner = isStatic ? klass : instance;
      var value = className(property.value) === 'Code'
        ? this.record(property.value, this.typeCode(property.value, env, undefined, owner))
        : this.type(property.value, env);
      if (key === 'constructor' && !isStatic && value && value.id === 'func') {
        // A parameter the constructor does not type (no default, or an empty "{}") keeps the
        // type the parent class gives it, so options written for the parent are still known.
        var inherited = klass.paramTypes;
        klass.paramTypes = value.paramTypes.map(function (type, index) {
          var vague = !isKnown(type) || (typeof type === 'object' && type.id === 'object' && !Object.keys(type.members || {}).length);
          return vague && index < inherited.length ? inherited[index] : type;
        });
        klass.paramNames = value.paramNames;
        continue;
      }
      if (key !== null && key !== undefined) owner.members[key] = value;
    }
  };

  // ---- Type table ----------------------------------------------------------------------------

  // Writes types as descriptions: names stay names; objects made by the typer get a "#" key in the
  // root scope's "typeDict", written once, so an object that refers to itself is written as a
  // reference. A name that a node's "typeHash" must point at gets a table entry of its own that
  // stands for the name ("aliasOf").
  function TypeTable(globals) {
    this.globals = globals;
    this.dict = {};
    this.keys = new Map();
    this.aliases = Object.create(null);
    this.pending = [];
    this.next = 1;
  }

  TypeTable.prototype.newKey = function () { return '#' + (this.next++); };

  TypeTable.prototype.ref = function (type) {
    if (typeof type === 'string') return type;
    if (!type || typeof type !== 'object') return UNKNOWN;
    var key = this.keys.get(type);
    if (!key) {
      key = type.instanceKey || this.newKey();
      this.keys.set(type, key);
      this.pending.push(type);
    }
    return key;
  };

  // The "#" key of a type, or null for an unknown one.
  TypeTable.prototype.keyOf = function (type) {
    if (!isKnown(type)) return null;
    if (typeof type !== 'string') return this.ref(type);
    if (type.charAt(0) === '#') return type;
    if (!this.aliases[type]) {
      var key = this.newKey();
      var global = hasOwn.call(this.globals, type) ? this.globals[type] : null;
      var name = global && typeof global.name === 'string' ? global.name : type.replace(/^@/, '');
      this.aliases[type] = key;
      this.dict[key] = { id: 'object', name: name, aliasOf: type };
    }
    return this.aliases[type];
  };

  TypeTable.prototype.describe = function (type) {
    var self = this;
    var out = { id: type.id };
    if (typeof type.name === 'string') out.name = type.name;
    if (type.members) {
      out.members = {};
      for (var name in type.members) {
        if (hasOwn.call(type.members, name)) out.members[name === 'constructor' ? '__reserved__constructor' : name] = this.ref(type.members[name]);
      }
    }
    if (type.xtends !== undefined) out.xtends = this.ref(type.xtends);
    if (type.asDictOfType !== undefined) out.asDictOfType = this.ref(type.asDictOfType);
    if (type.aliasOf !== undefined) out.aliasOf = this.ref(type.aliasOf);
    if (type.annotations !== undefined) out.annotations = type.annotations;
    if (type.id === 'func') {
      out.paramTypes = (type.paramTypes || []).map(function (t) { return self.ref(t); });
      out.paramNames = (type.paramNames || []).slice();
      out.returns = this.ref(type.returns);
      if (type.isConstructor) out.isConstructor = true;
    }
    if (type.id === 'array') {
      out.type = this.ref(type.type);
      if (out.xtends === undefined) out.xtends = '@Array';
    }
    return out;
  };

  // Writes every described object still waiting; call after the last `ref`.
  TypeTable.prototype.flush = function () {
    while (this.pending.length) {
      var type = this.pending.shift();
      this.dict[this.keys.get(type)] = this.describe(type);
    }
    return this.dict;
  };

  // What the tree and scope builders ask of the typing: a node's type key and a value's data.
  function Typing(typer, table) {
    this.typer = typer;
    this.table = table;
  }

  Typing.prototype.typeHash = function (node, kind) {
    if (!kind.typed) return null;
    // A node without a recorded type is one without a known type (see Typer.record).
    return this.table.keyOf(this.typer.types.get(node));
  };

  // Writes a Value's data, its type path and expected type, to `out` (see TreeWords); false, with
  // nothing written, when it has neither.
  Typing.prototype.writeValueData = function (node, out) {
    var path = this.typer.paths.get(node);
    var expected = this.typer.expected.get(node);
    if (!path && !isKnown(expected)) return false;
    out.push(DATA_TYPING);
    if (path) {
      out.push(path.length);
      for (var i = 0; i < path.length; i++) out.push(out.string(isKnown(path[i]) ? this.table.ref(path[i]) : UNKNOWN));
    } else {
      out.push(-1);
    }
    out.push(isKnown(expected) ? out.string(this.table.ref(expected)) : -1);
    return true;
  };

  Typing.prototype.varType = function (scopeNode, name) {
    var env = this.typer.envs.get(scopeNode);
    var type = env && env.vars.has(name) ? env.vars.get(name) : UNKNOWN;
    return isKnown(type) ? this.table.ref(type) : UNKNOWN;
  };

  // Once the tree and scopes are written, only the layers the program makes are read (for the
  // layer sites, after code generation): the types of every node, the paths, environments and the
  // type table go, so that code generation, which allocates much, no longer carries them from one
  // young generation to the next and into the old one.
  Typing.prototype.keepOnlyLayers = function () {
    var typer = this.typer;
    typer.types = typer.paths = typer.expected = typer.envs = typer.settled = null;
    typer.lastPath = null;
    this.table = null;
  };

  // Types the program; a program the typer cannot handle is answered without types.
  function typeProgram(tree, globals) {
    var typer = new Typer(globals);
    try {
      typer.run(tree);
    } catch (error) {
      typer = new Typer(globals);
    }
    return new Typing(typer, new TypeTable(globals));
  }

  // ---- Syntax tree ---------------------------------------------------------------------------

  // One node: {"type", "location", "data"?, "children": [property names], <property>: node or
  // array}. Properties the compiler left empty are not listed as children.
  // With `typing`, the nodes of typed kinds carry "typeHash", and Value nodes "typePath" and
  // "expectedType" in their data.
  //
  // The tree is written as numbers (see TreeWords), which the host reads into that form without a
  // JSON text in between: a long program's tree runs to megabytes of JSON, whose objects, location
  // strings and text the engine would make only to have them read once and dropped.
  //
  // The tree is written in one walk that also works out every node's span (see Spans) from its
  // children's, bottom-up, instead of asking a memo for each node. A node without a span takes its
  // parent's location, which is known only once the parent's children are written: such nodes,
  // and their children (which have no span either), are collected and given it then. Types are
  // asked for before a node's children, so the type table numbers its entries in pre-order.
  //
  // Given a scope, the same walk also collects the scope tree (see collectScopes, which it
  // follows step for step): a node declares its names before its children are written, and a
  // function's or class body's scope takes the node's location once its span is known.

  // The tree as 32-bit words and a table of the strings they name, in pre-order:
  //   value    = node | -1 (null) | -2, count, value * count (an array)
  //   node     = type string, location, data, type hash string or -1, count, (name string, value) * count
  //   location = first line, first column, last line, last column; or -2, location string, 0, 0 when
  //              a number is no small integer; or -1, 0, 0, 0 until the node is located
  //   data     = -1 (none) | -2, string | -3, path length or -1, path strings, expected type string
  //              or -1 (a Value's typing) | -4, JSON text of any other value
  // A node lists its children in the compiler's order; readers list the ones that are arrays last.
  // The words stay allocated from one compile to the next, as the tree of the next keystroke needs
  // about as many; `forgetLastProgram` lets them go.
  var WORDS_NULL = -1;
  var WORDS_ARRAY = -2;
  var LOCATION_UNKNOWN = -1;
  var LOCATION_TEXT = -2;
  var DATA_NONE = -1;
  var DATA_STRING = -2;
  var DATA_TYPING = -3;
  var DATA_JSON = -4;

  var spareWords = null;
  var treesWritten = 0;

  function TreeWords() {
    this.number = ++treesWritten;
    this.words = spareWords || new Int32Array(1 << 16);
    spareWords = null;
    this.length = 0;
    this.strings = [];
    this.stringIndex = new Map();
  }

  TreeWords.prototype.push = function (word) {
    if (this.length === this.words.length) {
      var grown = new Int32Array(this.words.length * 2);
      grown.set(this.words);
      this.words = grown;
    }
    this.words[this.length++] = word;
  };

  TreeWords.prototype.string = function (text) {
    var index = this.stringIndex.get(text);
    if (index === undefined) {
      index = this.strings.length;
      this.strings.push(text);
      this.stringIndex.set(text, index);
    }
    return index;
  };

  function isSmallInteger(value) {
    return typeof value === 'number' && (value | 0) === value && value >= 0;
  }

  // Writes the location of `span` at `at`, the first of a node's four location words.
  TreeWords.prototype.locate = function (at, span) {
    var words = this.words;
    if (isSmallInteger(span.first_line) && isSmallInteger(span.first_column) && isSmallInteger(span.last_line) &&
        isSmallInteger(span.last_column)) {
      words[at] = span.first_line;
      words[at + 1] = span.first_column;
      words[at + 2] = span.last_line;
      words[at + 3] = span.last_column;
    } else {
      words[at] = LOCATION_TEXT;
      words[at + 1] = this.string(locationText(span));
      words[at + 2] = 0;
      words[at + 3] = 0;
    }
  };

  // Gives the node whose location starts at `at` the location of the one at `from`.
  TreeWords.prototype.copyLocation = function (at, from) {
    var words = this.words;
    words[at] = words[from];
    words[at + 1] = words[from + 1];
    words[at + 2] = words[from + 2];
    words[at + 3] = words[from + 3];
  };

  // A node's data other than a Value's typing: none, the usual string, or any other value as JSON.
  TreeWords.prototype.data = function (data) {
    if (data === undefined) {
      this.push(DATA_NONE);
    } else if (typeof data === 'string') {
      this.push(DATA_STRING);
      this.push(this.string(data));
    } else {
      this.push(DATA_JSON);
      this.push(this.string(JSON.stringify(data)));
    }
  };

  // What the host takes: the words written (a view of them, valid until `release`) and their strings.
  TreeWords.prototype.handOver = function () {
    return { words: this.words.subarray(0, this.length), strings: this.strings };
  };

  // Keeps the words for the next compile's tree.
  TreeWords.prototype.release = function () {
    spareWords = this.words;
    this.words = null;
  };

  function AstWriter(typing, whiles, out) {
    this.typing = typing;
    this.whiles = whiles;
    this.out = out;
    this.span = null; // the span of the value written last
  }

  // `unlocated` is the writer's stack of nodes still without a location (the index of their first
  // location word): a node pushes itself there if it has no span, and a node with a span gives its
  // location to the ones its children pushed and takes them off. `scope`, when given, is the scope
  // the node stands in; `nodeClass`, when given, the node's class facts, which the caller knows.
  AstWriter.prototype.node = function (node, unlocated, scope, nodeClass) {
    var out = this.out;
    var kind = nodeClass || classOf(node);
    var type = kind.type;
    var childScope = scope ? enterScope(node, type, scope, null) : null;
    var classBody = null;
    // The string numbers of this class's kind and child names belong to the tree being written.
    if (kind.tree !== out.number) {
      kind.tree = out.number;
      kind.typeString = out.string(type);
      kind.childStrings = null;
    }
    out.push(kind.typeString);
    var at = out.length;
    out.push(LOCATION_UNKNOWN);
    out.push(0);
    out.push(0);
    out.push(0);
    var data = nodeData(node, kind);
    if (data !== undefined || type !== 'Value' || !this.typing || !this.typing.writeValueData(node, out)) out.data(data);
    var typeHash = this.typing ? this.typing.typeHash(node, kind) : null;
    out.push(typeHash ? out.string(typeHash) : -1);
    var loop = null;
    if (this.whiles && type === 'While') {
      loop = { location: null };
      this.whiles.push(loop);
    }
    var span = hasLocation(node) ? node.locationData : null;
    var inner = unlocated.length;
    var countAt = out.length;
    out.push(0);
    var count = 0;
    var children = node.children;
    // A child name is numbered when it is first written, as the string table numbers every string.
    var childStrings = null;
    if (children === kind.children) {
      childStrings = kind.childStrings;
      if (childStrings === null) {
        childStrings = kind.childStrings = new Array(children.length);
        for (var c = 0; c < children.length; c++) childStrings[c] = -1;
      }
    }
    for (var i = 0; i < children.length; i++) {
      var name = children[i];
      var value = node[name];
      if (value === undefined || value === null) continue;
      if (Array.isArray(value) && value.length === 0) continue;
      var into = childScope;
      if (type === 'Class' && scope) {
        // A class's name is not looked into; its body has a scope of its own, opened after any
        // scope in its parent class's expression.
        if (name === 'variable') into = null;
        else if (name === 'body') into = classBody = new Scope(scope, null, node);
      }
      if (childStrings === null) {
        out.push(out.string(name));
      } else {
        if (childStrings[i] < 0) childStrings[i] = out.string(name);
        out.push(childStrings[i]);
      }
      this.value(value, unlocated, into);
      span = joinSpans(span, this.span);
      count++;
    }
    out.words[countAt] = count;
    if (type === 'Class' && scope && !classBody) classBody = new Scope(scope, null, node);
    if (span) {
      out.locate(at, span);
      if (childScope !== scope || classBody || loop) {
        var location = locationText(span);
        if (childScope !== scope) childScope.json.location = location;
        if (classBody) classBody.json.location = location;
        if (loop) loop.location = location;
      }
      // Most nodes leave nothing unlocated, and setting an array's length costs a call into the engine.
      if (unlocated.length !== inner) {
        for (var k = inner; k < unlocated.length; k++) out.copyLocation(unlocated[k], at);
        unlocated.length = inner;
      }
    } else {
      unlocated.push(at);
    }
    this.span = span;
  };

  // A child value: a node, or an array of nodes and arrays (a switch's cases nest two deep).
  AstWriter.prototype.value = function (value, unlocated, scope) {
    var out = this.out;
    if (Array.isArray(value)) {
      out.push(WORDS_ARRAY);
      var countAt = out.length;
      out.push(0);
      var count = 0;
      var span = null;
      for (var i = 0; i < value.length; i++) {
        if (value[i] === undefined || value[i] === null) continue;
        this.value(value[i], unlocated, scope);
        span = joinSpans(span, this.span);
        count++;
      }
      out.words[countAt] = count;
      this.span = span;
      return;
    }
    if (value !== null && typeof value === 'object') {
      var kind = classOf(value);
      if (kind.isNode) {
        this.node(value, unlocated, scope, kind);
        return;
      }
    }
    out.push(WORDS_NULL);
    this.span = null;
  };

  // The root spans the whole text; so do nodes without a span of their own directly under it.
  // `whiles`, when given, collects the locations of while loops on the way, as `buildInfo` does;
  // `rootScope`, when given, collects the scope tree, as `buildScope` does. Answers the tree's
  // words, for the host or for `treeFromWords`.
  function buildAst(tree, rootSpan, typing, whiles, rootScope) {
    var loops = whiles ? [] : null;
    var unlocated = [];
    var out = new TreeWords();
    new AstWriter(typing, loops, out).node(tree, unlocated, rootScope || null);
    if (rootScope) rootScope.locateUnlocated();
    // The root's location words are its first four, after its type.
    out.locate(1, rootSpan);
    for (var i = 0; i < unlocated.length; i++) out.copyLocation(unlocated[i], 1);
    // Loops without a span of their own are not listed.
    if (loops) {
      for (var j = 0; j < loops.length; j++) if (loops[j].location !== null) whiles.push(loops[j]);
    }
    return out;
  }

  // The tree of `words` as plain values: the answer of a host that does not read the words itself.
  function treeFromWords(words, strings) {
    var at = 0;
    function location() {
      var first = words[at];
      var text = first === LOCATION_TEXT ? strings[words[at + 1]]
        : first + ':' + words[at + 1] + '-' + words[at + 2] + ':' + words[at + 3];
      at += 4;
      return text;
    }
    function data() {
      var kind = words[at++];
      if (kind === DATA_STRING) return strings[words[at++]];
      if (kind === DATA_JSON) return JSON.parse(strings[words[at++]]);
      if (kind !== DATA_TYPING) return undefined;
      var typing = {};
      var length = words[at++];
      if (length >= 0) {
        typing.typePath = [];
        for (var i = 0; i < length; i++) typing.typePath.push(strings[words[at++]]);
      }
      var expected = words[at++];
      if (expected >= 0) typing.expectedType = strings[expected];
      return typing;
    }
    function value() {
      var word = words[at++];
      if (word === WORDS_NULL) return null;
      if (word === WORDS_ARRAY) {
        var items = new Array(words[at++]);
        for (var i = 0; i < items.length; i++) items[i] = value();
        return items;
      }
      var json = { type: strings[word], location: location() };
      var nodeData = data();
      if (nodeData !== undefined) json.data = nodeData;
      var typeHash = words[at++];
      if (typeHash >= 0) json.typeHash = strings[typeHash];
      var count = words[at++];
      var children = [];
      var arrayChildren = [];
      for (var j = 0; j < count; j++) {
        var name = strings[words[at++]];
        var isArray = words[at] === WORDS_ARRAY;
        json[name] = value();
        (isArray ? arrayChildren : children).push(name);
      }
      json.children = children.concat(arrayChildren);
      return json;
    }
    return value();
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
  // source order; parameters always belong to their function. Names are declared here; their
  // types come from the typing ("?" where there is none).
  function Scope(parent, location, node) {
    this.parent = parent;
    this.node = node;
    this.json = { vars: {}, refs: {}, location: location, children: [] };
    this.scopes = [];
    if (parent) {
      parent.json.children.push(this.json);
      parent.scopes.push(this);
    }
  }

  // Gives every declared name the type it ends up with in its scope.
  Scope.prototype.fillTypes = function (typing) {
    for (var name in this.json.vars) {
      if (hasOwn.call(this.json.vars, name)) this.json.vars[name] = typing.varType(this.node, name);
    }
    for (var i = 0; i < this.scopes.length; i++) this.scopes[i].fillTypes(typing);
  };

  // A function or class whose node has no span of its own takes its enclosing scope's location.
  Scope.prototype.locateUnlocated = function () {
    for (var i = 0; i < this.scopes.length; i++) {
      var child = this.scopes[i];
      if (child.json.location === null) child.json.location = this.json.location;
      child.locateUnlocated();
    }
  };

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

  // Declares the names `node` binds in `scope` before its children are visited, and answers the
  // scope its children stand in: a function opens one at `location` with its parameters declared
  // (its children are the parameters, then the body); other nodes leave `scope` as it is. A class
  // declares its name here; its body's scope is opened by the caller, after the parent class's
  // expression has been visited.
  function enterScope(node, type, scope, location) {
    if (type === 'Code') {
      var inner = new Scope(scope, location, node);
      for (var i = 0; i < node.params.length; i++) declareAll(inner, patternNames(node.params[i].name, []), true);
      return inner;
    }
    if (type === 'Class') {
      if (node.variable) declareAll(scope, patternNames(node.variable, []), false);
    } else if (type === 'Assign' && !node.context) {
      declareAll(scope, patternNames(node.variable, []), false);
    } else if (type === 'For') {
      declareAll(scope, patternNames(node.name, []), false);
      declareAll(scope, patternNames(node.index, []), false);
    } else if (type === 'Try' && node.errorVariable) {
      declareAll(scope, patternNames(node.errorVariable, []), false);
    }
    return scope;
  }

  function collectScopes(node, scope, spans) {
    var type = nodeType(node);
    if (type === 'Class') {
      enterScope(node, type, scope, null);
      if (node.parent) collectScopes(node.parent, scope, spans);
      var body = new Scope(scope, spanText(spans, node, scope.json.location), node);
      collectScopes(node.body, body, spans);
      return;
    }
    var location = type === 'Code' ? spanText(spans, node, scope.json.location) : null;
    collectScopesIn(node, enterScope(node, type, scope, location), spans);
  }

  function collectScopesIn(node, scope, spans) {
    for (var i = 0; i < node.children.length; i++) collectScopesInValue(node[node.children[i]], scope, spans);
  }

  function collectScopesInValue(value, scope, spans) {
    if (Array.isArray(value)) {
      for (var i = 0; i < value.length; i++) collectScopesInValue(value[i], scope, spans);
    } else if (isNode(value)) {
      collectScopes(value, scope, spans);
    }
  }

  // With `typing`, every name has its type and the root carries the type table (filled when the
  // typing is flushed, after the tree has been written).
  function rootScopeOf(tree, rootLocation, typing) {
    var rootScope = new Scope(null, rootLocation, tree);
    rootScope.json.typeDict = typing ? typing.table.dict : {};
    return rootScope;
  }

  // The scope tree in a walk of its own, for an answer without the syntax tree.
  function buildScope(tree, rootLocation, spans, typing) {
    var rootScope = rootScopeOf(tree, rootLocation, typing);
    collectScopes(tree, rootScope, spans);
    if (typing) rootScope.fillTypes(typing);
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

  // Compiles `source` and calls `readTree` with the program's syntax tree once the compiler has
  // parsed it, before code generation (which rewrites parts of the tree) starts. The compiler
  // starts generation by asking the root block for its code; for the length of one compile that
  // request is intercepted on the block class, and the first block asked is the root.
  var blockPrototype = null;

  function compileReadingTree(CoffeeScript, source, options, readTree) {
    if (!blockPrototype) blockPrototype = Object.getPrototypeOf(CoffeeScript.nodes(''));
    var hadOwn = hasOwn.call(blockPrototype, 'compileToFragments');
    var generate = blockPrototype.compileToFragments;
    var read = false;
    blockPrototype.compileToFragments = function (o, level) {
      if (!read) {
        read = true;
        readTree(this);
      }
      return generate.call(this, o, level);
    };
    try {
      var compiled = CoffeeScript.compile(source, options);
      // A compiler that generated without asking the root block still gives a tree to read.
      if (!read) readTree(CoffeeScript.nodes(source));
      return compiled;
    } finally {
      if (hadOwn) blockPrototype.compileToFragments = generate;
      else delete blockPrototype.compileToFragments;
    }
  }

  // The compiler's line map as the editor reads it: per generated line (null when unmapped) the
  // generated columns (null when unmapped), each with the source line and column it came from.
  // The compiler's own copy also repeats the generated line and column in every entry, which the
  // position already says; leaving them out keeps the answer small.
  function lineMapForEditor(map) {
    var lines = map && Array.isArray(map.lines) ? map.lines : [];
    var out = new Array(lines.length);
    for (var i = 0; i < lines.length; i++) {
      var line = lines[i];
      if (!line || !Array.isArray(line.columns)) {
        out[i] = null;
        continue;
      }
      var columns = new Array(line.columns.length);
      for (var j = 0; j < line.columns.length; j++) {
        var column = line.columns[j];
        columns[j] = column ? { sourceLine: column.sourceLine, sourceColumn: column.sourceColumn } : null;
      }
      out[i] = { columns: columns };
    }
    return { lines: out };
  }

  // Where the compiled program makes each typed layer: {"<line>": [[column, hash], ...]}, 1-based
  // line and column of the generated text where a layer's "new" stands, with the type hash of the
  // layer made there ("#line:column" of the CoffeeScript call, as `layerInstance` keys it) and, when
  // the program assigns the new layer to a name, that name as a third item. The
  // compiler maps the "new" it writes to the start of the call node it wrote it for, which is
  // where that key was taken; the preview hands this table to the page's runtime, which so names
  // each layer it makes with the editor's hash for it.
  function layerSitesOf(typing, js, map) {
    // Source line -> source column -> [hash, name or undefined] of the typed layer made there.
    var made = new Map();
    if (typing && typing.typer && typing.typer.instances) {
      typing.typer.instances.forEach(function (instance, node) {
        var data = node.locationData;
        if (!data || !instance || typeof instance.instanceKey !== 'string') return;
        var name = typing.typer.siteNames && typing.typer.siteNames.get(node);
        var line = made.get(data.first_line);
        if (!line) made.set(data.first_line, line = new Map());
        line.set(data.first_column, [instance.instanceKey, name || undefined]);
      });
    }
    var sites = {};
    var lines = map && Array.isArray(map.lines) ? map.lines : [];
    if (!made.size) return sites;
    var lineStarts = [0];
    for (var at = js.indexOf('\n'); at >= 0; at = js.indexOf('\n', at + 1)) lineStarts.push(at + 1);
    for (var i = 0; i < lines.length && i < lineStarts.length; i++) {
      var columns = lines[i] && Array.isArray(lines[i].columns) ? lines[i].columns : [];
      for (var j = 0; j < columns.length; j++) {
        var column = columns[j];
        var line = column ? made.get(column.sourceLine) : undefined;
        var site = line ? line.get(column.sourceColumn) : undefined;
        if (site === undefined || !/^new\b/.test(js.substr(lineStarts[i] + j, 4))) continue;
        (sites[i + 1] || (sites[i + 1] = [])).push(site[1] ? [j + 1, site[0], site[1]] : [j + 1, site[0]]);
      }
    }
    return sites;
  }

  // A host that offers `sendToHost` takes the tree and scopes as soon as they are written, and reads
  // them on threads of its own while the compiler goes on generating code; the answer then lists
  // their names in "handedOver" instead of holding them. The host takes the tree as its words and
  // strings (see TreeWords), and the scopes as the JSON text of {"scope": scopes}. Elsewhere the
  // answer holds everything, the tree as plain values.
  function handOver(answer) {
    var tree = answer.ast;
    if (typeof root.sendToHost !== 'function') {
      if (tree) {
        var handed = tree.handOver();
        answer.ast = treeFromWords(handed.words, handed.strings);
        tree.release();
      }
      return;
    }
    var parts = {};
    var names = [];
    if (answer.scope !== undefined) {
      parts.scope = answer.scope;
      names.push('scope');
      delete answer.scope;
    }
    if (tree) {
      var words = tree.handOver();
      root.sendToHost('compileParts', JSON.stringify(parts), words.words, words.strings);
      tree.release();
      names.unshift('ast');
      delete answer.ast;
    } else if (names.length) {
      root.sendToHost('compileParts', JSON.stringify(parts));
    }
    if (names.length) answer.handedOver = names;
  }

  // cs2js(code, options, optionsEx): options go to the compiler unchanged (the editor asks for a
  // source map); optionsEx says whether to answer the syntax tree ("returnAST"), the scope tree
  // ("returnScope") and the line map ("returnLineMap"; the v3 map is always answered). The global
  // types come from `getGlobals`.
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

      var rootSpan = wholeTextSpan(source);
      var rootLocation = locationText(rootSpan);
      var spans = new Spans();
      var answer = {};
      // The text is lexed and parsed once: the tree is read while the compiler hands it to code
      // generation, before generation changes it.
      var typing = null;
      var compiled = compileReadingTree(CoffeeScript, source, compileOptions, function (tree) {
        typing = typeProgram(tree, runtimeTypes());
        if (extra.returnAST !== false) {
          // The tree's walk also finds the while loops and collects the scopes, saving walks of
          // their own.
          var whiles = [];
          var rootScope = extra.returnScope !== false ? rootScopeOf(tree, rootLocation, typing) : null;
          answer.ast = buildAst(tree, rootSpan, typing, whiles, rootScope);
          answer.info = { whiles: whiles };
          if (rootScope) {
            rootScope.fillTypes(typing);
            answer.scope = rootScope.json;
          }
        } else {
          answer.info = buildInfo(tree, spans);
          if (extra.returnScope !== false) answer.scope = buildScope(tree, rootLocation, spans, typing);
        }
        typing.table.flush();
        handOver(answer);
        typing.keepOnlyLayers();
      });
      answer.js = compiled.js;
      if (answer.info) answer.info.layerSites = layerSitesOf(typing, compiled.js, compiled.sourceMap);
      // The v3 map holds the same positions in a twelfth of the size: a host that reads that one
      // asks for no line map.
      if (extra.returnLineMap !== false) answer.sourceMap = lineMapForEditor(compiled.sourceMap);
      answer.v3SourceMap = compiled.v3SourceMap;
      return answer;
    } catch (error) {
      return failure(error);
    }
  }

  // The type descriptions of the global names: the runtime library and the built-ins.
  function getGlobals() {
    return runtimeTypes();
  }

  // The compiler keeps the last program it compiled (its tokens, its text and its line map) in
  // state of its own until it compiles the next one, several times the program's size: a window
  // left idle would hold all of it for nothing. Compiling an empty program puts an empty one in
  // its place; the tree writer's words go as well. The host calls this before it gives its engine's
  // garbage back.
  function forgetLastProgram() {
    var CoffeeScript = root.CoffeeScript;
    if (CoffeeScript) CoffeeScript.compile('', { sourceMap: true });
    spareWords = null;
  }

  root.Inferencer = { cs2js: cs2js, getGlobals: getGlobals, forgetLastProgram: forgetLastProgram };
})(this);
