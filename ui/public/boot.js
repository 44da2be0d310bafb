// Runs before the interface's script: paints the window's frame as it was
// last seen (saved by the interface in the page's storage), or the splash on
// a first start, so the first frame is never an empty page. The interface
// replaces it on its first render.
(function () {
  var html = document.documentElement;
  var root = document.getElementById("root");
  if (performance.mark) performance.mark("tallyleaf:boot");
  try {
    if (localStorage.getItem("tallyleaf.contrast") === "more" || (window.matchMedia && matchMedia("(prefers-contrast: more)").matches))
      html.dataset.contrast = "more";
    var saved = JSON.parse(localStorage.getItem("tallyleaf.frame") || "null");
    if (saved && saved.version === 1 && typeof saved.html === "string") {
      if (typeof saved.style === "string" && saved.style) html.setAttribute("style", saved.style);
      var shell = document.createElement("div");
      shell.className = "app-shell";
      shell.setAttribute("aria-hidden", "true");
      shell.setAttribute("inert", "");
      shell.innerHTML = saved.html;
      root.replaceChildren(shell);
      html.dataset.boot = "frame";
      // The frame's text waits for its type faces (a bundled file each, a
      // few milliseconds) rather than flashing in a fallback face.
      html.dataset.bootFonts = "pending";
      var faces = ["400 16px 'Bagel Fat One'", "400 16px Archivo", "600 16px Archivo", "700 16px Archivo",
        "400 16px 'Space Mono'", "700 16px 'Space Mono'", "italic 400 16px 'Bodoni Moda'"];
      var shown = function () { delete html.dataset.bootFonts; };
      if (document.fonts) Promise.all(faces.map(function (f) { return document.fonts.load(f); })).then(shown, shown);
      setTimeout(shown, 1000);
    }
  } catch (e) {
    // Unreadable storage: the splash below stays.
  }
  requestAnimationFrame(function () {
    if (performance.mark) performance.mark("tallyleaf:boot-frame");
  });
})();
