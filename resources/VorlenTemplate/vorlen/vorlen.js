// The project's runtime library: the layers, animations, components and device frame that a
// prototype's program is written against, and the glue to the application that shows it.
//
// Loaded as a classic script by the project page. The application then runs
// "VorlenDavuve.runtime.reset();<compiled program>" after every compile; `reset` clears whatever the
// previous run left behind. Messages to the application go through `window._bridge(method, args)`
// (installed by the application's web view; a no-op stand-in here elsewhere); messages from it
// arrive through `window._receive(method, args)`.
//
// Evaluated without a document (a bare script context) only the data parts are defined: the
// device catalogue's geometry, which the build reads to draw the device images.
(function (global) {
  'use strict';

  var hasDocument = !!(global.document && global.document.createElement);
  var Vorlen = global.Vorlen = global.Vorlen || {};
  Vorlen.Defaults = Vorlen.Defaults || {};
  // In the application the web view installs `_webkit` before any page script runs; without it the
  // page is a mirror on another device (or a plain browser) and runs the program itself.
  var isInApp = !!global._webkit;
  Vorlen.isInApp = isInApp;

  // ---- Small helpers ----------------------------------------------------------------------------

  function hasOwn(object, key) { return Object.prototype.hasOwnProperty.call(object, key); }
  function isNumber(value) { return typeof value === 'number' && isFinite(value); }
  function clamp(value, low, high) { return Math.min(high, Math.max(low, value)); }
  function extend(target) {
    for (var i = 1; i < arguments.length; i++) {
      var source = arguments[i];
      if (source) for (var key in source) if (hasOwn(source, key)) target[key] = source[key];
    }
    return target;
  }
  function inherit(Child, Parent) {
    Child.prototype = Object.create(Parent.prototype);
    Child.prototype.constructor = Child;
    Object.setPrototypeOf(Child, Parent);
  }

  // `_.pick(object, keys)`: a plain object with those of the keys the object answers (own or
  // inherited, getters included), so that `JSON.stringify` of the result gives the values.
  var _ = global._ = global._ || {};
  if (typeof _.pick !== 'function') {
    _.pick = function (object, keys) {
      var names = Array.isArray(keys) ? keys : Array.prototype.slice.call(arguments, 1);
      var result = {};
      if (object === null || object === undefined) return result;
      for (var i = 0; i < names.length; i++) {
        if (names[i] in Object(object)) result[names[i]] = object[names[i]];
      }
      return result;
    };
  }

  // ---- Device catalogue -------------------------------------------------------------------------

  // Geometry of every framed device, in device pixels: the screen's size, the frame image's size
  // and where the screen sits in the frame image (portrait). "kind" is phone, tablet, watch or
  // desktop; "hands" the hand drawings the phone can be held in. The frame images are
  // "DeviceImages/<deviceImage>.svg", drawn at build time from this table.
  var DeviceComponent = global.DeviceComponent = global.DeviceComponent || {};
  DeviceComponent.Devices = (function () {
    var devices = {};
    var PHONE_HANDS = ['hand-right', 'hand-left'];
    function model(ids, geometry) {
      ids.forEach(function (id) {
        devices[id] = {
          deviceType: id, deviceImage: id, deviceImageJP2: false,
          screenWidth: geometry[0], screenHeight: geometry[1],
          deviceImageWidth: geometry[2], deviceImageHeight: geometry[3],
          screenOffsetLeft: geometry[4], screenOffsetTop: geometry[5],
          kind: geometry[6], hands: geometry[6] === 'phone' && geometry[7] !== false ? PHONE_HANDS.slice() : []
        };
      });
    }
    function variants(prefix, colours) { return colours.map(function (colour) { return prefix + colour; }); }
    var watchBands = ['black-steel-black-closed', 'stainless-steel-black-leather-closed', 'gold-black-leather-closed',
      'gold-midnight-blue-closed', 'rose-gold-black-leather-close', 'rose-gold-lavender-closed',
      'sport-aluminum-blue-closed', 'sport-aluminum-fog-closed', 'sport-aluminum-green-closed',
      'sport-aluminum-red-closed', 'sport-aluminum-walnut-closed', 'sport-aluminum-white-closed',
      'sport-aluminum-gold-antique-white-closed', 'sport-aluminum-rose-gold-stone-closed',
      'sport-space-gray-black-closed'];
    var ipadColours = ['gold', 'silver', 'space-gray'];
    //                                                            screen        frame image   offset
    model(variants('apple-ipad-air-2-', ipadColours), [1536, 2048, 1856, 2608, 160, 280, 'tablet']);
    model(variants('apple-ipad-mini-4-', ipadColours), [1536, 2048, 1780, 2716, 122, 334, 'tablet']);
    model(variants('apple-ipad-pro-', ipadColours), [2048, 2732, 2320, 3220, 136, 244, 'tablet']);
    model(variants('apple-iphone-5c-', ['blue', 'green', 'red', 'white', 'yellow']), [640, 1136, 784, 1604, 72, 234, 'phone']);
    model(variants('apple-iphone-5s-', ipadColours), [640, 1136, 784, 1628, 72, 246, 'phone']);
    model(variants('apple-iphone-6s-', ['gold', 'rose-gold', 'silver', 'space-gray']), [750, 1334, 874, 1792, 62, 229, 'phone']);
    model(variants('apple-iphone-6s-plus-', ['gold', 'rose-gold', 'silver', 'space-gray']), [1242, 2208, 1412, 2868, 85, 330, 'phone']);
    model(variants('apple-watch-38mm-', watchBands), [272, 340, 512, 904, 120, 282, 'watch']);
    model(variants('apple-watch-42mm-', watchBands.map(function (band) {
      return band === 'rose-gold-black-leather-close' ? 'rose-gold-black-leather-closed' : band;
    })), [312, 390, 552, 976, 120, 293, 'watch']);
    model(['google-nexus-4'], [768, 1280, 900, 1616, 66, 168, 'phone']);
    model(['google-nexus-5x'], [1080, 1920, 1224, 2446, 72, 263, 'phone']);
    model(['google-nexus-6p'], [1440, 2560, 1622, 3196, 91, 318, 'phone']);
    model(['google-nexus-9'], [1536, 2048, 1784, 2464, 124, 208, 'tablet']);
    model(variants('htc-one-a9-', ['black', 'white']), [1080, 1920, 1224, 2508, 72, 294, 'phone']);
    model(variants('htc-one-m8-', ['black', 'gold', 'silver']), [1080, 1920, 1236, 2608, 78, 344, 'phone']);
    model(variants('microsoft-lumia-950-', ['black', 'white']), [1440, 2560, 1616, 3084, 88, 262, 'phone']);
    model(variants('samsung-galaxy-note-5-', ['black', 'gold', 'pink', 'silver-titanium', 'white']), [1440, 2560, 1620, 3214, 90, 327, 'phone']);
    [[1024, 600], [1280, 800], [1440, 900]].forEach(function (size) {
      model(['desktop-safari-' + size[0] + '-' + size[1]], [size[0], size[1], size[0] + 40, size[1] + 120, 20, 100, 'desktop']);
    });
    // An id of the previous catalogue that generated bootstrap scripts still write to: drawn as its
    // current replacement.
    devices['iphone-6-silver'] = extend({}, devices['apple-iphone-6s-silver'], { deviceType: 'iphone-6-silver' });
    return devices;
  })();

  // The hand drawings: the drawing's size and the slot (left, top, width) where the device's frame
  // image sits; the hand is scaled so that the slot is as wide as the frame image.
  DeviceComponent.Hands = {
    'hand-right': { width: 1600, height: 2600, slotLeft: 380, slotTop: 300, slotWidth: 840 },
    'hand-left': { width: 1600, height: 2600, slotLeft: 380, slotTop: 300, slotWidth: 840 }
  };
  DeviceComponent.defaultDevice = 'apple-iphone-6s-silver';
  Vorlen.DeviceComponent = DeviceComponent;

  if (!hasDocument) return; // a bare script context: the data above is all

  var document = global.document;

  // ---- Bridge and errors ------------------------------------------------------------------------

  if (!isInApp) global._bridge = function () {};

  function send(method, args) {
    try {
      if (typeof global._bridge === 'function') global._bridge(method, args);
    } catch (error) {
      if (global.console) global.console.error('[vorlen.js] bridge: ' + error);
    }
  }
  Vorlen.send = send;

  // One frame of a stack trace, in either engine's format ("fn@url:1:2" or "at fn (url:1:2)").
  var FRAME = /^\s*(?:at\s+)?(?:.*?[@(])?([^@()\s]*):(\d+):(\d+)\)?\s*$/;

  function stripped(url) { return String(url || '').replace(/[?#].*$/, ''); }

  // The program evaluated by the application is named "app.js"; some engines give evaluated code
  // the page's own address instead. Everything else is a script file.
  function isProgramUrl(url) {
    var plain = stripped(url);
    if (/(^|\/)app\.js$/.test(plain)) return true;
    return plain !== '' && plain === stripped(global.location && global.location.href);
  }

  function programFrame(stack) {
    var lines = String(stack || '').split('\n');
    for (var i = 0; i < lines.length; i++) {
      var match = FRAME.exec(lines[i]);
      if (match && isProgramUrl(match[1])) return { line: Number(match[2]), column: Number(match[3]) };
    }
    return null;
  }

  // The "runtime.error" arguments for an error: positioned in the program ("coffeescript") when
  // the program is anywhere on the error's stack, so that a throw inside the library caused by a
  // program's call points at that call; otherwise at the script file's own position.
  function errorArguments(message, error, filename, line, column) {
    var text = String(message === undefined ? error : message).replace(/^Uncaught\s+/, '');
    var frame = error && typeof error === 'object' ? programFrame(error.stack) : null;
    if (frame) return { message: text, lineNumber: frame.line, colNumber: frame.column, type: 'coffeescript' };
    if (line === undefined && error && typeof error === 'object') {
      var top = FRAME.exec(String(error.stack || '').split('\n').filter(function (l) { return FRAME.test(l); })[0] || '');
      if (top) { filename = top[1]; line = Number(top[2]); column = Number(top[3]); }
    }
    return {
      message: text,
      lineNumber: isNumber(line) ? line : -1,
      colNumber: isNumber(column) ? column : -1,
      // A thrown value that is no error has no place at all: it came from a program's callback.
      type: filename === undefined || isProgramUrl(filename) ? 'coffeescript' : 'javascript'
    };
  }

  function reportError(error) {
    var message = error instanceof Error ? String(error) : error;
    send('runtime.error', errorArguments(message, error));
    if (global.console) global.console.error(error);
  }
  Vorlen.reportError = reportError;

  global.addEventListener('error', function (event) {
    // An error the engine hides (another origin's script, or an evaluation's own exception, which
    // the evaluating caller receives in full) carries nothing worth a report.
    if (!event.error && !event.lineno && /^Script error\.?$/.test(String(event.message))) return;
    send('runtime.error', errorArguments(event.message, event.error, event.filename, event.lineno, event.colno));
  });

  // Runs a callback of the program (a handler, a timer, an animation's callback) so that an error
  // in it is reported and does not stop the library's own work.
  function guarded(callback, receiver, args) {
    try {
      return callback.apply(receiver, args || []);
    } catch (error) {
      reportError(error);
      return undefined;
    }
  }

  // ---- What a run of the program leaves behind ---------------------------------------------------

  // The library keeps the browser's own timer and listener functions for itself; the page's globals
  // are replaced by versions that remember what the program made, so that the next run's reset ends
  // every timer, animation frame and listener of the run before it. Only what is made after the
  // first reset counts: the page's own scripts (modules, imported designs, the viewer) set up theirs
  // while the page loads, before any program runs.
  var native = {
    setTimeout: global.setTimeout, clearTimeout: global.clearTimeout,
    setInterval: global.setInterval, clearInterval: global.clearInterval,
    requestAnimationFrame: global.requestAnimationFrame, cancelAnimationFrame: global.cancelAnimationFrame,
    addEventListener: global.EventTarget ? global.EventTarget.prototype.addEventListener : null,
    removeEventListener: global.EventTarget ? global.EventTarget.prototype.removeEventListener : null
  };
  function later(callback, milliseconds) { return native.setTimeout.call(global, callback, milliseconds); }
  function cancelLater(id) { native.clearTimeout.call(global, id); }
  // A listener of the library's own, never ended by a reset.
  function listen(target, type, listener, options) {
    if (native.addEventListener) native.addEventListener.call(target, type, listener, options);
    else target.addEventListener(type, listener, options);
  }

  var programOwned = {
    tracking: false,
    generation: 0, // one more at each reset: a callback of an earlier run that still comes is dropped
    timeouts: {}, intervals: {}, frames: {},
    listeners: [],
    handlers: null, // the pages's own "on…" handlers of window and document, as the page set them
    begin: function () {
      if (programOwned.tracking) return;
      programOwned.tracking = true;
      programOwned.handlers = [global, document].map(function (target) {
        var values = {};
        for (var key in target) if (/^on[a-z]+$/.test(key)) { try { values[key] = target[key]; } catch (error) { /* unreadable */ } }
        return { target: target, values: values };
      });
    },
    end: function () {
      var key;
      programOwned.generation++;
      for (key in programOwned.timeouts) native.clearTimeout.call(global, Number(key));
      for (key in programOwned.intervals) native.clearInterval.call(global, Number(key));
      if (native.cancelAnimationFrame) for (key in programOwned.frames) native.cancelAnimationFrame.call(global, Number(key));
      programOwned.timeouts = {};
      programOwned.intervals = {};
      programOwned.frames = {};
      programOwned.listeners.splice(0).forEach(function (entry) {
        native.removeEventListener.call(entry.target, entry.type, entry.listener, entry.capture);
      });
      (programOwned.handlers || []).forEach(function (saved) {
        for (var name in saved.values) {
          try { if (saved.target[name] !== saved.values[name]) saved.target[name] = saved.values[name]; } catch (error) { /* read-only */ }
        }
      });
    }
  };
  function captureOf(options) { return typeof options === 'object' && options !== null ? !!options.capture : !!options; }
  if (typeof native.setTimeout === 'function') {
    global.setTimeout = function (callback) {
      var args = Array.prototype.slice.call(arguments), id, generation = programOwned.generation, tracked = programOwned.tracking;
      if (typeof callback === 'function') {
        args[0] = function () {
          delete programOwned.timeouts[id];
          if (tracked && generation !== programOwned.generation) return undefined;
          return callback.apply(this, arguments);
        };
      }
      id = native.setTimeout.apply(global, args);
      if (programOwned.tracking) programOwned.timeouts[id] = true;
      return id;
    };
    global.setInterval = function () {
      var id = native.setInterval.apply(global, arguments);
      if (programOwned.tracking) programOwned.intervals[id] = true;
      return id;
    };
    // Browsers share one set of numbers between timeouts and intervals, and so clear either way.
    global.clearTimeout = global.clearInterval = function (id) {
      delete programOwned.timeouts[id];
      delete programOwned.intervals[id];
      native.clearTimeout.call(global, id);
      native.clearInterval.call(global, id);
    };
  }
  if (typeof native.requestAnimationFrame === 'function') {
    global.requestAnimationFrame = function (callback) {
      var generation = programOwned.generation, tracked = programOwned.tracking;
      var id = native.requestAnimationFrame.call(global, function (time) {
        delete programOwned.frames[id];
        if (tracked && generation !== programOwned.generation) return;
        if (typeof callback === 'function') callback(time);
      });
      if (programOwned.tracking) programOwned.frames[id] = true;
      return id;
    };
    if (typeof native.cancelAnimationFrame === 'function') {
      global.cancelAnimationFrame = function (id) { delete programOwned.frames[id]; native.cancelAnimationFrame.call(global, id); };
    }
  }
  if (native.addEventListener && native.removeEventListener) {
    global.EventTarget.prototype.addEventListener = function (type, listener, options) {
      native.addEventListener.call(this, type, listener, options);
      if (programOwned.tracking && listener) {
        programOwned.listeners.push({ target: this, type: String(type), listener: listener, capture: captureOf(options) });
      }
    };
    global.EventTarget.prototype.removeEventListener = function (type, listener, options) {
      native.removeEventListener.call(this, type, listener, options);
      var capture = captureOf(options), list = programOwned.listeners;
      for (var i = list.length - 1; i >= 0; i--) {
        if (list[i].target === this && list[i].type === String(type) && list[i].listener === listener && list[i].capture === capture) list.splice(i, 1);
      }
    };
  }

  // ---- Pointer input ----------------------------------------------------------------------------

  // One gesture is one event, whether a mouse, a finger or a pen made it. Engines with pointer
  // events get those; older ones get touch and mouse events, without the mouse events an engine
  // makes up after a touch.
  var usesPointerEvents = typeof global.PointerEvent === 'function';
  var POINTER = usesPointerEvents
    ? { down: ['pointerdown'], move: ['pointermove'], up: ['pointerup'], cancel: ['pointercancel'] }
    : { down: ['touchstart', 'mousedown'], move: ['touchmove', 'mousemove'], up: ['touchend', 'mouseup'], cancel: ['touchcancel'] };
  var lastTouchTime = -Infinity;
  if (!usesPointerEvents) {
    ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
      listen(document, type, function () { lastTouchTime = Date.now(); }, true);
    });
  }
  // Whether an event repeats as a mouse event what a touch has just done.
  function isEmulatedMouse(event) {
    return !usesPointerEvents && String(event && event.type).indexOf('mouse') === 0 && Date.now() - lastTouchTime < 1000;
  }
  // A press of the main button (a touch or a pen counts as one).
  function isMainPress(event) {
    if (event.pointerType === 'mouse' || /^mouse/.test(event.type)) return event.button === undefined || event.button === 0;
    return true;
  }

  // ---- Events -----------------------------------------------------------------------------------

  function EventEmitter() {}
  EventEmitter.prototype.on = function (eventName, handler) {
    if (typeof handler !== 'function') return this;
    var listeners = this._listeners || (this._listeners = {});
    (listeners[eventName] || (listeners[eventName] = [])).push(handler);
    if (this._listenerAdded) this._listenerAdded(eventName);
    return this;
  };
  EventEmitter.prototype.addListener = EventEmitter.prototype.on;
  EventEmitter.prototype.off = function (eventName, handler) {
    var list = this._listeners && this._listeners[eventName];
    if (!list) return this;
    if (handler === undefined) list.length = 0;
    else for (var i = list.length - 1; i >= 0; i--) if (list[i] === handler || list[i]._original === handler) list.splice(i, 1);
    return this;
  };
  EventEmitter.prototype.removeListener = EventEmitter.prototype.off;
  EventEmitter.prototype.once = function (eventName, handler) {
    var self = this;
    var wrapper = function () { self.off(eventName, wrapper); return handler.apply(this, arguments); };
    wrapper._original = handler;
    return this.on(eventName, wrapper);
  };
  EventEmitter.prototype.emit = function (eventName) {
    var list = this._listeners && this._listeners[eventName];
    if (!list || !list.length) return;
    var args = Array.prototype.slice.call(arguments, 1);
    list.slice().forEach(function (handler) { guarded(handler, this, args); }, this);
  };
  EventEmitter.prototype.removeAllListeners = function () { this._listeners = {}; };
  EventEmitter.prototype.listenerCount = function (eventName) {
    var list = this._listeners && this._listeners[eventName];
    return list ? list.length : 0;
  };
  Vorlen.EventEmitter = EventEmitter;

  var Events = {
    Click: 'click', Tap: 'tap', TouchStart: 'touchstart', TouchMove: 'touchmove', TouchEnd: 'touchend',
    MouseOver: 'mouseover', MouseOut: 'mouseout', MouseMove: 'mousemove',
    DragStart: 'dragstart', DragMove: 'dragmove', DragEnd: 'dragend',
    Scroll: 'scroll', ScrollStart: 'scrollstart', ScrollEnd: 'scrollend',
    AnimationStart: 'start', AnimationStop: 'stop', AnimationEnd: 'end',
    StateSwitchStart: 'stateswitchstart', StateSwitchEnd: 'stateswitchend',
    // An emitter over a DOM element (or the window, the document): its handlers are removed by
    // the next run's reset.
    wrap: function (element) {
      var wrapper = new EventEmitter();
      wrapper.element = element;
      wrapper._listenerAdded = function (eventName) {
        if (this._bound && this._bound[eventName]) return;
        var bound = this._bound || (this._bound = {});
        var listener = bound[eventName] = function (event) { wrapper.emit(eventName, event, element); };
        listen(element, eventName, listener);
        runtime.domListeners.push({ element: element, eventName: eventName, listener: listener });
      };
      return wrapper;
    }
  };

  // ---- Run state and reset ----------------------------------------------------------------------

  // Everything a run of the program creates, so that the next run starts from a clean page.
  var runtime = {
    layers: [],
    animations: [],
    timers: [],
    domListeners: [],
    emitters: [],   // library objects whose handlers belong to the program (Screen, Canvas, Device)
    nextLayerId: 1,
    runCount: 0,
    reset: function () {
      runtime.animations.slice().forEach(function (animation) { animation.stop(); });
      runtime.animations.length = 0;
      runtime.timers.forEach(function (timer) {
        if (timer.interval) native.clearInterval.call(global, timer.id); else cancelLater(timer.id);
      });
      runtime.timers.length = 0;
      runtime.domListeners.forEach(function (entry) { native.removeEventListener.call(entry.element, entry.eventName, entry.listener); });
      runtime.domListeners.length = 0;
      programOwned.end();
      programOwned.begin();
      runtime.runCount++;
      runtime.emitters.forEach(function (emitter) { emitter.removeAllListeners(); });
      drag.cancel();
      runtime.layers.slice().forEach(function (layer) { layer._remove(); });
      runtime.layers.length = 0;
      runtime.nextLayerId = 1;
      if (Vorlen.Device && Vorlen.Device.screen) Vorlen.Device.screen.removeAllListeners();
      if (Vorlen.Device && Vorlen.Device.content) {
        Vorlen.Device.content.removeAllListeners();
        Vorlen.Device.content._children = [];
        Vorlen.Device.content.backgroundColor = Color.transparent();
        Vorlen.Device.content._element.style.perspective = '';
      }
      Canvas.backgroundColor = new Color('#FFFFFF');
      Canvas.image = '';
      printPanel.clear();
      missingImages.clear();
      highlight.clear();
      layerTree.scheduleReport();
    }
  };
  var VorlenDavuve = global.VorlenDavuve = global.VorlenDavuve || {};
  VorlenDavuve.runtime = runtime;

  // ---- Where each layer was made ----------------------------------------------------------------

  // The editor names the code of a layer by the type hash its compile gives the layer: "#L:C", the
  // 0-based CoffeeScript line and column where the layer's constructor call starts. Before each run
  // the application hands the page the places in the compiled program where constructor calls
  // start (1-based line and column of the evaluated program), each with the hash of the
  // CoffeeScript call it was compiled from: {"<line>": [[column, hash], ...]}. A new layer reads the
  // stack of its construction; the innermost frame of "app.js" whose line holds such a place names
  // it, with the place at or nearest before the frame's column (engines point a constructor call's
  // frame at its "new" or at a later character of the call), else the line's first place. A
  // subclass's constructor runs in lines without a place, so `new Card` of a class extending Layer
  // is named by the `new Card` call; a layer the library makes for another (a scroll component's
  // content) takes the name of the call that made the other. Without places (a page that compiles
  // the program itself) a layer is named after its class. A place may carry a third item: the name
  // the program gives the new layer there (`box = new Layer` gives "box"), which the layer panel
  // shows for a layer the program gave no `name`.
  var layerSites = {};
  runtime.setLayerSites = function (sites) {
    layerSites = {};
    if (!sites || typeof sites !== 'object') return;
    Object.keys(sites).forEach(function (line) {
      if (!Array.isArray(sites[line])) return;
      layerSites[line] = sites[line].filter(function (site) {
        return Array.isArray(site) && typeof site[0] === 'number' && typeof site[1] === 'string' &&
          (site[2] === undefined || typeof site[2] === 'string');
      }).sort(function (a, b) { return a[0] - b[0]; });
    });
  };
  // A frame of the program: in "app.js" where the engine honours the program's source name, else
  // in the page's own address, which an engine gives the scripts the application evaluates.
  function isProgramFile(file) {
    if (/(^|\/)app\.js$/.test(file)) return true;
    var page = String((global.location && global.location.href) || '').replace(/[?#].*$/, '');
    return page !== '' && file.replace(/[?#].*$/, '') === page;
  }
  runtime.layerSiteHash = function (stack) {
    var site = runtime.layerSite(stack);
    return site ? site[1] : null;
  };
  // The place (column, hash and perhaps the variable's name) where the stack's program made a layer.
  runtime.layerSite = function (stack) {
    var frames = String(stack || '').split('\n');
    for (var i = 0; i < frames.length; i++) {
      var place = /(?:^|[\s(@])([^\s()@]+):(\d+):(\d+)\)?\s*$/.exec(frames[i]);
      if (!place || !isProgramFile(place[1])) continue;
      var sites = hasOwn(layerSites, place[2]) ? layerSites[place[2]] : null;
      if (!sites || !sites.length) continue;
      var column = Number(place[3]), found = sites[0];
      for (var j = 0; j < sites.length && sites[j][0] <= column; j++) found = sites[j];
      return found;
    }
    return null;
  };
  function hasLayerSites() {
    for (var line in layerSites) if (hasOwn(layerSites, line)) return true;
    return false;
  }

  // One chain of animation frames drives every animation; time in seconds. A timer stands in for
  // a frame that does not come: some engines never paint a page without a GPU (WebKitGTK's
  // default renderer under a virtual X display), and animations must still move there.
  var Loop = {
    callbacks: [],
    pending: null,
    now: function () {
      return (global.performance && typeof global.performance.now === 'function' ? global.performance.now() : Date.now()) / 1000;
    },
    add: function (callback) {
      if (Loop.callbacks.indexOf(callback) < 0) Loop.callbacks.push(callback);
      Loop.request();
    },
    remove: function (callback) {
      var index = Loop.callbacks.indexOf(callback);
      if (index >= 0) Loop.callbacks.splice(index, 1);
    },
    request: function () {
      if (Loop.pending || !Loop.callbacks.length) return;
      var token = Loop.pending = {};
      var fire = function () { if (Loop.pending === token) Loop.tick(); };
      if (typeof native.requestAnimationFrame === 'function') native.requestAnimationFrame.call(global, fire);
      token.timer = later(fire, 50);
    },
    tick: function () {
      if (Loop.pending) cancelLater(Loop.pending.timer);
      Loop.pending = null;
      var now = Loop.now();
      Loop.callbacks.slice().forEach(function (callback) { guarded(callback, null, [now]); });
      Loop.request();
    }
  };
  Vorlen.Loop = Loop;

  // ---- Colour -----------------------------------------------------------------------------------

  var NAMED_COLOURS = {
    black: '#000000', white: '#FFFFFF', red: '#FF0000', green: '#008000', blue: '#0000FF', yellow: '#FFFF00',
    orange: '#FFA500', purple: '#800080', pink: '#FFC0CB', gray: '#808080', grey: '#808080', cyan: '#00FFFF',
    magenta: '#FF00FF', lime: '#00FF00', navy: '#000080', teal: '#008080', silver: '#C0C0C0', maroon: '#800000',
    olive: '#808000', brown: '#A52A2A', gold: '#FFD700'
  };

  function hslToRgb(h, s, l) {
    h = ((h % 360) + 360) % 360 / 360;
    if (s === 0) return [l * 255, l * 255, l * 255];
    function channel(t) {
      t = (t + 1) % 1;
      var q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
      if (t < 1 / 6) return p + (q - p) * 6 * t;
      if (t < 1 / 2) return q;
      if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
      return p;
    }
    return [channel(h + 1 / 3) * 255, channel(h) * 255, channel(h - 1 / 3) * 255];
  }

  function parseColour(value) {
    if (value instanceof Color) return [value.r, value.g, value.b, value.a];
    if (value && typeof value === 'object' && 'r' in value) return [value.r, value.g, value.b, 'a' in value ? value.a : 1];
    var text = String(value === undefined || value === null ? '' : value).trim().toLowerCase();
    if (text === '' || text === 'transparent' || text === 'clear') return [0, 0, 0, 0];
    if (hasOwn(NAMED_COLOURS, text)) text = NAMED_COLOURS[text].toLowerCase();
    var match = /^#?([0-9a-f]{3,8})$/.exec(text);
    if (match && [3, 4, 6, 8].indexOf(match[1].length) >= 0) {
      var hex = match[1];
      if (hex.length <= 4) hex = hex.split('').map(function (c) { return c + c; }).join('');
      return [parseInt(hex.slice(0, 2), 16), parseInt(hex.slice(2, 4), 16), parseInt(hex.slice(4, 6), 16),
        hex.length === 8 ? parseInt(hex.slice(6, 8), 16) / 255 : 1];
    }
    match = /^(rgba?|hsla?)\(([^)]*)\)$/.exec(text);
    if (match) {
      var parts = match[2].split(',').map(function (part) { return parseFloat(part); });
      var alpha = parts.length > 3 ? parts[3] : 1;
      if (match[1].charAt(0) === 'r') return [parts[0], parts[1], parts[2], alpha];
      var rgb = hslToRgb(parts[0], parts[1] / 100, parts[2] / 100);
      return [rgb[0], rgb[1], rgb[2], alpha];
    }
    return [0, 0, 0, 0];
  }

  function Color(value) {
    if (!(this instanceof Color)) return new Color(value);
    var rgba = parseColour(value);
    this.r = clamp(Math.round(rgba[0]), 0, 255);
    this.g = clamp(Math.round(rgba[1]), 0, 255);
    this.b = clamp(Math.round(rgba[2]), 0, 255);
    this.a = clamp(isNumber(rgba[3]) ? rgba[3] : 1, 0, 1);
    var r = this.r / 255, g = this.g / 255, b = this.b / 255;
    var max = Math.max(r, g, b), min = Math.min(r, g, b), l = (max + min) / 2, h = 0, s = 0;
    if (max !== min) {
      var d = max - min;
      s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
      if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
      else if (max === g) h = (b - r) / d + 2;
      else h = (r - g) / d + 4;
      h *= 60;
    }
    this.hue = h;
    this.saturation = s;
    this.lightness = l;
  }
  function fromHsl(h, s, l, a) {
    var rgb = hslToRgb(h, clamp(s, 0, 1), clamp(l, 0, 1));
    return new Color({ r: rgb[0], g: rgb[1], b: rgb[2], a: a });
  }
  Color.prototype.lighten = function (amount) { return fromHsl(this.hue, this.saturation, this.lightness + (amount || 10) / 100, this.a); };
  Color.prototype.darken = function (amount) { return fromHsl(this.hue, this.saturation, this.lightness - (amount || 10) / 100, this.a); };
  Color.prototype.saturate = function (amount) { return fromHsl(this.hue, this.saturation + (amount || 10) / 100, this.lightness, this.a); };
  Color.prototype.desaturate = function (amount) { return fromHsl(this.hue, this.saturation - (amount || 10) / 100, this.lightness, this.a); };
  Color.prototype.grayscale = function () { return fromHsl(this.hue, 0, this.lightness, this.a); };
  Color.prototype.alpha = function (alpha) { return new Color({ r: this.r, g: this.g, b: this.b, a: alpha }); };
  Color.prototype.mix = function (color, fraction) { return Color.mix(this, color, fraction); };
  Color.prototype.toHexString = function () {
    return '#' + [this.r, this.g, this.b].map(function (v) { return (v < 16 ? '0' : '') + v.toString(16); }).join('').toUpperCase();
  };
  Color.prototype.toRgbString = function () {
    return this.a === 1 ? 'rgb(' + this.r + ', ' + this.g + ', ' + this.b + ')'
      : 'rgba(' + this.r + ', ' + this.g + ', ' + this.b + ', ' + Math.round(this.a * 1000) / 1000 + ')';
  };
  Color.prototype.toHslString = function () {
    var h = Math.round(this.hue), s = Math.round(this.saturation * 100) + '%', l = Math.round(this.lightness * 100) + '%';
    return this.a === 1 ? 'hsl(' + h + ', ' + s + ', ' + l + ')' : 'hsla(' + h + ', ' + s + ', ' + l + ', ' + this.a + ')';
  };
  Color.prototype.toString = Color.prototype.toRgbString;
  Color.mix = function (colorA, colorB, fraction) {
    var a = new Color(colorA), b = new Color(colorB), f = clamp(isNumber(fraction) ? fraction : 0.5, 0, 1);
    return new Color({ r: a.r + (b.r - a.r) * f, g: a.g + (b.g - a.g) * f, b: a.b + (b.b - a.b) * f, a: a.a + (b.a - a.a) * f });
  };
  Color.random = function (alpha) {
    return new Color({ r: Math.random() * 255, g: Math.random() * 255, b: Math.random() * 255, a: isNumber(alpha) ? alpha : 1 });
  };
  Color.isColor = function (value) {
    if (value instanceof Color) return true;
    if (typeof value !== 'string') return false;
    var text = value.trim().toLowerCase();
    return hasOwn(NAMED_COLOURS, text) || text === 'transparent' || /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/.test(text) ||
      /^(rgba?|hsla?)\([^)]*\)$/.test(text);
  };
  Color.transparent = function () { return new Color('transparent'); };

  // ---- Curves -----------------------------------------------------------------------------------

  function bezier(x1, y1, x2, y2) {
    function sample(a1, a2, t) { return ((1 - 3 * a2 + 3 * a1) * t + (3 * a2 - 6 * a1)) * t * t + 3 * a1 * t; }
    return function (x) {
      if (x <= 0) return 0;
      if (x >= 1) return 1;
      var low = 0, high = 1, t = x;
      for (var i = 0; i < 30; i++) {
        var current = sample(x1, x2, t);
        if (Math.abs(current - x) < 1e-6) break;
        if (current < x) low = t; else high = t;
        t = (low + high) / 2;
      }
      return sample(y1, y2, t);
    };
  }
  var BEZIER_CURVES = { ease: [0.25, 0.1, 0.25, 1], 'ease-in': [0.42, 0, 1, 1], 'ease-out': [0, 0, 0.58, 1], 'ease-in-out': [0.42, 0, 0.58, 1] };

  // A damped spring from 0 to 1, sampled at 60 frames a second until it rests: its duration is
  // its own, whatever the animation's time says.
  function spring(tension, friction, velocity) {
    var position = 0, speed = velocity || 0, samples = [0], step = 1 / 60;
    for (var frame = 0; frame < 60 * 10; frame++) {
      var acceleration = tension * (1 - position) - friction * speed;
      speed += acceleration * step;
      position += speed * step;
      samples.push(position);
      if (Math.abs(1 - position) < 0.001 && Math.abs(speed) < 0.01) break;
    }
    samples[samples.length - 1] = 1;
    var curve = function (fraction) {
      var at = clamp(fraction, 0, 1) * (samples.length - 1), index = Math.floor(at);
      if (index >= samples.length - 1) return 1;
      return samples[index] + (samples[index + 1] - samples[index]) * (at - index);
    };
    curve.duration = (samples.length - 1) * step;
    return curve;
  }

  function parseCurve(text) {
    var name = String(text || 'ease').trim().toLowerCase();
    if (name === 'linear') return function (t) { return clamp(t, 0, 1); };
    if (hasOwn(BEZIER_CURVES, name)) return bezier.apply(null, BEZIER_CURVES[name]);
    var match = /^([a-z-]+)\(([^)]*)\)$/.exec(name);
    var numbers = match ? match[2].split(',').map(function (v) { return parseFloat(v); }) : [];
    if (match && (match[1] === 'bezier-curve' || match[1] === 'cubic-bezier') && numbers.length === 4) return bezier.apply(null, numbers);
    if (match && match[1] === 'spring') return spring(numbers[0] || 250, isNumber(numbers[1]) ? numbers[1] : 25, numbers[2] || 0);
    return bezier.apply(null, BEZIER_CURVES.ease);
  }
  Vorlen.parseCurve = parseCurve;

  // ---- Layer ------------------------------------------------------------------------------------

  var COLOUR_PROPERTIES = { backgroundColor: true, borderColor: true, shadowColor: true };
  var LAYER_DEFAULTS = {
    name: '', x: 0, y: 0, z: 0, width: 100, height: 100, opacity: 1, rotationX: 0, rotationY: 0, rotationZ: 0,
    scale: 1, scaleX: 1, scaleY: 1, originX: 0.5, originY: 0.5, visible: true, clip: false,
    borderWidth: 0, borderRadius: 0, shadowX: 0, shadowY: 0, shadowBlur: 0, shadowSpread: 0,
    image: '', html: '', blur: 0, brightness: 100, saturate: 100, hueRotate: 0, contrast: 100, grayscale: 0,
    force2d: false, ignoreEvents: false, draggable: false
  };
  var GEOMETRY = { x: true, y: true, width: true, height: true };
  var DEFAULT_BACKGROUND = 'rgba(0, 136, 255, 0.5)';
  // The layers' font: the phone systems' own sans-serif faces first, then the desktops'.
  var DEFAULT_FONT_FAMILY = 'Roboto, "Helvetica Neue", Helvetica, Arial, sans-serif';
  Vorlen.defaultFontFamily = DEFAULT_FONT_FAMILY;

  // DOM event names behind each layer event name; "tap" is a click. The touch events stand for
  // any pointer: a press, a move and a release of a mouse, a finger or a pen.
  var DOM_EVENTS = {
    click: ['click'], tap: ['click'], touchstart: POINTER.down, touchmove: POINTER.move,
    touchend: POINTER.up, mouseover: ['mouseover'], mouseout: ['mouseout'], mousemove: ['mousemove'],
    mouseup: ['mouseup'], mousedown: ['mousedown'], wheel: ['wheel']
  };

  function Layer(options) {
    if (!(this instanceof Layer)) return new Layer(options);
    options = options || {};
    this._properties = extend({}, LAYER_DEFAULTS);
    this._properties.backgroundColor = new Color(('image' in options) ? 'transparent' : DEFAULT_BACKGROUND);
    this._properties.borderColor = new Color('rgba(0, 0, 0, 0.5)');
    this._properties.shadowColor = new Color('rgba(0, 0, 0, 0.5)');
    this._children = [];
    this._parent = null;
    this._animations = [];
    this._domEvents = {};
    this._id = runtime.nextLayerId++;
    this._element = document.createElement('div');
    this._element.className = 'vorlen-layer';
    this._element.setAttribute('data-layer-id', String(this._id));
    this._element.style.position = 'absolute';
    this._element.style.left = '0px';
    this._element.style.top = '0px';
    this._element.style.boxSizing = 'border-box';
    this._element.style.backgroundSize = 'cover';
    this._element.style.backgroundPosition = 'center';
    this._element._layer = this;
    var site = hasLayerSites() ? runtime.layerSite(new Error().stack) : null;
    this._siteHash = site ? site[1] : null;
    this._siteName = site && site[2] ? site[2] : '';
    runtime.layers.push(this);

    var parent = options.parent || options.superLayer;
    if (parent) parent.addChild(this);
    else Layer.rootParent().appendChild(this._element);
    // The options are drawn once, when all are set: each would otherwise write every style of the
    // element again, which for a program of many layers is a good part of its run.
    this._renderDeferred = true;
    try {
      this._setFromOptions(options);
      this._states = new LayerStates(this);
    } finally {
      this._renderDeferred = false;
      this._render();
    }
    layerTree.scheduleReport();
  }
  inherit(Layer, EventEmitter);

  // Where a layer without a parent lives: the device's content, else the page.
  Layer.rootParent = function () {
    if (Vorlen.Device && Vorlen.Device.content && Vorlen.Device.content._element) return Vorlen.Device.content._element;
    return document.body || document.documentElement;
  };

  Layer.prototype._setFromOptions = function (options) {
    var skip = { parent: true, superLayer: true };
    for (var key in options) {
      if (hasOwn(options, key) && !skip[key]) this[key] = options[key];
    }
  };

  // A plain property of the layer: stored, then drawn.
  function defineLayerProperty(name) {
    Object.defineProperty(Layer.prototype, name, {
      configurable: true, enumerable: true,
      get: function () { return this._properties[name]; },
      set: function (value) {
        if (COLOUR_PROPERTIES[name]) value = new Color(value);
        else if (typeof LAYER_DEFAULTS[name] === 'number') {
          value = Number(value);
          if (!isFinite(value)) return; // a number that is none would leave the layer undrawable
        }
        else if (typeof LAYER_DEFAULTS[name] === 'boolean') value = !!value;
        else if (typeof LAYER_DEFAULTS[name] === 'string') value = value === null || value === undefined ? '' : String(value);
        var old = this._properties[name];
        this._properties[name] = value;
        this._render();
        if (old !== value && !(value instanceof Color)) this.emit('change:' + name, value);
        if (name === 'name' && old !== value) layerTree.scheduleReport();
        if (name === 'draggable') drag.enable(this, value);
        if (name === 'image' && old !== value) missingImages.check(value);
        if ((name === 'width' || name === 'height') && old !== value) this._sizeChanged();
        if (GEOMETRY[name] && this._parent && this._parent._childrenChanged) this._parent._childrenChanged();
      }
    });
  }
  Object.keys(LAYER_DEFAULTS).forEach(defineLayerProperty);
  Object.keys(COLOUR_PROPERTIES).forEach(defineLayerProperty);

  // A computed property; without a setter, assignments are ignored.
  function defineComputed(target, name, get, set) {
    Object.defineProperty(target, name, { configurable: true, enumerable: true, get: get, set: set || function () {} });
  }
  function defineAccessor(Type, name, get, set) { defineComputed(Type.prototype, name, get, set); }
  defineAccessor(Layer, 'id', function () { return this._id; });
  defineAccessor(Layer, 'rotation', function () { return this.rotationZ; }, function (v) { this.rotationZ = v; });
  defineAccessor(Layer, 'minX', function () { return this.x; }, function (v) { this.x = v; });
  defineAccessor(Layer, 'midX', function () { return this.x + this.width / 2; }, function (v) { this.x = v - this.width / 2; });
  defineAccessor(Layer, 'maxX', function () { return this.x + this.width; }, function (v) { this.x = v - this.width; });
  defineAccessor(Layer, 'minY', function () { return this.y; }, function (v) { this.y = v; });
  defineAccessor(Layer, 'midY', function () { return this.y + this.height / 2; }, function (v) { this.y = v - this.height / 2; });
  defineAccessor(Layer, 'maxY', function () { return this.y + this.height; }, function (v) { this.y = v - this.height; });
  defineAccessor(Layer, 'point', function () { return { x: this.x, y: this.y }; },
    function (p) { if (p) { if ('x' in p) this.x = p.x; if ('y' in p) this.y = p.y; } });
  defineAccessor(Layer, 'size', function () { return { width: this.width, height: this.height }; },
    function (s) { if (s) { if ('width' in s) this.width = s.width; if ('height' in s) this.height = s.height; } });
  defineAccessor(Layer, 'frame', function () { return { x: this.x, y: this.y, width: this.width, height: this.height }; },
    function (f) { this.point = f; this.size = f; });
  defineAccessor(Layer, 'style', function () { this._drawn = null; return this._element.style; },
    function (style) {
      this._drawn = null;
      if (style) for (var key in style) if (hasOwn(style, key)) this._element.style[key] = style[key];
    });
  defineAccessor(Layer, 'parent', function () { return this._parent; }, function (parent) {
    if (parent === this._parent) return;
    if (parent) parent.addChild(this);
    else { this._detach(); Layer.rootParent().appendChild(this._element); layerTree.scheduleReport(); }
  });
  defineAccessor(Layer, 'superLayer', function () { return this.parent; }, function (p) { this.parent = p; });
  defineAccessor(Layer, 'children', function () { return this._children.slice(); });
  defineAccessor(Layer, 'subLayers', function () { return this.children; });
  defineAccessor(Layer, 'siblings', function () {
    var self = this;
    var list = this._parent ? this._parent._children : runtime.layers.filter(function (l) { return !l._parent && !l._system; });
    return list.filter(function (layer) { return layer !== self; });
  });
  defineAccessor(Layer, 'screenFrame', function () {
    var x = this.x, y = this.y;
    for (var p = this._parent; p && !p._system; p = p._parent) { x += p.x; y += p.y; }
    return { x: x, y: y, width: this.width, height: this.height };
  });
  defineAccessor(Layer, 'contentFrame', function () {
    if (!this._children.length) return { x: 0, y: 0, width: 0, height: 0 };
    var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    this._children.forEach(function (c) {
      minX = Math.min(minX, c.x); minY = Math.min(minY, c.y); maxX = Math.max(maxX, c.maxX); maxY = Math.max(maxY, c.maxY);
    });
    return { x: minX, y: minY, width: maxX - minX, height: maxY - minY };
  });
  defineAccessor(Layer, 'states', function () { return this._states; });
  defineAccessor(Layer, 'isAnimating', function () { return this._animations.length > 0; });

  // Draws the layer's properties into its element's style. A declaration is written only when its
  // value differs from the one last written to this element: a change of one property (an
  // animation's frame moves x and y) then costs the engine one or two declarations instead of all.
  // Whoever reads the element's style through `layer.style` may change any declaration, so the next
  // drawing writes them all again (a declaration written later through a style object kept from
  // then stays until the property it draws changes).
  Layer.prototype._render = function () {
    var p = this._properties, element = this._element;
    if (!p || this._renderDeferred) return;
    if (!this._drawn || this._drawn.element !== element) this._drawn = { element: element, values: {} };
    var style = element.style, drawn = this._drawn.values;
    function draw(name, value) {
      if (drawn[name] === value) return;
      drawn[name] = value;
      style[name] = value;
    }
    var scaleX = p.scale * p.scaleX, scaleY = p.scale * p.scaleY;
    draw('width', p.width + 'px');
    draw('height', p.height + 'px');
    // A depth transform gives the element a composited layer of its own, which the engine paints
    // at the element's full size whatever scale the device is shown at; and each element around it
    // that is placed by a transform (the device, its screen and content) then needs one as well,
    // into which every other layer on the screen is painted again at full size: megabytes for a
    // phone's screen, which the page's heaps keep once freed. A layer that stays in the plane, also
    // while it animates or is dragged, is drawn with the layers around it at the size it is seen;
    // only one that turns or moves in depth is written with the depth transform.
    var flat = p.force2d || (!p.z && !p.rotationX && !p.rotationY);
    draw('transform', flat
      ? 'translate(' + p.x + 'px, ' + p.y + 'px) scale(' + scaleX + ', ' + scaleY + ') rotate(' + p.rotationZ + 'deg)'
      : 'translate3d(' + p.x + 'px, ' + p.y + 'px, ' + p.z + 'px) scale3d(' + scaleX + ', ' + scaleY + ', 1) rotateX(' +
        p.rotationX + 'deg) rotateY(' + p.rotationY + 'deg) rotateZ(' + p.rotationZ + 'deg)');
    draw('transformOrigin', (p.originX * 100) + '% ' + (p.originY * 100) + '%');
    draw('opacity', String(p.opacity));
    draw('display', p.visible ? 'block' : 'none');
    draw('overflow', p.clip ? 'hidden' : 'visible');
    draw('backgroundColor', p.backgroundColor ? p.backgroundColor.toRgbString() : '');
    draw('backgroundImage', p.image ? 'url("' + String(p.image).replace(/"/g, '%22') + '")' : '');
    draw('borderStyle', p.borderWidth > 0 ? 'solid' : 'none');
    draw('borderWidth', p.borderWidth + 'px');
    draw('borderColor', p.borderColor ? p.borderColor.toRgbString() : '');
    draw('borderRadius', p.borderRadius + 'px');
    draw('boxShadow', (p.shadowX || p.shadowY || p.shadowBlur || p.shadowSpread)
      ? p.shadowX + 'px ' + p.shadowY + 'px ' + p.shadowBlur + 'px ' + p.shadowSpread + 'px ' + p.shadowColor.toRgbString() : '');
    var filters = [];
    if (p.blur) filters.push('blur(' + p.blur + 'px)');
    if (p.brightness !== 100) filters.push('brightness(' + p.brightness + '%)');
    if (p.saturate !== 100) filters.push('saturate(' + p.saturate + '%)');
    if (p.hueRotate) filters.push('hue-rotate(' + p.hueRotate + 'deg)');
    if (p.contrast !== 100) filters.push('contrast(' + p.contrast + '%)');
    if (p.grayscale) filters.push('grayscale(' + p.grayscale + '%)');
    draw('filter', filters.join(' '));
    draw('pointerEvents', p.ignoreEvents ? 'none' : 'auto');
    if (this._renderedHtml !== p.html && (p.html || this._htmlElement)) {
      this._renderedHtml = p.html;
      if (!this._htmlElement) {
        this._htmlElement = document.createElement('div');
        this._htmlElement.className = 'vorlen-layer-html';
        // As large as the layer, so that the html can fill it and be laid out within it.
        this._htmlElement.style.cssText = 'position:absolute;left:0;top:0;width:100%;height:100%;';
        this._element.insertBefore(this._htmlElement, this._element.firstChild);
      }
      this._htmlElement.innerHTML = p.html;
    }
  };

  Layer.prototype.addChild = function (layer) {
    if (!layer || layer === this || layer._parent === this) return;
    for (var p = this; p; p = p._parent) if (p === layer) return; // no cycles
    layer._detach();
    layer._parent = this;
    this._children.push(layer);
    this._element.appendChild(layer._element);
    if (this._childrenChanged) this._childrenChanged();
    layerTree.scheduleReport();
  };
  Layer.prototype.removeChild = function (layer) {
    if (!layer || layer._parent !== this) return;
    layer._detach();
    Layer.rootParent().appendChild(layer._element);
    layerTree.scheduleReport();
  };
  Layer.prototype._detach = function () {
    var parent = this._parent;
    if (parent) {
      parent._children.splice(parent._children.indexOf(this), 1);
      this._parent = null;
      if (parent._childrenChanged) parent._childrenChanged();
    }
    if (this._element.parentNode) this._element.parentNode.removeChild(this._element);
  };
  Layer.prototype._reorder = function (element, before) {
    var container = this._element.parentNode;
    if (!container) return;
    container.insertBefore(this._element, before);
    if (this._parent) {
      var list = this._parent._children;
      list.splice(list.indexOf(this), 1);
      var next = before && before._layer, index = next ? list.indexOf(next) : -1;
      if (index < 0) list.push(this); else list.splice(index, 0, this);
    }
  };
  Layer.prototype.bringToFront = function () { this._reorder(this._element, null); };
  Layer.prototype.sendToBack = function () { if (this._element.parentNode) this._reorder(this._element, this._element.parentNode.firstChild); };
  Layer.prototype.placeBefore = function (layer) { if (layer) this._reorder(this._element, layer._element.nextSibling); };
  Layer.prototype.placeBehind = function (layer) { if (layer) this._reorder(this._element, layer._element); };

  // A new width or height: what is laid out by the layer's size follows it.
  Layer.prototype._sizeChanged = function () {
    this._children.forEach(function (child) { if (child instanceof BackgroundLayer) child._fit(); });
  };

  Layer.prototype._containerSize = function () {
    if (this._parent) return { width: this._parent.width, height: this._parent.height };
    return { width: Screen.width, height: Screen.height };
  };
  Layer.prototype.center = function () { this.centerX(); this.centerY(); };
  Layer.prototype.centerX = function (offset) { this.x = (this._containerSize().width - this.width) / 2 + (offset || 0); };
  Layer.prototype.centerY = function (offset) { this.y = (this._containerSize().height - this.height) / 2 + (offset || 0); };

  // Removes the layer for good: animations, handlers and children go with it.
  Layer.prototype.destroy = function () {
    this._remove();
    var index = runtime.layers.indexOf(this);
    if (index >= 0) runtime.layers.splice(index, 1);
    layerTree.scheduleReport();
  };
  Layer.prototype._remove = function () {
    this.animateStop();
    this._children.slice().forEach(function (child) { child.destroy(); });
    this._detach();
    this.removeAllListeners();
  };

  Layer.prototype.copy = function () {
    var options = {};
    var self = this;
    Object.keys(LAYER_DEFAULTS).concat(Object.keys(COLOUR_PROPERTIES)).forEach(function (key) { options[key] = self[key]; });
    if (this._parent) options.parent = this._parent;
    var copy = new this.constructor(options);
    this._children.forEach(function (child) { child.copy().parent = copy; });
    return copy;
  };

  Layer.prototype.convertPointToScreen = function (point) {
    var frame = this.screenFrame;
    return { x: frame.x + ((point && point.x) || 0), y: frame.y + ((point && point.y) || 0) };
  };
  Layer.prototype.childrenWithName = function (name) {
    return this._children.filter(function (child) { return child.name === name; });
  };

  Layer.prototype.animate = function (options) {
    options = extend({}, options || {});
    if (!options.properties) {
      var properties = {};
      for (var key in options) {
        if (hasOwn(options, key) && !/^(curve|time|delay|repeat|layer)$/.test(key)) { properties[key] = options[key]; delete options[key]; }
      }
      options.properties = properties;
    }
    options.layer = this;
    var animation = new Animation(options);
    animation.start();
    return animation;
  };
  Layer.prototype.animateStop = function () {
    this._animations.slice().forEach(function (animation) { animation.stop(); });
  };

  // Event handlers: a DOM listener is added the first time a handler asks for a DOM event.
  Layer.prototype._listenerAdded = function (eventName) {
    var self = this;
    (DOM_EVENTS[eventName] || []).forEach(function (domName) {
      var key = eventName + ':' + domName;
      if (self._domEvents[key]) return;
      self._domEvents[key] = true;
      listen(self._element, domName, function (event) {
        if (eventName === 'click' || eventName === 'tap') { if (drag.suppressClick(self, event)) return; }
        if (/^touch/.test(eventName) && isEmulatedMouse(event)) return;
        self.emit(eventName, event, self);
      });
    });
  };
  Layer.prototype.emit = function (eventName) {
    var args = Array.prototype.slice.call(arguments);
    if (args.length === 2) args.push(this); // handlers get (event, layer)
    EventEmitter.prototype.emit.apply(this, args);
  };
  [['onClick', 'click'], ['onTap', 'tap'], ['onTouchStart', 'touchstart'], ['onTouchEnd', 'touchend'],
    ['onMouseOver', 'mouseover'], ['onMouseOut', 'mouseout'], ['onDragStart', 'dragstart'], ['onDragMove', 'dragmove'],
    ['onDragEnd', 'dragend'], ['onAnimationEnd', 'end']].forEach(function (pair) {
    Layer.prototype[pair[0]] = function (handler) { return this.on(pair[1], handler); };
  });

  Layer.select = function (selector) {
    var name = String(selector || '');
    for (var i = 0; i < runtime.layers.length; i++) if (runtime.layers[i].name === name) return runtime.layers[i];
    return null;
  };
  Layer.prototype.toString = function () { return '<' + this.constructor.name + ' id:' + this.id + ' name:' + this.name + '>'; };

  // A layer that belongs to the library (the device's screen and content): not the program's, so
  // neither reset nor the layer tree sees it.
  function systemLayer(element, options) {
    var layer = new Layer(options);
    runtime.layers.splice(runtime.layers.indexOf(layer), 1);
    runtime.nextLayerId--;
    layer._id = 0;
    layer._system = true;
    if (layer._element.parentNode) layer._element.parentNode.removeChild(layer._element);
    layer._element = element;
    element._layer = layer;
    layer._render();
    return layer;
  }

  // ---- States -----------------------------------------------------------------------------------

  function LayerStates(layer) {
    this._layer = layer;
    this._states = { 'default': this._snapshot() };
    this._order = ['default'];
    this.current = 'default';
    this.previous = 'default';
    this.animationOptions = {};
  }
  LayerStates.prototype._snapshot = function () {
    var values = {}, layer = this._layer;
    ['x', 'y', 'z', 'width', 'height', 'opacity', 'rotationX', 'rotationY', 'rotationZ', 'scale', 'scaleX', 'scaleY',
      'originX', 'originY', 'borderRadius', 'borderWidth', 'backgroundColor', 'borderColor', 'visible', 'clip',
      'shadowX', 'shadowY', 'shadowBlur', 'shadowSpread', 'shadowColor', 'blur', 'brightness', 'saturate', 'hueRotate',
      'contrast', 'grayscale'].forEach(function (key) {
      values[key] = layer[key];
    });
    return values;
  };
  LayerStates.prototype.add = function (states, properties) {
    if (typeof states === 'string') { var one = {}; one[states] = properties; states = one; }
    for (var name in states) {
      if (!hasOwn(states, name)) continue;
      if (!hasOwn(this._states, name)) this._order.push(name);
      this._states[name] = extend({}, states[name]);
    }
  };
  LayerStates.prototype._enter = function (name, instant, options) {
    if (!hasOwn(this._states, name)) return;
    var layer = this._layer, self = this, properties = this._states[name];
    this.previous = this.current;
    this.current = name;
    layer.emit('stateswitchstart', this.previous, name);
    if (instant) {
      for (var key in properties) if (hasOwn(properties, key)) layer[key] = properties[key];
      layer.emit('stateswitchend', this.previous, name);
      return;
    }
    var animation = layer.animate(extend({}, this.animationOptions, options || {}, { properties: properties }));
    animation.on('end', function () { layer.emit('stateswitchend', self.previous, name); });
  };
  LayerStates.prototype['switch'] = function (name, options) { this._enter(name, false, options); };
  LayerStates.prototype.switchInstant = function (name) { this._enter(name, true); };
  LayerStates.prototype.next = function () {
    var names = Array.prototype.slice.call(arguments);
    if (names.length === 1 && Array.isArray(names[0])) names = names[0];
    if (!names.length) names = this._order;
    var index = names.indexOf(this.current);
    this['switch'](names[(index + 1) % names.length]);
  };
  Object.defineProperty(LayerStates.prototype, 'states', { get: function () { return this._order.slice(); } });

  // ---- Animation --------------------------------------------------------------------------------

  function Animation(options) {
    if (!(this instanceof Animation)) return new Animation(options);
    options = options || {};
    this.options = {
      layer: options.layer || null,
      properties: extend({}, options.properties || {}),
      curve: options.curve || 'ease',
      time: isNumber(options.time) ? options.time : 1,
      delay: isNumber(options.delay) ? options.delay : 0,
      repeat: isNumber(options.repeat) ? options.repeat : 0
    };
    this._running = false;
    this._step = this._step.bind(this);
  }
  inherit(Animation, EventEmitter);
  defineAccessor(Animation, 'isAnimating', function () { return this._running; });

  Animation.prototype.start = function () {
    var layer = this.options.layer;
    if (!layer || this._running) return false;
    // An animation of the same property on the same layer gives way to the newer one.
    var keys = Object.keys(this.options.properties);
    layer._animations.slice().forEach(function (other) {
      if (Object.keys(other.options.properties).some(function (key) { return keys.indexOf(key) >= 0; })) other.stop();
    });
    this._curve = parseCurve(this.options.curve);
    this._duration = this._curve.duration || Math.max(0, this.options.time);
    this._repeatsLeft = this.options.repeat;
    this._running = true;
    this._startTime = null;
    this._from = null;
    layer._animations.push(this);
    runtime.animations.push(this);
    Loop.add(this._step);
    return true;
  };

  Animation.prototype._begin = function () {
    var layer = this.options.layer, from = {}, properties = this.options.properties;
    for (var key in properties) if (hasOwn(properties, key)) from[key] = layer[key];
    this._from = from;
    this.emit('start', this, layer);
    layer.emit('start', this, layer);
  };

  Animation.prototype._step = function (now) {
    if (!this._running) return;
    if (this._startTime === null) this._startTime = now + this.options.delay;
    if (now < this._startTime) return;
    if (!this._from) this._begin();
    var fraction = this._duration > 0 ? (now - this._startTime) / this._duration : 1;
    this._apply(this._curve(Math.min(1, fraction)));
    if (fraction < 1) return;
    if (this._repeatsLeft > 0) {
      this._repeatsLeft--;
      this._apply(0);
      this._startTime = now;
      return;
    }
    this._finish();
    this.emit('end', this, this.options.layer);
    this.options.layer.emit('end', this, this.options.layer);
  };

  Animation.prototype._apply = function (progress) {
    var layer = this.options.layer, properties = this.options.properties;
    for (var key in properties) {
      if (!hasOwn(properties, key)) continue;
      var from = this._from[key], to = properties[key];
      // A layer that becomes visible shows from the start (to fade in), one that hides at the end.
      if (typeof from === 'boolean' || typeof to === 'boolean') { if (progress >= 1 || (to && progress > 0)) layer[key] = to; }
      else if (COLOUR_PROPERTIES[key] || from instanceof Color) layer[key] = Color.mix(from, to, progress);
      else if (isNumber(Number(from)) && isNumber(Number(to))) layer[key] = Number(from) + (Number(to) - Number(from)) * progress;
      else if (progress >= 1) layer[key] = to;
    }
  };

  Animation.prototype._finish = function () {
    this._running = false;
    Loop.remove(this._step);
    var layer = this.options.layer, index = layer._animations.indexOf(this);
    if (index >= 0) layer._animations.splice(index, 1);
    index = runtime.animations.indexOf(this);
    if (index >= 0) runtime.animations.splice(index, 1);
  };
  Animation.prototype.stop = function () {
    if (!this._running) return;
    this._finish();
    this.emit('stop', this, this.options.layer);
    this.options.layer.emit('stop', this, this.options.layer);
  };
  Animation.prototype.copy = function () { return new Animation(this.options); };
  // The animation back to where this one started (or to the layer's present values).
  Animation.prototype.reverse = function () {
    var layer = this.options.layer, back = {};
    for (var key in this.options.properties) {
      if (hasOwn(this.options.properties, key)) back[key] = this._from ? this._from[key] : layer[key];
    }
    return new Animation(extend({}, this.options, { properties: back }));
  };

  // ---- Dragging ---------------------------------------------------------------------------------

  // One drag at a time, followed on the document so that a fast pointer cannot escape the layer.
  // A target provides begin(event), move(delta, event, velocity), end(event, velocity); a target
  // that moves one way only says so with axes() -> {x, y} (a scroll component).
  //
  // The drag belongs to the target nearest the pointer, as a press reaches the innermost layer
  // first. But a press on a target that moves one way only, inside another that moves the other
  // way (a horizontal row of cards in a vertical feed), is first only a press: once the pointer
  // has gone far enough to show its way, the drag goes to the nearest of them that moves that way,
  // as on phones. The drag is measured from the press, so the pointer's first points are not lost.
  // How far the pointer goes before its way counts, in the page's pixels (a finger's width is the
  // same whatever the scale the device is drawn at).
  var DIRECTION_SLOP = 8;
  var drag = {
    active: null,
    moved: false,
    lastClickBlock: null,
    clickAfterDrag: null,
    enable: function (layer, enabled) {
      if (!enabled || layer._dragHooked) return;
      layer._dragHooked = true;
      drag.attach(layer._element, layer, {
        begin: function (event) {
          this.origin = { x: layer.x, y: layer.y };
          layer._isDragging = false;
        },
        move: function (delta, event) {
          if (!layer.draggable) return;
          if (!layer._isDragging) { layer._isDragging = true; layer.emit('dragstart', event, layer); }
          layer.x = this.origin.x + delta.x;
          layer.y = this.origin.y + delta.y;
          layer.emit('dragmove', event, layer);
        },
        end: function (event) {
          if (layer._isDragging) { layer._isDragging = false; layer.emit('dragend', event, layer); }
        }
      });
    },
    attach: function (element, layer, target) {
      if (target.axes) layer._axesTarget = target;
      // A press on a layer inside this one has reached its own target first, and one drag is all
      // there is; the press itself goes on up to the layers around it, the screen and the canvas.
      function start(event) {
        if (!isMainPress(event) || isEmulatedMouse(event)) return;
        if (drag.active) return;
        var point = drag.point(event);
        var candidates = drag.candidates(layer, target);
        drag.active = { candidates: candidates, target: candidates.length === 1 ? target : null, layer: layer,
          start: point, last: point, lastTime: Date.now(), velocity: { x: 0, y: 0 }, pointerId: event.pointerId };
        drag.moved = false;
        guarded(target.begin, target, [event]);
      }
      POINTER.down.forEach(function (type) { listen(element, type, start); });
    },
    // The pressed target first, then for each way it does not move the nearest layer around it
    // that moves that way.
    candidates: function (layer, target) {
      var list = [{ target: target, layer: layer }];
      if (!target.axes) return list;
      var covered = target.axes();
      for (var p = layer._parent; p && !(covered.x && covered.y); p = p._parent) {
        var outer = p._axesTarget;
        if (!outer) continue;
        var axes = outer.axes();
        if ((axes.x && !covered.x) || (axes.y && !covered.y)) {
          list.push({ target: outer, layer: p });
          covered = { x: covered.x || axes.x, y: covered.y || axes.y };
        }
      }
      return list;
    },
    // The pointer has shown its way: the nearest candidate that moves that way takes the drag (the
    // pressed one when none does), and the pressed one, if it is not that, lets go.
    choose: function (active, delta, event) {
      var axis = Math.abs(delta.x) > Math.abs(delta.y) ? 'x' : 'y';
      var chosen = active.candidates[0];
      for (var i = 0; i < active.candidates.length; i++) {
        if (active.candidates[i].target.axes()[axis]) { chosen = active.candidates[i]; break; }
      }
      var pressed = active.candidates[0];
      active.target = chosen.target;
      active.layer = chosen.layer;
      if (chosen === pressed) return;
      guarded(pressed.target.end, pressed.target, [event, { x: 0, y: 0 }]);
      guarded(chosen.target.begin, chosen.target, [event]);
    },
    point: function (event) {
      var source = event.touches && event.touches.length ? event.touches[0] : (event.changedTouches && event.changedTouches[0]) || event;
      return { x: source.clientX || 0, y: source.clientY || 0 };
    },
    move: function (event) {
      var active = drag.active;
      if (!active || isEmulatedMouse(event) || !drag.isActivePointer(event)) return;
      var point = drag.point(event), scale = Vorlen.Device ? Vorlen.Device._pointScale() : 1;
      var now = Date.now(), elapsed = Math.max(1, now - active.lastTime);
      active.velocity = { x: (point.x - active.last.x) / scale / elapsed, y: (point.y - active.last.y) / scale / elapsed };
      active.last = point;
      active.lastTime = now;
      var delta = { x: (point.x - active.start.x) / scale, y: (point.y - active.start.y) / scale };
      if (Math.abs(delta.x) + Math.abs(delta.y) > 0) drag.moved = true;
      if (event.cancelable && event.type === 'touchmove') event.preventDefault();
      if (!active.target) {
        if (Math.max(Math.abs(point.x - active.start.x), Math.abs(point.y - active.start.y)) < DIRECTION_SLOP) return;
        drag.choose(active, delta, event);
      }
      guarded(active.target.move, active.target, [delta, event, active.velocity]);
    },
    end: function (event) {
      var active = drag.active;
      if (!active || isEmulatedMouse(event) || !drag.isActivePointer(event)) return;
      drag.active = null;
      if (drag.moved) drag.lastClickBlock = active.layer;
      var target = active.target || active.candidates[0].target;
      guarded(target.end, target, [event, active.velocity]);
    },
    // Another finger on the screen neither moves nor ends the drag of the first.
    isActivePointer: function (event) {
      return event.pointerId === undefined || drag.active.pointerId === undefined || event.pointerId === drag.active.pointerId;
    },
    cancel: function () { drag.active = null; drag.moved = false; drag.lastClickBlock = null; drag.clickAfterDrag = null; },
    // A click that ends a drag is not a click on the dragged layer, nor on a layer inside it. The
    // click is recognised once, before any handler hears it, so that every layer (and the screen
    // and the canvas) that hears it agrees.
    suppressClick: function (layer, event) {
      var after = drag.clickAfterDrag;
      if (!after || after.event !== event) return false;
      for (var p = layer; p; p = p._parent) if (p === after.layer) return true;
      return false;
    },
    // Whether a click ends a drag at all: the screen and the canvas, around every layer, hear none.
    endsDrag: function (event) {
      return !!drag.clickAfterDrag && drag.clickAfterDrag.event === event;
    }
  };
  // A new press forgets the drag before it, whether or not that drag ended in a click.
  POINTER.down.forEach(function (type) {
    listen(document, type, function (event) { if (!isEmulatedMouse(event)) { drag.lastClickBlock = null; drag.clickAfterDrag = null; } }, true);
  });
  listen(document, 'click', function (event) {
    drag.clickAfterDrag = drag.lastClickBlock ? { event: event, layer: drag.lastClickBlock } : null;
    drag.lastClickBlock = null;
  }, true);
  POINTER.move.forEach(function (type) { listen(document, type, drag.move, { passive: false }); });
  POINTER.up.concat(POINTER.cancel).forEach(function (type) { listen(document, type, drag.end); });

  // ---- Background, video ------------------------------------------------------------------------

  // A layer that fills its parent (or the screen) behind everything else.
  function BackgroundLayer(options) {
    if (!(this instanceof BackgroundLayer)) return new BackgroundLayer(options);
    options = extend({ backgroundColor: '#FFFFFF', name: 'Background' }, options || {});
    Layer.call(this, options);
    this._fit();
    this.sendToBack();
  }
  inherit(BackgroundLayer, Layer);
  // Fills its parent, or the screen: called again whenever the parent or the screen changes size.
  BackgroundLayer.prototype._fit = function () {
    var size = this._containerSize();
    this.x = 0; this.y = 0; this.width = size.width; this.height = size.height;
  };
  BackgroundLayer.fitAllToScreen = function () {
    runtime.layers.forEach(function (layer) { if (layer instanceof BackgroundLayer && !layer._parent) layer._fit(); });
  };

  function VideoLayer(options) {
    if (!(this instanceof VideoLayer)) return new VideoLayer(options);
    options = extend({ backgroundColor: 'transparent' }, options || {});
    this._player = document.createElement('video');
    Layer.call(this, options);
    this._player.style.width = '100%';
    this._player.style.height = '100%';
    this._element.appendChild(this._player);
  }
  inherit(VideoLayer, Layer);
  defineAccessor(VideoLayer, 'player', function () { return this._player; });
  defineAccessor(VideoLayer, 'video', function () { return this._player.getAttribute('src') || ''; },
    function (src) { this._player.setAttribute('src', String(src || '')); });

  // ---- Scrolling and paging ---------------------------------------------------------------------

  function ScrollComponent(options) {
    if (!(this instanceof ScrollComponent)) return new ScrollComponent(options);
    options = extend({ backgroundColor: 'transparent', clip: true, width: Screen.width, height: Screen.height }, options || {});
    this._scroll = {
      scrollHorizontal: true, scrollVertical: true, speedX: 1, speedY: 1, directionLock: false,
      mouseWheelEnabled: false, contentInset: { top: 0, right: 0, bottom: 0, left: 0 }
    };
    this._isDragging = false;
    this._velocity = { x: 0, y: 0 };
    Layer.call(this, { parent: options.parent || options.superLayer });
    this.content = new Layer({ parent: this, name: 'content', backgroundColor: 'transparent' });
    var self = this;
    this.content._childrenChanged = function () { self.updateContent(); };
    this._setFromOptions(options);
    this.updateContent();
    this._hookScrolling();
  }
  inherit(ScrollComponent, Layer);
  ['scrollHorizontal', 'scrollVertical', 'speedX', 'speedY', 'directionLock', 'mouseWheelEnabled', 'contentInset'].forEach(function (key) {
    defineAccessor(ScrollComponent, key, function () { return this._scroll[key]; }, function (value) {
      if (key !== 'contentInset') { this._scroll[key] = value; return; }
      // The content keeps its scroll point and moves by the change of the inset.
      var point = this.content ? this.scrollPoint : null, inset = {};
      ['top', 'right', 'bottom', 'left'].forEach(function (side) {
        var number = value && typeof value === 'object' ? Number(value[side]) : 0;
        inset[side] = isFinite(number) ? number : 0;
      });
      this._scroll.contentInset = inset;
      if (!this.content) return;
      this.updateContent();
      this._showScrollPoint(this._clampedPoint(point));
    });
  });
  // The scroll point is measured from the content's resting place, which the inset's top and left
  // move into the component: scrolled to 0, the content's corner sits at (left, top).
  defineAccessor(ScrollComponent, 'scrollX', function () { return this.content ? this._scroll.contentInset.left - this.content.x : 0; },
    function (v) { if (this.content) { this.content.x = this._scroll.contentInset.left - v; this.emit('scroll', null, this); } });
  defineAccessor(ScrollComponent, 'scrollY', function () { return this.content ? this._scroll.contentInset.top - this.content.y : 0; },
    function (v) { if (this.content) { this.content.y = this._scroll.contentInset.top - v; this.emit('scroll', null, this); } });
  ScrollComponent.prototype._showScrollPoint = function (point) {
    this.content.x = this._scroll.contentInset.left - point.x;
    this.content.y = this._scroll.contentInset.top - point.y;
  };
  defineAccessor(ScrollComponent, 'scrollPoint', function () { return { x: this.scrollX, y: this.scrollY }; },
    function (p) { if (p) { if ('x' in p) this.scrollX = p.x; if ('y' in p) this.scrollY = p.y; } });
  defineAccessor(ScrollComponent, 'scrollFrame', function () {
    return { x: this.scrollX, y: this.scrollY, width: this.width, height: this.height };
  }, function (f) { this.scrollPoint = f; });
  defineAccessor(ScrollComponent, 'isDragging', function () { return this._isDragging; });
  defineAccessor(ScrollComponent, 'isMoving', function () { return this._isDragging || (!!this.content && this.content.isAnimating); });
  defineAccessor(ScrollComponent, 'velocity', function () { return { x: this._velocity.x, y: this._velocity.y }; });

  // The content layer grows to hold its children and never shrinks below the component's room
  // inside the inset.
  ScrollComponent.prototype.updateContent = function () {
    if (!this.content) return;
    var inset = this._scroll.contentInset, frame = this.content.contentFrame;
    var width = this.content._children.length ? frame.x + frame.width : 0;
    var height = this.content._children.length ? frame.y + frame.height : 0;
    this.content._properties.width = Math.max(this.width - inset.left - inset.right, width);
    this.content._properties.height = Math.max(this.height - inset.top - inset.bottom, height);
    this.content._render();
  };
  // How far the content may be scrolled: from 0 to where its far end, and the inset after it,
  // meet the component's far edge.
  ScrollComponent.prototype._scrollRange = function () {
    var inset = this._scroll.contentInset;
    return {
      x: Math.max(0, inset.left + this.content.width + inset.right - this.width),
      y: Math.max(0, inset.top + this.content.height + inset.bottom - this.height)
    };
  };
  ScrollComponent.prototype._clampedPoint = function (point) {
    var range = this._scrollRange();
    return { x: clamp(point.x, 0, range.x), y: clamp(point.y, 0, range.y) };
  };
  ScrollComponent.prototype._sizeChanged = function () {
    Layer.prototype._sizeChanged.call(this);
    if (this.content) this.updateContent();
  };
  ScrollComponent.prototype._hookScrolling = function () {
    var self = this;
    drag.attach(this._element, this, {
      axes: function () { return { x: !!self._scroll.scrollHorizontal, y: !!self._scroll.scrollVertical }; },
      begin: function () {
        this.stopped = self.content.isAnimating;
        self.content.animateStop();
        this.origin = self.scrollPoint;
        this.locked = null;
      },
      move: function (delta, event, velocity) {
        var range = self._scrollRange(), inset = self._scroll.contentInset;
        if (!self._isDragging) { self._isDragging = true; self.emit('scrollstart', event, self); self.emit('dragstart', event, self); }
        if (self._scroll.directionLock && !this.locked && Math.abs(delta.x) + Math.abs(delta.y) > 5) {
          this.locked = Math.abs(delta.x) > Math.abs(delta.y) ? 'x' : 'y';
        }
        var x = this.origin.x - delta.x * self._scroll.speedX, y = this.origin.y - delta.y * self._scroll.speedY;
        // Past the ends the content follows at half speed.
        function resist(value, low, high) { return value < low ? low + (value - low) / 2 : value > high ? high + (value - high) / 2 : value; }
        if (self._scroll.scrollHorizontal && this.locked !== 'y') self.content.x = inset.left - resist(x, 0, range.x);
        if (self._scroll.scrollVertical && this.locked !== 'x') self.content.y = inset.top - resist(y, 0, range.y);
        self._velocity = { x: -velocity.x, y: -velocity.y };
        self.emit('scroll', event, self);
        self.emit('dragmove', event, self);
      },
      end: function (event, velocity) {
        // A press that stopped the content on its way back in (or to a page) and moved nothing
        // lets it go on there: the content never stays where it cannot rest.
        if (!self._isDragging) { if (this.stopped) self._settle(); return; }
        self._isDragging = false;
        self.emit('dragend', event, self);
        self._release({ x: self._scroll.scrollHorizontal ? -velocity.x : 0, y: self._scroll.scrollVertical ? -velocity.y : 0 });
      }
    });
    listen(this._element, 'wheel', function (event) {
      if (!self._scroll.mouseWheelEnabled) return;
      var target = self._clampedPoint({ x: self.scrollX + (self._scroll.scrollHorizontal ? event.deltaX : 0),
        y: self.scrollY + (self._scroll.scrollVertical ? event.deltaY : 0) });
      self.scrollPoint = target;
      if (event.cancelable) event.preventDefault();
    });
  };
  // After a drag: glide on with the pointer's speed (in points per millisecond), then settle
  // inside the content.
  ScrollComponent.prototype._release = function (velocity) {
    var target = this._clampedPoint({ x: this.scrollX + velocity.x * 250, y: this.scrollY + velocity.y * 250 });
    this._glideTo(target);
  };
  ScrollComponent.prototype._settle = function () {
    var point = this.scrollPoint, target = this._clampedPoint(point);
    if (Math.abs(target.x - point.x) > 0.5 || Math.abs(target.y - point.y) > 0.5) this._glideTo(target);
  };
  ScrollComponent.prototype._glideTo = function (point) {
    var self = this;
    var inset = this._scroll.contentInset;
    var animation = this.content.animate({ properties: { x: inset.left - point.x, y: inset.top - point.y }, curve: 'ease-out', time: 0.4 });
    var onFrame = function () { self.emit('scroll', null, self); };
    animation.on('end', function () { self._velocity = { x: 0, y: 0 }; self.emit('scrollend', null, self); });
    Loop.add(function follow() { if (!animation.isAnimating) Loop.remove(follow); else onFrame(); });
    return animation;
  };
  ScrollComponent.prototype.scrollToPoint = function (point, animate) {
    var target = this._clampedPoint(extend(this.scrollPoint, point || {}));
    if (animate === false) { this.scrollPoint = target; return; }
    this._glideTo(target);
  };
  ScrollComponent.prototype.scrollToLayer = function (layer, animate) {
    if (!layer) return;
    var x = 0, y = 0;
    for (var p = layer; p && p !== this.content; p = p._parent) { x += p.x; y += p.y; }
    this.scrollToPoint({ x: x, y: y }, animate);
  };
  ScrollComponent.wrap = function (layer) {
    var scroll = new ScrollComponent({ x: layer.x, y: layer.y, width: layer.width, height: layer.height, parent: layer.parent });
    scroll.name = layer.name;
    layer.parent = scroll.content;
    layer.x = 0;
    layer.y = 0;
    scroll.updateContent();
    return scroll;
  };

  function PageComponent(options) {
    if (!(this instanceof PageComponent)) return new PageComponent(options);
    this._page = { originX: 0.5, originY: 0.5, velocityThreshold: 0.1 };
    this._current = null;
    this._previous = null;
    ScrollComponent.call(this, extend({ directionLock: true }, options || {}));
  }
  inherit(PageComponent, ScrollComponent);
  ['originX', 'originY', 'velocityThreshold'].forEach(function (key) {
    defineAccessor(PageComponent, key, function () { return this._page ? this._page[key] : LAYER_DEFAULTS[key]; },
      function (value) { this._page[key] = Number(value); });
  });
  PageComponent.prototype._pages = function () { return this.content ? this.content._children.slice() : []; };
  // Where the scroll point must be to show a page at the component's origin.
  PageComponent.prototype._pointFor = function (page) {
    var inset = this._scroll.contentInset;
    return this._clampedPoint({ x: inset.left + page.x - this._page.originX * (this.width - page.width),
      y: inset.top + page.y - this._page.originY * (this.height - page.height) });
  };
  PageComponent.prototype._nearestPage = function () {
    var self = this, best = null, bestDistance = Infinity, point = this.scrollPoint;
    this._pages().forEach(function (page) {
      var target = self._pointFor(page), distance = Math.abs(target.x - point.x) + Math.abs(target.y - point.y);
      if (distance < bestDistance) { best = page; bestDistance = distance; }
    });
    return best;
  };
  defineAccessor(PageComponent, 'currentPage', function () { return this._current || this._nearestPage(); });
  defineAccessor(PageComponent, 'previousPage', function () { return this._previous; });
  PageComponent.prototype._setCurrent = function (page) {
    if (!page || page === this._current) return;
    this._previous = this._current;
    this._current = page;
    this.emit('change:currentPage', page, this);
  };
  PageComponent.prototype.addPage = function (page, direction) {
    if (!page) return;
    var pages = this._pages(), vertical = /^(bottom|down)$/i.test(direction || '');
    var x = 0, y = 0;
    pages.forEach(function (p) { if (vertical) y = Math.max(y, p.maxY); else x = Math.max(x, p.maxX); });
    if (vertical && pages.length) x = pages[pages.length - 1].x;
    if (!vertical && pages.length) y = pages[pages.length - 1].y;
    page.parent = this.content;
    page.x = x;
    page.y = y;
    this.updateContent();
    if (!this._current) this._current = page;
  };
  PageComponent.prototype.nextPage = function (direction, fromPage) {
    var from = fromPage || this.currentPage;
    if (!from) return null;
    var dir = String(direction || 'right').toLowerCase(), best = null, bestDistance = Infinity;
    this._pages().forEach(function (page) {
      if (page === from) return;
      var dx = page.midX - from.midX, dy = page.midY - from.midY, ahead;
      if (dir === 'right') ahead = dx > 0 && Math.abs(dy) < from.height / 2;
      else if (dir === 'left') ahead = dx < 0 && Math.abs(dy) < from.height / 2;
      else if (dir === 'down' || dir === 'bottom') ahead = dy > 0 && Math.abs(dx) < from.width / 2;
      else ahead = dy < 0 && Math.abs(dx) < from.width / 2;
      var distance = Math.abs(dx) + Math.abs(dy);
      if (ahead && distance < bestDistance) { best = page; bestDistance = distance; }
    });
    return best;
  };
  PageComponent.prototype.snapToPage = function (page, animate) {
    if (!page) return;
    this._setCurrent(page);
    this.scrollToPoint(this._pointFor(page), animate);
  };
  PageComponent.prototype.snapToNextPage = function (direction, animate) {
    var page = this.nextPage(direction);
    this.snapToPage(page || this.currentPage, animate);
  };
  function pageIndex(pages, page, key) {
    var positions = [];
    pages.forEach(function (p) { if (positions.indexOf(p[key]) < 0) positions.push(p[key]); });
    positions.sort(function (a, b) { return a - b; });
    return page ? positions.indexOf(page[key]) : -1;
  }
  PageComponent.prototype.horizontalPageIndex = function (page) { return pageIndex(this._pages(), page, 'x'); };
  PageComponent.prototype.verticalPageIndex = function (page) { return pageIndex(this._pages(), page, 'y'); };
  // After a drag: a quick flick turns one page; otherwise the nearest page settles in.
  PageComponent.prototype._release = function (velocity) {
    var threshold = this._page.velocityThreshold, current = this._current || this._nearestPage();
    var nearest = this._nearestPage(), page = nearest;
    if (Math.abs(velocity.x) > threshold && Math.abs(velocity.x) >= Math.abs(velocity.y)) {
      page = this.nextPage(velocity.x > 0 ? 'right' : 'left', current) || nearest;
    } else if (Math.abs(velocity.y) > threshold) {
      page = this.nextPage(velocity.y > 0 ? 'down' : 'up', current) || nearest;
    }
    if (!page) { ScrollComponent.prototype._release.call(this, velocity); return; }
    this.snapToPage(page, true);
  };
  PageComponent.prototype._settle = function () {
    var page = this._nearestPage();
    if (!page) { ScrollComponent.prototype._settle.call(this); return; }
    var point = this.scrollPoint, target = this._pointFor(page);
    if (Math.abs(target.x - point.x) > 0.5 || Math.abs(target.y - point.y) > 0.5) this.snapToPage(page, true);
  };
  PageComponent.wrap = function (layer) {
    var pages = new PageComponent({ x: layer.x, y: layer.y, width: layer.width, height: layer.height, parent: layer.parent });
    pages.name = layer.name;
    pages.addPage(layer);
    return pages;
  };

  function SliderComponent(options) {
    if (!(this instanceof SliderComponent)) return new SliderComponent(options);
    options = extend({ width: 300, height: 10, borderRadius: 5, backgroundColor: '#CCCCCC' }, options || {});
    this._slider = { min: 0, max: 1, value: 0.5, knobSize: 30 };
    Layer.call(this, { parent: options.parent || options.superLayer });
    this.fill = new Layer({ parent: this, name: 'fill', backgroundColor: '#0088FF', height: 10, width: 0 });
    this.knob = new Layer({ parent: this, name: 'knob', backgroundColor: '#FFFFFF', shadowY: 1, shadowBlur: 3 });
    var self = this;
    this._setFromOptions(options);
    this._layoutKnob();
    // The knob is dragged along the track; it tells of the drag as any draggable layer does, each
    // time after the slider's value has followed the pointer.
    var knob = this.knob;
    drag.attach(knob._element, knob, {
      begin: function () { this.origin = knob.midX; knob._isDragging = false; },
      move: function (delta, event) {
        self.value = self._valueAt(this.origin + delta.x);
        if (!knob._isDragging) { knob._isDragging = true; knob.emit('dragstart', event, knob); }
        knob.emit('dragmove', event, knob);
      },
      end: function (event) {
        if (knob._isDragging) { knob._isDragging = false; knob.emit('dragend', event, knob); }
      }
    });
  }
  inherit(SliderComponent, Layer);
  ['min', 'max', 'value', 'knobSize'].forEach(function (key) {
    defineAccessor(SliderComponent, key, function () { return this._slider[key]; }, function (value) {
      var old = this._slider[key];
      this._slider[key] = Number(value);
      if (key === 'value') this._slider.value = clamp(this._slider.value, this._slider.min, this._slider.max);
      if (this.knob) this._layoutKnob();
      if (key === 'value' && old !== this._slider.value) this.emit('change:value', this._slider.value, this);
    });
  });
  SliderComponent.prototype._sizeChanged = function () {
    Layer.prototype._sizeChanged.call(this);
    if (this.knob) this._layoutKnob();
  };
  SliderComponent.prototype._valueAt = function (x) {
    var range = this._slider.max - this._slider.min;
    return this._slider.min + clamp(x / Math.max(1, this.width), 0, 1) * range;
  };
  SliderComponent.prototype._layoutKnob = function () {
    var s = this._slider, range = s.max - s.min, fraction = range ? (s.value - s.min) / range : 0;
    this.knob._properties.width = s.knobSize;
    this.knob._properties.height = s.knobSize;
    this.knob._properties.borderRadius = s.knobSize / 2;
    this.knob._properties.x = fraction * this.width - s.knobSize / 2;
    this.knob._properties.y = (this.height - s.knobSize) / 2;
    this.knob._render();
    this.fill._properties.width = fraction * this.width;
    this.fill._properties.height = this.height;
    this.fill._properties.borderRadius = this.borderRadius;
    this.fill._render();
  };
  SliderComponent.prototype.animateToValue = function (value, options) {
    return new Animation(extend({}, options || {}, { layer: this, properties: { value: value } })).start();
  };

  // ---- Utilities --------------------------------------------------------------------------------

  // Timers of the program: reported when they throw, cleared by reset.
  function timer(seconds, callback, repeating) {
    if (typeof callback !== 'function') return null;
    var entry = { interval: repeating };
    var run = function () {
      if (!repeating) { var index = runtime.timers.indexOf(entry); if (index >= 0) runtime.timers.splice(index, 1); }
      guarded(callback);
    };
    entry.id = repeating ? native.setInterval.call(global, run, Math.max(0, seconds * 1000)) : later(run, Math.max(0, seconds * 1000));
    runtime.timers.push(entry);
    return entry;
  }

  var Utils = {
    delay: function (seconds, callback) { return timer(seconds, callback, false); },
    interval: function (seconds, callback) { return timer(seconds, callback, true); },
    debounce: function (seconds, callback) {
      var pending = null;
      return function () {
        var self = this, args = arguments;
        if (pending) { cancelLater(pending.id); runtime.timers.splice(runtime.timers.indexOf(pending), 1); }
        pending = timer(seconds, function () { pending = null; callback.apply(self, args); }, false);
      };
    },
    throttle: function (seconds, callback) {
      var last = -Infinity;
      return function () {
        var now = Date.now();
        if (now - last < seconds * 1000) return undefined;
        last = now;
        return callback.apply(this, arguments);
      };
    },
    randomColor: function (alpha) { return Color.random(alpha); },
    randomChoice: function (values) { return values && values.length ? values[Math.floor(Math.random() * values.length)] : undefined; },
    randomNumber: function (from, to) {
      var low = isNumber(from) ? from : 0, high = isNumber(to) ? to : 1;
      return low + Math.random() * (high - low);
    },
    modulate: function (value, from, to, limit) {
      var fraction = (value - from[0]) / (from[1] - from[0]), result = to[0] + fraction * (to[1] - to[0]);
      if (limit) result = clamp(result, Math.min(to[0], to[1]), Math.max(to[0], to[1]));
      return result;
    },
    round: function (value, decimals) { var factor = Math.pow(10, decimals || 0); return Math.round(value * factor) / factor; },
    cycle: function () {
      var values = Array.prototype.slice.call(arguments);
      if (values.length === 1 && Array.isArray(values[0])) values = values[0];
      var index = -1;
      return function () { index = (index + 1) % values.length; return values[index]; };
    },
    labelLayer: function (layer, text) {
      if (!layer) return;
      // Centred in the layer both ways, in the layers' own font.
      layer.html = '<div class="vorlen-label" style="display:flex;align-items:center;justify-content:center;' +
        'width:100%;height:100%;text-align:center;font-size:16px;color:#FFFFFF">' +
        String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;') + '</div>';
    },
    frameInset: function (frame, inset) {
      var i = isNumber(inset) ? { top: inset, right: inset, bottom: inset, left: inset } : extend({ top: 0, right: 0, bottom: 0, left: 0 }, inset);
      return { x: frame.x + i.left, y: frame.y + i.top, width: frame.width - i.left - i.right, height: frame.height - i.top - i.bottom };
    }
  };

  // Designs imported from design tools: each "imported/<name>/layers.json.js" (the bootstrap script
  // includes them) puts its layer tree into `window.VorlenImported["imported/<name>"]`, or
  // registers it with `Importer.register("imported/<name>", tree)`. The tree lists each level's
  // layers top first; a layer's frame is relative to its parent's, and its image is drawn without
  // the layer's own opacity, which the layer applies (to a group's children too).
  var importedTrees = {};
  function importedTree(key) {
    var own = Object.prototype.hasOwnProperty;
    var exported = global.VorlenImported;
    var keys = [key, 'imported/' + key];
    for (var i = 0; i < keys.length; i++) {
      if (own.call(importedTrees, keys[i])) return importedTrees[keys[i]];
      if (exported && typeof exported === 'object' && own.call(exported, keys[i])) return exported[keys[i]];
    }
    return undefined;
  }
  // The object `Importer.load` answers has each named layer as an own property under its name,
  // whatever the name ("__proto__" and "constructor" included), and the ordinary prototype of an
  // object. Layers that share a name are counted from the front of the design to the back, in the
  // order they are drawn from the top (a layer inside a group is in front of its group): the
  // frontmost keeps the plain name, the others are "<name> 2", "<name> 3"... A numbered key that is
  // the plain name of another layer is passed over, so that no layer loses its own name.
  function namedLayers(frontToBack) {
    // The books are kept without a prototype, where "__proto__" is a key like any other.
    var layers = {}, plain = Object.create(null), counts = Object.create(null);
    function set(key, layer) {
      Object.defineProperty(layers, key, { value: layer, enumerable: true, writable: true, configurable: true });
    }
    frontToBack.forEach(function (layer) { if (!hasOwn(plain, layer.name)) plain[layer.name] = layer; });
    frontToBack.forEach(function (layer) {
      var name = layer.name;
      if (plain[name] === layer) { set(name, layer); return; }
      var number = hasOwn(counts, name) ? counts[name] : 1, key;
      do { number++; key = name + ' ' + number; } while (hasOwn(plain, key));
      counts[name] = number;
      set(key, layer);
    });
    return layers;
  }
  var Importer = {
    register: function (path, tree) { importedTrees[String(path).replace(/\/+$/, '')] = tree; },
    load: function (path) {
      var key = String(path || '').replace(/\/+$/, '').replace(/\/layers\.json(\.js)?$/, '');
      var tree = importedTree(key);
      if (!tree) throw new Error('Importer: no imported layers at "' + path + '"');
      var frontToBack = [];
      var base = key.indexOf('imported/') === 0 ? key : 'imported/' + key;
      // Each level lists its top layer first; the layers are made from the bottom up, so that each
      // is drawn over the one made before it.
      function build(node, parent) {
        if (!node || typeof node !== 'object') return;
        var frame = node.layerFrame || node.frame || {};
        var opacity = Number(node.opacity);
        var name = node.name === undefined || node.name === null ? '' : String(node.name);
        var layer = new Layer({ parent: parent, name: name, x: frame.x || 0, y: frame.y || 0,
          width: frame.width || 0, height: frame.height || 0, backgroundColor: 'transparent',
          visible: node.visible !== false, opacity: node.opacity === undefined || !isFinite(opacity) ? 1 : clamp(opacity, 0, 1) });
        var image = typeof node.image === 'string' ? node.image : node.image && node.image.path;
        if (image) layer.image = base + '/' + image;
        if (name !== '') frontToBack.unshift(layer);
        (Array.isArray(node.children) ? node.children : []).slice().reverse().forEach(function (child) { build(child, layer); });
      }
      (Array.isArray(tree) ? tree : [tree]).slice().reverse().forEach(function (node) { build(node, null); });
      return namedLayers(frontToBack);
    }
  };

  // `print` writes into a small panel over the bottom of the screen, emptied by reset. The panel
  // shows its newest lines and lets every pointer event through to the prototype below it, but for
  // its close button; once closed it stays closed until the next run.
  var PRINT_LINES_KEPT = 200;
  var printPanel = {
    element: null,
    lines: null,
    closed: false,
    add: function (text, kind) {
      if (printPanel.closed) return;
      if (!printPanel.element) {
        var panel = printPanel.element = document.createElement('div');
        panel.className = 'vorlen-print';
        panel.style.cssText = 'position:absolute;left:0;right:0;bottom:0;max-height:40%;z-index:100000;box-sizing:border-box;' +
          'display:flex;flex-direction:column;justify-content:flex-end;overflow:hidden;pointer-events:none;' +
          'font:12px/1.4 monospace;color:#FFFFFF;background:rgba(0,0,0,0.7);padding:6px 48px 6px 6px;white-space:pre-wrap;';
        var lines = printPanel.lines = document.createElement('div');
        lines.className = 'vorlen-print-lines';
        panel.appendChild(lines);
        var close = document.createElement('div');
        close.className = 'vorlen-print-close';
        close.setAttribute('role', 'button');
        close.setAttribute('aria-label', 'Close');
        close.textContent = '\u00D7';
        // A finger's size in the screen's points: the screen is often drawn small in the device frame.
        close.style.cssText = 'position:absolute;right:0;top:0;width:44px;height:44px;text-align:center;' +
          'font:28px/44px sans-serif;cursor:pointer;pointer-events:auto;color:#FFFFFF;';
        // The close button's own presses stay with it: the prototype below never sees them.
        POINTER.down.concat(POINTER.up, ['click']).forEach(function (type) {
          listen(close, type, function (event) { event.stopPropagation(); });
        });
        listen(close, 'click', function () { printPanel.close(); });
        panel.appendChild(close);
      }
      var container = Vorlen.Device && Vorlen.Device.screen ? Vorlen.Device.screen._element : document.body;
      if (printPanel.element.parentNode !== container) container.appendChild(printPanel.element);
      var line = document.createElement('div');
      line.textContent = text;
      if (kind === 'note') line.style.color = '#FFCC66';
      printPanel.lines.appendChild(line);
      while (printPanel.lines.childNodes.length > PRINT_LINES_KEPT) printPanel.lines.removeChild(printPanel.lines.firstChild);
    },
    close: function () {
      printPanel.clear();
      printPanel.closed = true;
    },
    clear: function () {
      if (printPanel.element && printPanel.element.parentNode) printPanel.element.parentNode.removeChild(printPanel.element);
      printPanel.element = null;
      printPanel.lines = null;
      printPanel.closed = false;
    }
  };

  // An image that does not load is noted once in the print panel with the path the program gave;
  // it is no run-time error, so the editor marks nothing.
  var missingImages = {
    checked: {},
    check: function (path) {
      if (!path || typeof global.Image !== 'function' || hasOwn(missingImages.checked, path)) return;
      missingImages.checked[path] = true;
      var run = runtime.runCount, probe = new global.Image();
      probe.onerror = function () {
        if (run !== runtime.runCount) return;
        if (global.console) global.console.warn('[vorlen.js] image not found: ' + path);
        printPanel.add('Image not found: ' + path, 'note');
      };
      probe.src = path;
    },
    clear: function () { missingImages.checked = {}; }
  };
  function print() {
    var text = Array.prototype.map.call(arguments, function (value) {
      if (typeof value === 'string') return value;
      if (value instanceof Layer || value instanceof Color) return String(value);
      try { return JSON.stringify(value); } catch (error) { return String(value); }
    }).join(', ');
    if (global.console) global.console.log(text);
    printPanel.add(text);
  }

  // ---- Device -----------------------------------------------------------------------------------

  function deviceEntry(id) { return hasOwn(DeviceComponent.Devices, id) ? DeviceComponent.Devices[id] : null; }
  function normaliseOrientation(value) {
    var number = Number(value);
    if (!isFinite(number)) return 0;
    return Math.abs(Math.round(number / 90)) % 2 === 1 ? 90 : 0;
  }
  function normaliseScale(value) {
    var number = typeof value === 'string' && value !== '' && !isNaN(Number(value)) ? Number(value) : value;
    return isNumber(number) && number > 0 ? number : -1; // -1 fits the window
  }

  // The device frame the prototype is shown in: its id, scale, content scale, orientation, hand;
  // `screen` is the device's screen and `content` the layer every top-level layer goes into.
  function DeviceView() {
    if (!(this instanceof DeviceView)) return new DeviceView();
    this._state = { deviceType: DeviceComponent.defaultDevice, deviceScale: -1, contentScale: 1, orientation: 0, selectedHand: '' };
    this._phoneScale = null;
    this._userListeners = new EventEmitter();
    runtime.emitters.push(this._userListeners);
  }
  inherit(DeviceView, EventEmitter);
  DeviceView.prototype.on = function (eventName, handler) { this._userListeners.on(eventName, handler); return this; };
  DeviceView.prototype.off = function (eventName, handler) { this._userListeners.off(eventName, handler); return this; };
  DeviceView.prototype.emit = function () { this._userListeners.emit.apply(this._userListeners, arguments); };

  defineAccessor(DeviceView, 'deviceType', function () { return this._state.deviceType; }, function (v) { this.setDeviceType(v); });
  defineAccessor(DeviceView, 'deviceScale', function () { return this._state.deviceScale; }, function (v) { this.setDeviceScale(v); });
  defineAccessor(DeviceView, 'contentScale', function () { return this._state.contentScale; }, function (v) { this.setContentScale(v); });
  defineAccessor(DeviceView, 'orientation', function () { return this._state.orientation; }, function (v) { this.setOrientation(v); });
  defineAccessor(DeviceView, 'selectedHand', function () { return this._state.selectedHand; }, function (v) { this.setHand(v); });
  defineAccessor(DeviceView, 'fullScreen', function () { return this._isFrameless(); });
  defineAccessor(DeviceView, 'orientationName', function () { return this._isLandscape() ? 'landscape' : 'portrait'; });
  defineAccessor(DeviceView, 'phoneScale', function () { return this._phoneScale === null ? 1 : this._phoneScale; });
  defineAccessor(DeviceView, 'hands', function () { var d = deviceEntry(this._state.deviceType); return d ? d.hands.slice() : []; });

  DeviceView.prototype._device = function () { return deviceEntry(this._state.deviceType); };
  // Without a frame: the "fullscreen" device, an id the catalogue does not know, or a mirror.
  DeviceView.prototype._isFrameless = function () { return !isInApp || !this._device(); };
  DeviceView.prototype._supportsLandscape = function () {
    var device = this._device();
    return !!device && device.kind !== 'watch' && device.kind !== 'desktop';
  };
  // A frameless screen is the window, which does not turn.
  DeviceView.prototype._isLandscape = function () { return this._state.orientation === 90 && !this._isFrameless() && this._supportsLandscape(); };
  DeviceView.prototype._pointScale = function () { return this.phoneScale * this._state.contentScale; };
  DeviceView.prototype.isPhone = function () { var d = this._device(); return !!d && d.kind === 'phone'; };
  DeviceView.prototype.isTablet = function () { var d = this._device(); return !!d && d.kind === 'tablet'; };
  DeviceView.prototype.isDesktop = function () { var d = this._device(); return !d || d.kind === 'desktop'; };
  DeviceView.prototype.isWatch = function () { var d = this._device(); return !!d && d.kind === 'watch'; };

  // The state the application keeps in the project settings.
  DeviceView.prototype.toJSON = function () {
    return _.pick(this, ['deviceType', 'deviceScale', 'contentScale', 'orientation', 'fullScreen', 'selectedHand']);
  };

  // Builds the page from `Vorlen.Defaults.DeviceView`, replacing any device already on the page.
  DeviceView.prototype.setupContext = function () {
    var defaults = Vorlen.Defaults.DeviceView || {};
    var state = this._state;
    if (typeof defaults.deviceType === 'string' && defaults.deviceType !== '') state.deviceType = defaults.deviceType;
    state.deviceScale = normaliseScale(defaults.deviceScale);
    var contentScale = Number(defaults.contentScale);
    state.contentScale = defaults.contentScale !== '' && isNumber(contentScale) && contentScale > 0 ? contentScale : 1;
    state.orientation = normaliseOrientation(defaults.orientation);
    state.selectedHand = this.hands.indexOf(defaults.selectedHand) >= 0 ? defaults.selectedHand : '';
    if (global.VorlenDavuveInfo && global.VorlenDavuveInfo.documentTitle) document.title = global.VorlenDavuveInfo.documentTitle;

    var old = document.querySelectorAll('.vorlen-context');
    for (var i = 0; i < old.length; i++) old[i].parentNode.removeChild(old[i]);
    var root = this._root = document.createElement('div');
    root.className = 'vorlen-context';
    // One font for every layer on every engine (an engine left to itself may pick a serif face), no
    // text enlarged by a phone's browser, and every touch gesture left to the prototype.
    root.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;overflow:hidden;' +
      'font-family:' + DEFAULT_FONT_FAMILY + ';font-size:16px;-webkit-text-size-adjust:100%;text-size-adjust:100%;' +
      'touch-action:none;-webkit-tap-highlight-color:transparent;';
    var phone = this._phone = document.createElement('div');
    phone.className = 'vorlen-device';
    phone.style.cssText = 'position:absolute;left:0;top:0;transform-origin:0 0;';
    // The frame and the hand lie under the phone in a sibling that is placed and scaled exactly as
    // the phone is. Inside the phone they would be painted into the phone's own composited layer,
    // which an engine draws at the frame's full size, however small the fitted scale shows it (a
    // phone's frame at a third of its size took some 6 MiB per preview); outside it they are
    // painted with the page at the size they are seen.
    var frame = this._frame = document.createElement('div');
    frame.className = 'vorlen-device-frame';
    frame.style.cssText = 'position:absolute;left:0;top:0;transform-origin:0 0;pointer-events:none;';
    this._hand = document.createElement('img');
    this._hand.className = 'vorlen-hand';
    this._hand.style.cssText = 'position:absolute;pointer-events:none;';
    this._image = document.createElement('img');
    this._image.className = 'vorlen-device-image';
    this._image.style.cssText = 'position:absolute;left:0;top:0;transform-origin:0 0;pointer-events:none;';
    var screenElement = document.createElement('div');
    screenElement.className = 'vorlen-screen';
    screenElement.style.cssText = 'position:absolute;left:0;top:0;overflow:hidden;';
    var contentElement = document.createElement('div');
    contentElement.className = 'vorlen-content';
    contentElement.style.cssText = 'position:absolute;left:0;top:0;transform-origin:0 0;overflow:visible;';
    screenElement.appendChild(contentElement);
    frame.appendChild(this._hand);
    frame.appendChild(this._image);
    phone.appendChild(screenElement);
    root.appendChild(frame);
    root.appendChild(phone);
    (document.body || document.documentElement).appendChild(root);

    // Layers that already exist (a program run before the device was set up) move onto the screen.
    var previousContent = this.content && this.content._element;
    this.screen = systemLayer(screenElement, { name: 'screen', backgroundColor: '#FFFFFF', clip: true });
    this.content = systemLayer(contentElement, { name: 'content', backgroundColor: 'transparent' });
    runtime.layers.forEach(function (layer) { if (!layer._parent) contentElement.appendChild(layer._element); });
    if (previousContent && previousContent !== contentElement && previousContent.parentNode) previousContent.parentNode.removeChild(previousContent);
    Canvas._apply();
    this._layout(false);
    return this;
  };

  // Places frame, hand and screen for the window's size; reports a changed fitted scale.
  DeviceView.prototype._layout = function (animate) {
    if (!this._root) return;
    var width = global.innerWidth || document.documentElement.clientWidth || 0;
    var height = global.innerHeight || document.documentElement.clientHeight || 0;
    var state = this._state, device = this._device(), landscape = this._isLandscape();
    var screenRect, frameSize, scale;
    this._phone.style.transition = this._frame.style.transition = animate ? 'transform 0.3s ease-in-out' : '';
    if (this._isFrameless()) {
      screenRect = { x: 0, y: 0, width: width, height: height };
      frameSize = { width: width, height: height };
      scale = 1;
      this._image.style.display = 'none';
      this._hand.style.display = 'none';
    } else {
      var fw = device.deviceImageWidth, fh = device.deviceImageHeight;
      screenRect = landscape
        ? { x: device.screenOffsetTop, y: fw - device.screenOffsetLeft - device.screenWidth, width: device.screenHeight, height: device.screenWidth }
        : { x: device.screenOffsetLeft, y: device.screenOffsetTop, width: device.screenWidth, height: device.screenHeight };
      frameSize = landscape ? { width: fh, height: fw } : { width: fw, height: fh };
      var margin = 40;
      scale = state.deviceScale > 0 ? state.deviceScale
        : Math.max(0.05, Math.min((width - 2 * margin) / frameSize.width, (height - 2 * margin) / frameSize.height));
      this._image.style.display = 'block';
      this._image.src = deviceImagesUrl() + '/' + (device.deviceImage || state.deviceType) + '.svg';
      this._image.style.width = fw + 'px';
      this._image.style.height = fh + 'px';
      this._image.style.transform = landscape ? 'translate(0px, ' + fw + 'px) rotate(-90deg)' : '';
      var hand = state.selectedHand && !landscape ? DeviceComponent.Hands[state.selectedHand] : null;
      if (hand) {
        var k = fw / hand.slotWidth;
        this._hand.style.display = 'block';
        this._hand.src = deviceImagesUrl() + '/' + state.selectedHand + '.svg';
        this._hand.style.left = (-hand.slotLeft * k) + 'px';
        this._hand.style.top = (-hand.slotTop * k) + 'px';
        this._hand.style.width = (hand.width * k) + 'px';
        this._hand.style.height = (hand.height * k) + 'px';
      } else {
        this._hand.style.display = 'none';
      }
    }
    var placement = 'translate(' + (width - frameSize.width * scale) / 2 + 'px, ' + (height - frameSize.height * scale) / 2 + 'px) scale(' + scale + ')';
    [this._phone, this._frame].forEach(function (element) {
      element.style.width = frameSize.width + 'px';
      element.style.height = frameSize.height + 'px';
      element.style.transform = placement;
    });
    extend(this.screen._properties, { x: screenRect.x, y: screenRect.y, width: screenRect.width, height: screenRect.height });
    this.screen._render();
    var content = this.content;
    content._properties.width = screenRect.width / state.contentScale;
    content._properties.height = screenRect.height / state.contentScale;
    content._properties.scale = state.contentScale;
    content._properties.originX = 0;
    content._properties.originY = 0;
    content._render();

    var sizeKey = content.width + 'x' + content.height;
    if (this._screenSizeKey !== sizeKey) BackgroundLayer.fitAllToScreen();
    if (this._screenSizeKey !== undefined && this._screenSizeKey !== sizeKey) Screen.emit('resize');
    this._screenSizeKey = sizeKey;
    if (this._phoneScale !== scale) {
      this._phoneScale = scale;
      send('change:phoneScale', { phoneScale: scale });
      this.emit('change:phoneScale', scale);
    }
  };

  // A change of one of the settings the application keeps: laid out again and, only when the
  // value really changed, reported as "device:change".
  DeviceView.prototype._change = function (key, value, animate) {
    if (this._state[key] === value) return false;
    this._state[key] = value;
    this._layout(!!animate);
    send('device:change', this.toJSON());
    this.emit('change:' + key, value);
    return true;
  };
  // A device that cannot be held or turned drops the hand and stands upright.
  DeviceView.prototype.setDeviceType = function (id, animate) {
    var type = String(id || '');
    if (type === this._state.deviceType) return;
    this._state.deviceType = type;
    if (this.hands.indexOf(this._state.selectedHand) < 0) this._state.selectedHand = '';
    if (!this._isLandscape()) this._state.orientation = 0;
    this._state.deviceType = null;
    this._change('deviceType', type, animate);
  };
  DeviceView.prototype.setDeviceScale = function (value, animate) {
    this._change('deviceScale', value === 'fit' ? -1 : normaliseScale(value), animate);
  };
  DeviceView.prototype.setContentScale = function (value, animate) {
    var number = Number(value);
    if (isNumber(number) && number > 0) this._change('contentScale', number, animate);
  };
  DeviceView.prototype.setOrientation = function (value, animate) {
    var orientation = normaliseOrientation(value);
    if (orientation === 90 && (this._isFrameless() || !this._supportsLandscape())) orientation = 0;
    this._change('orientation', orientation, animate);
  };
  DeviceView.prototype.rotateLeft = function () { this.setOrientation(this._state.orientation - 90, true); };
  DeviceView.prototype.rotateRight = function () { this.setOrientation(this._state.orientation + 90, true); };
  DeviceView.prototype.setHand = function (hand, animate) {
    var name = String(hand || '');
    if (name !== '' && this.hands.indexOf(name) < 0) return;
    this._change('selectedHand', name, animate);
  };
  // The next hand in the device's list, then none, then the first again; answers the hand ("" for
  // none, and always for a device that cannot be held).
  DeviceView.prototype.nextHand = function () {
    var hands = this.hands;
    if (!hands.length) return '';
    var cycle = hands.concat(['']);
    this.setHand(cycle[(cycle.indexOf(this._state.selectedHand) + 1) % cycle.length], true);
    return this._state.selectedHand;
  };
  Vorlen.DeviceView = DeviceView;

  // Device images come from the application's resources on the local server; an address that
  // leaves this server is not followed.
  function deviceImagesUrl() {
    var url = global.VorlenDavuveInfo && global.VorlenDavuveInfo.deviceImagesUrl;
    if (typeof url === 'string' && url.charAt(0) === '/' && url.charAt(1) !== '/') return url.replace(/\/+$/, '');
    return '/_server/resources/DeviceImages';
  }

  // ---- Screen and canvas ------------------------------------------------------------------------

  var Screen = new EventEmitter();
  runtime.emitters.push(Screen);
  defineComputed(Screen, 'width', function () { return Vorlen.Device && Vorlen.Device.content ? Vorlen.Device.content.width : (global.innerWidth || 0); });
  defineComputed(Screen, 'height', function () { return Vorlen.Device && Vorlen.Device.content ? Vorlen.Device.content.height : (global.innerHeight || 0); });
  defineComputed(Screen, 'size', function () { return { width: this.width, height: this.height }; });
  defineComputed(Screen, 'frame', function () { return { x: 0, y: 0, width: this.width, height: this.height }; });
  defineComputed(Screen, 'backgroundColor', function () {
    return Vorlen.Device && Vorlen.Device.content ? Vorlen.Device.content.backgroundColor : Color.transparent();
  }, function (color) { if (Vorlen.Device && Vorlen.Device.content) Vorlen.Device.content.backgroundColor = color; });
  defineComputed(Screen, 'perspective', function () {
    var value = Vorlen.Device && Vorlen.Device.content ? parseFloat(Vorlen.Device.content._element.style.perspective) : NaN;
    return isNumber(value) ? value : 0;
  }, function (value) { if (Vorlen.Device && Vorlen.Device.content) Vorlen.Device.content._element.style.perspective = Number(value) ? Number(value) + 'px' : ''; });

  var Canvas = new EventEmitter();
  runtime.emitters.push(Canvas);
  var canvasState = { backgroundColor: new Color('#FFFFFF'), image: '' };
  Canvas._apply = function () {
    var root = Vorlen.Device && Vorlen.Device._root;
    if (!root) return;
    root.style.backgroundColor = canvasState.backgroundColor.toRgbString();
    root.style.backgroundImage = canvasState.image ? 'url("' + canvasState.image.replace(/"/g, '%22') + '")' : '';
    root.style.backgroundSize = 'cover';
  };
  defineComputed(Canvas, 'width', function () { return global.innerWidth || 0; });
  defineComputed(Canvas, 'height', function () { return global.innerHeight || 0; });
  defineComputed(Canvas, 'size', function () { return { width: this.width, height: this.height }; });
  defineComputed(Canvas, 'frame', function () { return { x: 0, y: 0, width: this.width, height: this.height }; });
  defineComputed(Canvas, 'backgroundColor', function () { return canvasState.backgroundColor; },
    function (color) { canvasState.backgroundColor = new Color(color); Canvas._apply(); });
  defineComputed(Canvas, 'image', function () { return canvasState.image; },
    function (image) { canvasState.image = image ? String(image) : ''; Canvas._apply(); });

  listen(global, 'resize', function () {
    if (Vorlen.Device && Vorlen.Device._layout) Vorlen.Device._layout(false);
    Canvas.emit('resize');
  });

  // The screen and the canvas hear the pointer events that reach no layer, and those that bubble
  // up from a layer (a handler that stops the event keeps it from them): the screen those inside
  // the device's screen, then the canvas those anywhere in the window. They listen on the document
  // and the window, around whichever device the page sets up; a DOM listener is added the first
  // time a handler asks for an event, and stays for the page (reset removes only the handlers).
  function hearPointerEvents(emitter, target, accepts) {
    var heard = {};
    emitter._listenerAdded = function (eventName) {
      (DOM_EVENTS[eventName] || []).forEach(function (domName) {
        if (heard[domName + ':' + eventName]) return;
        heard[domName + ':' + eventName] = true;
        listen(target, domName, function (event) {
          if (!accepts(event)) return;
          if ((eventName === 'click' || eventName === 'tap') && drag.endsDrag(event)) return;
          if (/^touch/.test(eventName) && isEmulatedMouse(event)) return;
          emitter.emit(eventName, event, emitter);
        });
      });
    };
  }
  hearPointerEvents(Screen, document, function (event) {
    var screen = Vorlen.Device && Vorlen.Device.screen && Vorlen.Device.screen._element;
    return !!screen && event.target instanceof global.Node && screen.contains(event.target);
  });
  hearPointerEvents(Canvas, global, function () { return true; });

  // ---- Layer tree for the layer panel -----------------------------------------------------------

  // The hash the layer panel sends back to pick a layer's code in the editor: the type hash the
  // editor's compile gives the layer (see "Where each layer was made"), or the class's name when
  // the page was not told where the layer was made. This is the one place that decides it.
  Vorlen._layerHash = function (layer) { return layer._siteHash || '@' + layer.constructor.name; };

  var layerTree = {
    pending: null,
    describe: function (layer) {
      return {
        // "label" is what the panel shows: the layer's name, else the name the program gave it.
        id: layer.id, name: layer.name, label: layer.name || layer._siteName || '', type: layer.constructor.name, hash: Vorlen._layerHash(layer),
        visible: layer.visible, frame: layer.frame,
        children: layer._children.map(layerTree.describe)
      };
    },
    tree: function () {
      return runtime.layers.filter(function (layer) { return !layer._parent || layer._parent._system; }).map(layerTree.describe);
    },
    // One report after the program's run (or change) is over and the frame that shows it is on
    // the screen: the layer panel's page shares the preview's web process, and its redraw of the
    // tree would otherwise hold up the preview's own paint. The second animation frame after the
    // change starts once the first one has been drawn. A page that gets no frame at all (an engine
    // that does not paint) is answered after a while instead; one whose frames are merely slow (a
    // long program on a software renderer) keeps waiting for them, up to twice that while.
    scheduleReport: function () {
      if (layerTree.pending) return;
      var token = layerTree.pending = { framed: false, waited: false };
      var report = function () {
        if (layerTree.pending !== token) return;
        cancelLater(token.timer);
        layerTree.pending = null;
        send('ui:layers', { data: { layers: layerTree.tree() } });
      };
      if (typeof native.requestAnimationFrame === 'function') {
        native.requestAnimationFrame.call(global, function () {
          token.framed = true;
          native.requestAnimationFrame.call(global, function () { later(report, 0); });
        });
      }
      var fallback = function () {
        if (token.framed && !token.waited) {
          token.waited = true;
          token.timer = later(fallback, layerTree.NO_FRAME_DELAY);
          return;
        }
        report();
      };
      // Counted from the end of the run (or change) in progress, which may take long itself.
      token.timer = later(function () { token.timer = later(fallback, layerTree.NO_FRAME_DELAY); }, 0);
    },
    NO_FRAME_DELAY: 1000
  };
  Vorlen.layerTree = function () { return layerTree.tree(); };

  // The outline drawn over the layer the panel points at.
  var highlight = {
    element: null,
    show: function (layers) {
      highlight.clear();
      if (!layers.length) return;
      layers.forEach(function (layer) {
        var outline = document.createElement('div');
        outline.className = 'vorlen-highlight';
        outline.style.cssText = 'position:absolute;left:0;top:0;right:0;bottom:0;pointer-events:none;' +
          'box-shadow:inset 0 0 0 2px rgba(0, 170, 255, 0.9);background:rgba(0, 170, 255, 0.15);z-index:100000;';
        layer._element.appendChild(outline);
        (highlight.element || (highlight.element = [])).push(outline);
      });
    },
    clear: function () {
      (highlight.element || []).forEach(function (outline) { if (outline.parentNode) outline.parentNode.removeChild(outline); });
      highlight.element = null;
    }
  };

  // Messages from the application (and through it from the layer panel).
  var receivers = {
    // {"data": {"id": layer id}} outlines that layer; {"data": {"hash": h}} every layer with that
    // hash; no id and no hash removes the outline.
    'ui:highlight': function (args) {
      var data = (args && args.data) || {};
      if (data.id !== undefined && data.id !== null) {
        highlight.show(runtime.layers.filter(function (layer) { return String(layer.id) === String(data.id); }));
      } else if (data.hash) {
        highlight.show(runtime.layers.filter(function (layer) { return Vorlen._layerHash(layer) === data.hash; }));
      } else {
        highlight.clear();
      }
    },
    'ui:unhighlight': function () { highlight.clear(); },
    'ui:requestLayers': function () { layerTree.scheduleReport(); }
  };
  Vorlen.receive = function (method, args) {
    if (hasOwn(receivers, method)) { receivers[method](args); return true; }
    return false;
  };
  if (typeof global._receive !== 'function') global._receive = Vorlen.receive;

  // ---- Running without the application ----------------------------------------------------------

  // A mirror (the page opened from another device) has no editor to run the program: it compiles
  // "app.coffee" itself, with the compiler served beside the runtime.
  function runProgramHere() {
    function withCompiler(then) {
      if (global.CoffeeScript) { then(); return; }
      var script = document.createElement('script');
      script.src = 'vorlen/coffee-script.js';
      script.onload = then;
      script.onerror = function () { if (global.console) global.console.error('[vorlen.js] no CoffeeScript compiler'); };
      (document.head || document.documentElement).appendChild(script);
    }
    withCompiler(function () {
      if (typeof global.fetch !== 'function') return;
      global.fetch('app.coffee', { cache: 'no-store' }).then(function (response) {
        if (!response.ok) throw new Error('app.coffee: HTTP ' + response.status);
        return response.text();
      }).then(function (source) {
        var javaScript = global.CoffeeScript.compile(source);
        runtime.reset();
        (0, global.eval)(javaScript + '\n//# sourceURL=app.js');
      })['catch'](function (error) { reportError(error); });
    });
  }
  Vorlen.runProgramHere = runProgramHere;

  // ---- The program's globals --------------------------------------------------------------------

  Vorlen.Device = new DeviceView();
  extend(Vorlen, {
    Layer: Layer, BackgroundLayer: BackgroundLayer, VideoLayer: VideoLayer, ScrollComponent: ScrollComponent,
    PageComponent: PageComponent, SliderComponent: SliderComponent, Animation: Animation, Color: Color,
    LayerStates: LayerStates, Screen: Screen, Canvas: Canvas, Events: Events, Utils: Utils, Importer: Importer, print: print
  });
  ['Layer', 'BackgroundLayer', 'VideoLayer', 'ScrollComponent', 'PageComponent', 'SliderComponent', 'Animation',
    'Color', 'Screen', 'Canvas', 'Events', 'Utils', 'Importer', 'print'].forEach(function (name) { global[name] = Vorlen[name]; });
  // `Device` is always the page's current device object, which the bootstrap script replaces.
  Object.defineProperty(global, 'Device', { configurable: true, get: function () { return Vorlen.Device; } });

  function whenReady() {
    if (!Vorlen.Device._root) Vorlen.Device.setupContext(); // no bootstrap script ran
    if (!isInApp) runProgramHere();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', whenReady);
  else global.setTimeout(whenReady, 0);
})(this);
//# sourceMappingURL=vorlen.js.map
