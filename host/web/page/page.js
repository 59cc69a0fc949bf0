// The page side of the web host, bundled at the start of morvasso.js: the resource packs,
// the saved game's IndexedDB folder, Web Audio, fitting the canvas to the window, visibility, and the
// functions the page's tests call.

// ---- the resources: the pack every profile shares, fetched at once, and the art of the
// one profile this window plays in, which the game's own rule (morvasso_art_profile) names
// once the wasm is ready. Both are unpacked into /res before main runs. Should the window
// reach another profile before the game starts (a phone turned sideways from a page loaded
// upright), the game waits for that profile's pack; once started, it keeps its profile
// whatever the window does, so no other pack is needed after that.
(function () {
  const received = {}; // url -> bytes so far, for the progress bar
  const expected = {};
  function progress() {
    let got = 0, total = 0;
    for (const url in expected) {
      got += received[url] || 0;
      total += expected[url];
    }
    if (Module.setStatus) Module.setStatus('Downloading… (' + got + '/' + total + ')');
  }
  function download(url, size) {
    expected[url] = size;
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
      if (!response.body || !response.body.getReader) return response.arrayBuffer();
      const reader = response.body.getReader();
      const chunks = [];
      let length = 0;
      function next() {
        return reader.read().then(function (part) {
          if (part.done) {
            const all = new Uint8Array(length);
            let at = 0;
            for (const c of chunks) {
              all.set(c, at);
              at += c.length;
            }
            return all.buffer;
          }
          chunks.push(part.value);
          length += part.value.length;
          received[url] = length;
          progress();
          return next();
        });
      }
      return next();
    }).then(function (buffer) {
      if (buffer.byteLength !== size) throw new Error(url + ': ' + buffer.byteLength + ' bytes, not ' + size);
      received[url] = size;
      progress();
      return buffer;
    });
  }
  const index = fetch('morvasso-packs.json').then(function (response) {
    if (!response.ok) throw new Error('morvasso-packs.json: HTTP ' + response.status);
    return response.json();
  });
  const shared = index.then(function (packs) { return download(packs.shared.file, packs.shared.size); });

  function unpack(pack, buffer) {
    for (const entry of pack.entries) {
      const path = '/res/' + entry[0];
      const slash = path.lastIndexOf('/');
      FS.mkdirTree(path.substring(0, slash));
      FS.writeFile(path, new Uint8Array(buffer, entry[1], entry[2]), { canOwn: true });
    }
  }

  // Loads the art of the profile of that width into /res; one pack at a time.
  const loading = {};
  function loadArt(art) {
    if (!loading[art]) {
      loading[art] = index.then(function (packs) {
        const pack = packs.profiles[String(art)];
        if (!pack) throw new Error('no art pack for the ' + art + ' profile');
        return Promise.all([shared, download(pack.file, pack.size)]).then(function (buffers) {
          if (!Module.morvassoArt) unpack(packs.shared, buffers[0]);
          unpack(pack, buffers[1]);
          Module.morvassoArt = art;
          if (Module.setStatus) Module.setStatus('');
        });
      }).catch(function (err) {
        console.error('morvasso: the resources could not be loaded: ' + err);
        if (Module.onAbort) Module.onAbort('the resources could not be loaded: ' + err.message);
        throw err;
      });
    }
    return loading[art];
  }

  Module.morvassoArt = 0; // the profile width whose art is in /res
  Module.morvassoArtLoads = []; // the profile widths whose packs the page fetched, in order
  // The game asks before it starts: true once that profile's art is in place, else that
  // pack is fetched (the window changed to another profile between load and start).
  Module.morvassoArtReady = function (art) {
    if (Module.morvassoArt === art) return true;
    if (!loading[art]) {
      Module.morvassoArtLoads.push(art);
      loadArt(art).catch(function () {});
    }
    return false;
  };
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    addRunDependency('morvasso-resources');
    const width = Math.max(1, Math.floor(window.innerWidth));
    const height = Math.max(1, Math.floor(window.innerHeight));
    const art = Module._morvasso_art_profile(width, height);
    Module.morvassoArtLoads.push(art);
    loadArt(art).then(function () { removeRunDependency('morvasso-resources'); }, function () {});
  });
})();

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  // The saved game and the leaderboard identity live in /data, kept in IndexedDB. The game
  // starts only once the stored copy is back in place.
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('morvasso-data');
  FS.syncfs(true, function (err) {
    if (err) console.warn('morvasso: the saved game could not be read from IndexedDB: ' + err);
    removeRunDependency('morvasso-data');
  });
  // Every save writes a temporary file and renames it over the record, so a rename into
  // /data is the end of a save: the folder goes to IndexedDB in one transaction, which the
  // browser applies whole or not at all, so a reload keeps the old record or the new one.
  const rename = FS.rename;
  FS.rename = function (oldPath, newPath) {
    const result = rename.apply(this, arguments);
    if (PATH_FS.resolve(newPath).indexOf('/data/') === 0) Module.morvassoPersist();
    return result;
  };
});

Module.morvassoSaves = { synced: 0, failed: 0, busy: false };
(function () {
  let again = false;
  Module.morvassoPersist = function () {
    const saves = Module.morvassoSaves;
    if (saves.busy) {
      again = true; // one more pass once this one is stored
      return;
    }
    saves.busy = true;
    FS.syncfs(false, function (err) {
      if (err) {
        saves.failed++;
        console.warn('morvasso: the saved game could not be stored in IndexedDB: ' + err);
      } else {
        saves.synced++;
      }
      saves.busy = false;
      if (again) {
        again = false;
        Module.morvassoPersist();
      }
    });
  };
})();

// The leaderboard is the service that served the page; a page opened from a file has none.
Module.morvassoLeaderboard = function () {
  const origin = window.location.origin;
  return /^https?:\/\//.test(origin) ? origin : '';
};

// ---- sound
Module.morvassoAudioState = function () {
  if (Module.morvassoAudio) return Module.morvassoAudio;
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return null;
  const ctx = new Context();
  const effectsGain = ctx.createGain();
  const musicGain = ctx.createGain();
  effectsGain.connect(ctx.destination);
  musicGain.connect(ctx.destination);
  const buffers = new Map(); // path -> Promise<AudioBuffer|null>
  const playing = new Map(); // id -> { source, path, loop }
  const music = { path: null, loop: true, source: null, startedAt: 0, offset: 0, paused: false };
  let nextId = 1;
  let effectsPaused = false;

  function buffer(path) {
    if (buffers.has(path)) return buffers.get(path);
    let promise;
    try {
      const bytes = FS.readFile(path);
      const copy = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      promise = new Promise(function (resolve) {
        ctx.decodeAudioData(copy, resolve, function () {
          console.warn('morvasso: cannot decode sound ' + path);
          resolve(null);
        });
      });
    } catch (e) {
      console.warn('morvasso: cannot read sound ' + path);
      promise = Promise.resolve(null);
    }
    buffers.set(path, promise);
    return promise;
  }

  function startEffect(id, entry, audioBuffer) {
    const source = ctx.createBufferSource();
    source.buffer = audioBuffer;
    source.loop = entry.loop;
    source.connect(effectsGain);
    source.onended = function () {
      if (playing.get(id) === entry && !entry.loop) playing.delete(id);
    };
    entry.source = source;
    source.start();
  }

  function startMusic(audioBuffer) {
    const source = ctx.createBufferSource();
    source.buffer = audioBuffer;
    source.loop = music.loop;
    source.connect(musicGain);
    const offset = audioBuffer.duration > 0 ? music.offset % audioBuffer.duration : 0;
    source.start(0, offset);
    music.startedAt = ctx.currentTime - offset;
    music.source = source;
  }

  function stopMusicSource() {
    if (!music.source) return;
    const duration = music.source.buffer ? music.source.buffer.duration : 0;
    music.offset = duration > 0 ? (ctx.currentTime - music.startedAt) % duration : 0;
    try { music.source.stop(); } catch (e) {}
    music.source = null;
  }

  const audio = {
    ctx: ctx,
    buffer: buffer,
    play: function (path, loop) {
      const id = nextId++;
      // A one-shot effect before the first touch would burst out late; only loops wait.
      if (!loop && ctx.state !== 'running') return id;
      const entry = { source: null, path: path, loop: loop };
      playing.set(id, entry);
      buffer(path).then(function (audioBuffer) {
        if (!audioBuffer || playing.get(id) !== entry || effectsPaused) return;
        startEffect(id, entry, audioBuffer);
      });
      return id;
    },
    effects: function (what) { // 0 pause, 1 resume, 2 stop
      if (what === 1) {
        effectsPaused = false;
        playing.forEach(function (entry, id) {
          if (entry.loop && !entry.source)
            buffer(entry.path).then(function (b) { if (b && !entry.source && !effectsPaused) startEffect(id, entry, b); });
        });
        return;
      }
      if (what === 0) effectsPaused = true;
      playing.forEach(function (entry, id) {
        if (entry.source) {
          try { entry.source.stop(); } catch (e) {}
          entry.source = null;
        }
        // Paused loops come back on resume; one-shots are short and are let go.
        if (what === 2 || !entry.loop) playing.delete(id);
      });
    },
    music: function (path, loop) {
      stopMusicSource();
      music.path = path;
      music.loop = loop;
      music.offset = 0;
      music.paused = false;
      buffer(path).then(function (b) {
        if (b && music.path === path && !music.paused && !music.source) startMusic(b);
      });
    },
    musicControl: function (what) { // 0 pause, 1 resume, 2 stop
      if (what === 0) {
        music.paused = true;
        stopMusicSource();
      } else if (what === 1) {
        if (!music.path || !music.paused) return;
        music.paused = false;
        const path = music.path;
        buffer(path).then(function (b) {
          if (b && music.path === path && !music.paused && !music.source) startMusic(b);
        });
      } else {
        stopMusicSource();
        music.path = null;
        music.offset = 0;
      }
    },
    volume: function (isMusic, v) {
      (isMusic ? musicGain : effectsGain).gain.value = Math.max(0, Math.min(1, v));
    },
    state: function () {
      return { context: ctx.state, effects: playing.size, music: music.path, musicPlaying: !!music.source };
    },
  };
  Module.morvassoAudio = audio;
  return audio;
};

// Browsers let a page make sound only after the player touched it.
(function () {
  function unlock() {
    const audio = Module.morvassoAudioState();
    if (!audio) return;
    audio.unlocked = true;
    if (audio.ctx.state !== 'running' && !document.hidden) audio.ctx.resume();
  }
  ['pointerdown', 'touchend', 'mousedown', 'keydown'].forEach(function (type) {
    window.addEventListener(type, unlock, { capture: true, passive: true });
  });
})();

// ---- the canvas in the window
(function () {
  let gameW = 0, gameH = 0, hiddenSent = false;

  function setHidden(hidden) {
    if (hidden === hiddenSent || !gameW) return;
    hiddenSent = hidden;
    Module._morvasso_set_hidden(hidden ? 1 : 0);
    // No sound from a page nobody looks at; it comes back with the page.
    const audio = Module.morvassoAudio;
    if (audio) {
      if (hidden) audio.ctx.suspend();
      else if (audio.unlocked) audio.ctx.resume();
    }
  }

  // The game keeps the size in points it started with; a changed window scales the canvas
  // to fit, with the same aspect, and a portrait window pauses the game behind the rotate
  // hint.
  function fit() {
    const canvas = Module.canvas;
    const portrait = window.innerWidth < window.innerHeight;
    document.body.classList.toggle('portrait', portrait);
    if (!gameW || !canvas) return;
    const scale = Math.min(window.innerWidth / gameW, window.innerHeight / gameH);
    canvas.style.width = Math.floor(gameW * scale) + 'px';
    canvas.style.height = Math.floor(gameH * scale) + 'px';
    setHidden(document.hidden || portrait);
  }

  Module.morvassoGameStarted = function (w, h) {
    gameW = w;
    gameH = h;
    document.body.classList.add('running');
    fit();
  };
  window.addEventListener('resize', function () { setTimeout(fit, 0); });
  window.addEventListener('orientationchange', function () { setTimeout(fit, 0); });
  document.addEventListener('visibilitychange', fit);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fit);
  else fit(); // this script loads asynchronously, often after the document
  window.morvassoFit = fit;
})();

// ---- typing a name: a phone shows its keyboard only for a focused text field, so while
// the name panel wants text an invisible one takes the focus and hands what is typed into
// it to the panel. Its key presses do not reach the game as well.
(function () {
  function field() { return document.getElementById('typing'); }
  Module.morvassoWantsText = function (on) {
    const input = field();
    if (!input) return;
    if (on) {
      input.value = '';
      input.focus({ preventScroll: true });
    } else {
      input.blur();
    }
  };
  function wire() {
    const input = field();
    if (!input) return;
    input.addEventListener('keypress', function (e) { e.stopPropagation(); });
    input.addEventListener('input', function () {
      const text = input.value;
      input.value = '';
      if (text) ccall('morvasso_type_text', null, ['string'], [text]);
    });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', wire);
  else wire();
})();

// ---- for the page's tests and benchmarks
window.morvassoState = function () {
  return JSON.parse(UTF8ToString(Module._morvasso_state()));
};
window.morvassoFrameStats = function () {
  return JSON.parse(UTF8ToString(Module._morvasso_frame_stats()));
};
// A file of the data folder as text (the saved game, the last race's replay), or null.
window.morvassoDataFile = function (name) {
  try {
    return FS.readFile('/data/' + name, { encoding: 'utf8' });
  } catch (e) {
    return null;
  }
};
window.morvassoDataFiles = function () {
  return FS.readdir('/data').filter(function (n) { return n !== '.' && n !== '..'; });
};
window.morvassoSaves = function () {
  return Object.assign({}, Module.morvassoSaves);
};
