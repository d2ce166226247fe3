// Kestrune demo game: fly the kestrel with the arrow keys and collect stars.
// It animates on every frame, so a hidden or throttled page is easy to see.
(function () {
  'use strict';
  var canvas = document.getElementById('field');
  // Opaque: the backdrop covers every pixel, so nothing behind the canvas
  // needs blending in.
  var context = canvas.getContext('2d', { alpha: false });
  var chat = document.getElementById('chat');
  var chatlog = document.getElementById('chatlog');
  var scoreText = document.getElementById('score');
  var status = document.getElementById('status');

  var sprite = new Image();
  sprite.src = '/game/sprite.png';

  // What tests read back through the page.
  var state = window.kestruneGame = {
    frames: 0,
    score: 0,
    signedIn: /(?:^|;\s*)kestrune_session=/.test(document.cookie),
    chatLines: 0
  };
  status.textContent = state.signedIn ? '● 已登录 · signed in' : '○ 未登录 · not signed in';
  status.className = state.signedIn ? 'in' : 'out';

  var width = 0, height = 0, ratio = 1;
  var player = { x: 0, y: 0, vx: 0, vy: 0, heading: 0 };
  var stars = [];
  var dust = [];
  var keys = {};

  // The glow behind everything does not change from frame to frame: it is
  // drawn once per canvas size into its own canvas and copied in each frame.
  // Without a GPU the engine's canvas takes 80-100 ms to fill the window
  // with a radial gradient, and next to nothing to copy one.
  var backdrop = document.createElement('canvas');
  var backdropRatio = 0;

  function paintBackdrop() {
    backdrop.width = canvas.width;
    backdrop.height = canvas.height;
    backdropRatio = ratio;
    var b = backdrop.getContext('2d', { alpha: false });
    b.setTransform(ratio, 0, 0, ratio, 0, 0);
    var glow = b.createRadialGradient(width * 0.5, height * 0.45, 10, width * 0.5, height * 0.45,
                                      Math.max(width, height) * 0.7);
    glow.addColorStop(0, '#2a1a0c');
    glow.addColorStop(1, '#0e0905');
    b.fillStyle = glow;
    b.fillRect(0, 0, width, height);
  }

  function resize() {
    var oldWidth = width, oldHeight = height;
    ratio = window.devicePixelRatio || 1;
    width = window.innerWidth;
    height = window.innerHeight;
    // Stars and the kestrel keep their place in the field, not in pixels:
    // a bigger window spreads them over all of it.
    if (oldWidth > 0 && oldHeight > 0 && (oldWidth !== width || oldHeight !== height)) {
      stars.forEach(function (star) {
        star.x = 24 + (star.x - 24) * Math.max(1, width - 48) / Math.max(1, oldWidth - 48);
        star.y = 48 + (star.y - 48) * Math.max(1, height - 140) / Math.max(1, oldHeight - 140);
      });
      player.x = player.x * width / oldWidth;
      player.y = player.y * height / oldHeight;
    }
    // The backing store in device pixels, so the picture stays sharp at any
    // device pixel ratio; drawing stays in CSS pixels through the transform.
    var w = Math.max(1, Math.round(width * ratio)), h = Math.max(1, Math.round(height * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    if (backdrop.width !== w || backdrop.height !== h || backdropRatio !== ratio) paintBackdrop();
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    if (!player.x) { player.x = width / 2; player.y = height / 2; }
    player.x = Math.min(Math.max(player.x, 16), Math.max(16, width - 16));
    player.y = Math.min(Math.max(player.y, 16), Math.max(16, height - 16));
  }

  // A new device pixel ratio (another monitor, a new scale) need not come
  // with a resize event.
  function watchRatio() {
    if (!window.matchMedia) return;
    window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
      .addEventListener('change', function () { resize(); watchRatio(); }, { once: true });
  }

  function placeStar(star) {
    star.x = 24 + Math.random() * Math.max(1, width - 48);
    star.y = 48 + Math.random() * Math.max(1, height - 140);
    star.phase = Math.random() * Math.PI * 2;
    return star;
  }

  function setup() {
    resize();
    for (var i = 0; i < 6; i++) stars.push(placeStar({}));
    for (var j = 0; j < 80; j++) dust.push({ x: Math.random(), y: Math.random(), s: Math.random() });
  }

  function step(time) {
    var accel = 0.45, drag = 0.92;
    if (keys.ArrowLeft) player.vx -= accel;
    if (keys.ArrowRight) player.vx += accel;
    if (keys.ArrowUp) player.vy -= accel;
    if (keys.ArrowDown) player.vy += accel;
    player.vx *= drag;
    player.vy *= drag;
    player.x = Math.min(Math.max(player.x + player.vx, 16), Math.max(16, width - 16));
    player.y = Math.min(Math.max(player.y + player.vy, 16), Math.max(16, height - 16));
    if (Math.abs(player.vx) + Math.abs(player.vy) > 0.2) player.heading = Math.atan2(player.vy, player.vx) + Math.PI / 2;

    stars.forEach(function (star) {
      var dx = star.x - player.x, dy = star.y - player.y;
      if (dx * dx + dy * dy < 26 * 26) {
        state.score++;
        scoreText.textContent = String(state.score);
        placeStar(star);
      }
    });

    // Background: the glow, copied pixel for pixel, then the drifting dust,
    // so every frame differs.
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.drawImage(backdrop, 0, 0);
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.fillStyle = '#f3e6cf';
    dust.forEach(function (d) {
      d.y += 0.0006 + d.s * 0.0012;
      if (d.y > 1) d.y -= 1;
      context.globalAlpha = 0.25 + 0.5 * Math.abs(Math.sin(time / 900 + d.s * 10));
      context.fillRect(d.x * width, d.y * height, 1 + d.s * 1.5, 1 + d.s * 1.5);
    });
    context.globalAlpha = 1;

    stars.forEach(function (star) {
      var scale = 1 + 0.15 * Math.sin(time / 250 + star.phase);
      context.save();
      context.translate(star.x, star.y);
      context.scale(scale, scale);
      if (sprite.complete && sprite.naturalWidth) {
        context.drawImage(sprite, 32, 0, 32, 32, -16, -16, 32, 32);
      } else {
        context.fillStyle = '#f0b64a';
        context.fillRect(-8, -8, 16, 16);
      }
      context.restore();
    });

    context.save();
    context.translate(player.x, player.y);
    context.rotate(player.heading);
    if (sprite.complete && sprite.naturalWidth) {
      context.drawImage(sprite, 0, 0, 32, 32, -20, -20, 40, 40);
    } else {
      context.fillStyle = '#c8612a';
      context.beginPath();
      context.moveTo(0, -16); context.lineTo(14, 12); context.lineTo(-14, 12);
      context.fill();
    }
    context.restore();

    state.frames++;
    window.requestAnimationFrame(step);
  }

  function addChatLine(text) {
    var item = document.createElement('li');
    item.textContent = text;
    chatlog.appendChild(item);
    while (chatlog.children.length > 4) chatlog.removeChild(chatlog.firstChild);
    state.chatLines++;
  }

  document.addEventListener('keydown', function (event) {
    if (event.target === chat) return;
    if (event.key.indexOf('Arrow') === 0) {
      keys[event.key] = true;
      event.preventDefault();
    } else if (event.key === 'Enter') {
      chat.focus();
      event.preventDefault();
    }
  });
  document.addEventListener('keyup', function (event) { keys[event.key] = false; });
  window.addEventListener('blur', function () { keys = {}; });
  window.addEventListener('resize', resize);
  canvas.addEventListener('mousedown', function () { canvas.focus(); });

  chat.addEventListener('keydown', function (event) {
    if (event.key === 'Enter') {
      event.preventDefault();
      fetch('/game/event?key=Enter', { cache: 'no-store' }).catch(function () {});
      var text = chat.value.trim();
      if (text) addChatLine('我：' + text);
      chat.value = '';
    } else if (event.key === 'Escape') {
      chat.blur();
      canvas.focus();
    }
  });

  setup();
  watchRatio();
  window.requestAnimationFrame(step);
})();
