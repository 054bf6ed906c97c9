// The project's runtime library: the namespace the preview runs the compiled program in.
// "runtime.reset()" is called before every run and clears what the last run put on the page.
(function (global) {
  var VorlenDavuve = global.VorlenDavuve || {};
  VorlenDavuve.runtime = VorlenDavuve.runtime || {
    reset: function () {
      if (global.document && global.document.body) {
        var scripts = global.document.body.querySelectorAll("script");
        global.document.body.innerHTML = "";
        for (var i = 0; i < scripts.length; i++) {
          global.document.body.appendChild(scripts[i]);
        }
      }
    }
  };
  global.VorlenDavuve = VorlenDavuve;
})(this);
//# sourceMappingURL=vorlen.js.map
