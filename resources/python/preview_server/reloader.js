// Added to every served page. A mirroring page follows the server's event stream and runs each
// script the application sends ("location.reload()" after a save). When the stream comes back
// after it was lost (the server died and a new one took its place), the page reloads, as it may
// have missed a save meanwhile. The application's own preview loads its page with "reloader=0"
// and stays out of the stream.
(function () {
  'use strict';
  if (/(?:^|[?&])reloader=0(?:&|$)/.test(window.location.search.replace(/^\?/, ''))) return;
  if (window.__vorlenReloader || !window.EventSource) return;
  window.__vorlenReloader = true;

  var source = new EventSource('/_server/events');
  var lost = false;
  source.addEventListener('error', function () {
    lost = true;
  });
  source.addEventListener('open', function () {
    if (lost) window.location.reload();
  });
  source.addEventListener('eval', function (event) {
    var message;
    try {
      message = JSON.parse(event.data);
    } catch (error) {
      return;
    }
    if (!message || typeof message.script !== 'string') return;
    try {
      (0, eval)(message.script); // global scope, like a script tag
    } catch (error) {
      if (window.console) console.error('reloader:', error);
    }
  });
})();
