// The browser's display backend, the page's half: the canvas, the keys, the
// title and the lines below the canvas. Built into gradientdemo.js ahead of
// emscripten's own code, which finds its settings in Module.
//
// Each animation frame runs the program's threads for a while (the model's
// display lets the main thread through at the vblanks of the 59.94 Hz grid,
// so a faster screen shows no more frames), then draws the image latched
// last. Settings come from the address: ?exit-after=60&vblank=fast&trace=1.
var Module = {
  // The page's address as the program's command line, as the flags of its
  // settings: ?exit-after=60&vblank=fast is --exit-after=60 --vblank=fast.
  arguments: Array.from(new URLSearchParams(location.search), function (p) { return '--' + p[0] + '=' + p[1]; }),
  // The program's end: its exit status, then emscripten's own unwinding.
  quit: function (status, toThrow) {
    Module.gdEnded(status);
    throw toThrow;
  },
  print: function (text) { console.log(text); },
  printErr: function (text) { console.error(text); },
};

(function () {
  'use strict';
  var kWidth = 480, kHeight = 272;
  // Of each animation frame, the most the program's threads may take.
  var kBudgetMs = 12;
  var canvas, context, image, statusLine, lines, trace;
  var title;  // the module's name
  var shown = 0, drawn = -1, saved = 0, started = false, ended = false, exitAfter = false;
  var rate = '', rateAt = 0;

  function say(text) { statusLine.textContent = text; }

  // The trace keeps its first and last kTraceKept lines: a frame's line
  // comes 60 times a second.
  var kTraceKept = 500;
  var traceHead = [], traceTail = [], traceSkipped = 0, traceShown = true;
  function addTrace(text) {
    var lines = text.split('\n');
    lines.pop();
    lines.forEach(function (line) {
      if (traceHead.length < kTraceKept) {
        traceHead.push(line);
      } else {
        traceTail.push(line);
        if (traceTail.length > kTraceKept) {
          traceTail.shift();
          traceSkipped++;
        }
      }
    });
    traceShown = false;
  }
  function showTrace() {
    if (traceShown)
      return;
    traceShown = true;
    var skipped = traceSkipped ? ['... ' + traceSkipped + ' lines not shown ...'] : [];
    trace.textContent = traceHead.concat(skipped, traceTail).map(function (l) { return l + '\n'; }).join('');
  }

  Module.gdLine = function (isTrace, text) {
    if (isTrace) {
      addTrace(text);
    } else {
      lines.textContent += text + '\n';
      console.error(text);
    }
  };

  // The image latched last, onto the canvas, once per new image.
  function draw() {
    var serial = Module._gd_take_image();
    if (serial === drawn)
      return;
    drawn = serial;
    shown = serial;
    var rgb = HEAPU8.subarray(Module._gd_image(), Module._gd_image() + kWidth * kHeight * 3);
    var px = image.data;
    for (var i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      px[j] = rgb[i];
      px[j + 1] = rgb[i + 1];
      px[j + 2] = rgb[i + 2];
      px[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  }

  function show(now) {
    draw();
    showTrace();
    showTitle(now);
  }

  function showTitle(now) {
    var text;
    if (ended) {
      text = title + ' - ended at frame ' + shown;
    } else if (Module._gd_paused()) {
      text = title + ' - paused at frame ' + shown;
      rate = '';
    } else {
      if (now - rateAt >= 1000) {
        rate = UTF8ToString(Module._gd_rate());
        rateAt = now;
      }
      text = title + ' - frame ' + shown + (rate ? ' - ' + rate : '');
    }
    if (document.title !== text)
      document.title = text;
  }

  // Runs the program's threads; the one that ends the program leaves
  // through emscripten's ExitStatus, once the page has been told.
  function run() {
    try {
      Module._gd_run(kBudgetMs);
    } catch (e) {
      if (!(e instanceof ExitStatus))
        throw e;
    }
  }

  function frame(now) {
    if (ended)
      return;
    run();
    show(now);
    if (!ended)
      requestAnimationFrame(frame);
  }

  // The picture shown, as a PNG: the canvas holds it pixel for pixel.
  function save() {
    var name = 'gradientdemo-' + ++saved + '.png';
    canvas.toBlob(function (blob) {
      var link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 1000);
      say('saved the picture as ' + name);
    }, 'image/png');
  }

  Module.gdEnded = function (status) {
    ended = true;
    document.removeEventListener('keydown', key);
    show(performance.now());
    say('The program ended, with exit status ' + status + '.');
    document.body.dataset.status = status;
    // After exit-after, the last picture shown goes into the page.
    if (started && exitAfter) {
      var shot = document.createElement('img');
      shot.id = 'shot';
      shot.alt = 'the last picture shown';
      shot.src = canvas.toDataURL('image/png');
      canvas.after(shot);
    }
  };

  // The canvas at the largest whole number of device pixels per LCD pixel
  // that fits the window (a phone's screen has two or three device pixels
  // to a CSS pixel), nearest pixel; in a window smaller than the picture,
  // scaled down to fit, its shape kept.
  function fit() {
    var dpr = window.devicePixelRatio || 1;
    var room = Math.min(Math.max(1, window.innerWidth - 16) / kWidth,
                        Math.max(1, window.innerHeight - 96) / kHeight) * dpr;
    var k = room >= 1 ? Math.floor(room) : room;
    canvas.style.width = (kWidth * k / dpr) + 'px';
    canvas.style.height = (kHeight * k / dpr) + 'px';
  }

  // The window's keys: Space pauses, . or Right steps, s saves, q or Esc quits.
  function key(event) {
    if (ended || event.ctrlKey || event.altKey || event.metaKey || event.repeat)
      return;
    switch (event.key) {
    case ' ':
      say(Module._gd_pause() ? 'paused at frame ' + shown : '');
      break;
    case '.':
    case 'ArrowRight':
      Module._gd_step();
      break;
    case 's':
      save();
      break;
    case 'q':
    case 'Escape':
      Module._gd_quit(event.key === 'Escape' ? 1 : 0);
      break;
    default:
      return;
    }
    event.preventDefault();
    // The key's effect now, not at the next animation frame.
    run();
    show(performance.now());
  }

  Module.onRuntimeInitialized = function () {
    title = UTF8ToString(Module._gd_name());
    canvas = document.getElementById('lcd');
    context = canvas.getContext('2d');
    image = context.createImageData(kWidth, kHeight);
    statusLine = document.getElementById('status');
    lines = document.getElementById('lines');
    trace = document.getElementById('trace');
    fit();
    window.addEventListener('resize', fit);
    exitAfter = new URLSearchParams(location.search).has('exit-after');
  };
  // main has started the program, unless it could not start.
  Module.postRun = function () {
    if (ended)
      return;
    started = true;
    document.addEventListener('keydown', key);
    requestAnimationFrame(frame);
  };
})();
