// The documentation page's side of the window's bridge: search with marked matches and a current
// one, stepping through them, and scrolling to anchors. Calls come as `window._receive(method,
// args)`; answers go back through `window._bridge`.
(function () {
  'use strict';
  var state = { query: null, matches: [], current: -1, anchor: null };
  window.vorlenDocs = state;

  function send(method, args) {
    if (typeof window._bridge === 'function') window._bridge(method, args);
  }

  function clear() {
    state.matches.forEach(function (mark) {
      var parent = mark.parentNode;
      if (!parent) return;
      while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
      parent.removeChild(mark);
      parent.normalize();
    });
    state.matches = [];
    state.current = -1;
    state.query = null;
  }

  function textNodes(root) {
    var nodes = [];
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
      acceptNode: function (node) {
        var tag = node.parentNode && node.parentNode.nodeName;
        return tag === 'SCRIPT' || tag === 'STYLE' ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
      }
    });
    while (walker.nextNode()) nodes.push(walker.currentNode);
    return nodes;
  }

  function select(index) {
    if (!state.matches.length) return;
    if (state.current >= 0) state.matches[state.current].classList.remove('vd-current');
    state.current = (index + state.matches.length) % state.matches.length;
    var mark = state.matches[state.current];
    mark.classList.add('vd-current');
    mark.scrollIntoView({ block: 'center' });
  }

  // A query that names a type ("Layer") starts at that type's heading, before any member that
  // shares the name ("AnimationOptions.layer"); one that names a member ("animate") starts at
  // that member's heading, where its description and example follow; any other query starts at
  // its first match on the page.
  function firstMatch(needle) {
    var member = -1;
    for (var i = 0; i < state.matches.length; i++) {
      var type = state.matches[i].closest('section.type > h2');
      if (type && type.textContent.toLowerCase() === needle) return i;
      var heading = state.matches[i].closest('h3');
      if (member < 0 && heading && heading.textContent.toLowerCase().split('.').pop() === needle) member = i;
    }
    return member >= 0 ? member : 0;
  }

  function search(query) {
    clear();
    state.query = query;
    var needle = String(query).toLowerCase();
    if (needle) {
      textNodes(document.body).forEach(function (node) {
        var text = node.nodeValue;
        var lower = text.toLowerCase();
        var at = lower.indexOf(needle);
        if (at < 0) return;
        var fragment = document.createDocumentFragment();
        var from = 0;
        while (at >= 0) {
          fragment.appendChild(document.createTextNode(text.slice(from, at)));
          var mark = document.createElement('mark');
          mark.className = 'vd-match';
          mark.textContent = text.slice(at, at + needle.length);
          fragment.appendChild(mark);
          state.matches.push(mark);
          from = at + needle.length;
          at = lower.indexOf(needle, from);
        }
        fragment.appendChild(document.createTextNode(text.slice(from)));
        node.parentNode.replaceChild(fragment, node);
      });
    }
    select(firstMatch(needle));
    send('search', { search: query });
  }

  // An unknown anchor shows its type's heading ("layer.nothing" shows Layer), else the top.
  function anchor(name) {
    name = String(name || '');
    var target = document.getElementById(name);
    if (!target) {
      var type = name.split('.')[0].toLowerCase();
      var sections = document.querySelectorAll('section.type');
      for (var i = 0; i < sections.length && !target; i++)
        if ((' ' + sections[i].getAttribute('data-type') + ' ').indexOf(' ' + type + ' ') >= 0) target = sections[i].querySelector('h2');
    }
    if (!target) target = document.getElementById('top');
    state.anchor = target.id;
    target.scrollIntoView({ block: 'start' });
  }

  window._receive = function (method, args) {
    args = args || {};
    switch (method) {
    case 'search': search(args.search || ''); break;
    case 'clear': clear(); break;
    case 'next': select(state.current + 1); break;
    case 'previous': select(state.current - 1); break;
    case 'anchor': anchor(args.anchor); break;
    }
  };
})();
