// Drawing of the page's placeholder art, run inside the browser page that make-images.mjs
// opens: each scene paints one canvas. The look follows the page: pastel tints, the primary
// blue #5478FF and blue-to-violet gradients. Text uses the family "Art Sans" that the
// script loads first (the Latin slice of the page's own typeface).

const BLUE = '#5478FF';
const VIOLET = '#8465ff';
const SKY = '#82b6ff';
const INK = '#181e30';

function linear(ctx, degrees, x, y, w, h, stops) {
  // CSS-like angle: 0 points up, 90 to the right; the line spans the box.
  const a = ((degrees - 90) * Math.PI) / 180;
  const cx = x + w / 2, cy = y + h / 2;
  const half = (Math.abs(w * Math.cos(a)) + Math.abs(h * Math.sin(a))) / 2;
  const g = ctx.createLinearGradient(cx - Math.cos(a) * half, cy - Math.sin(a) * half, cx + Math.cos(a) * half, cy + Math.sin(a) * half);
  stops.forEach(([at, color]) => g.addColorStop(at, color));
  return g;
}

function glow(ctx, x, y, r, color) {
  const g = ctx.createRadialGradient(x, y, 0, x, y, r);
  g.addColorStop(0, color);
  g.addColorStop(1, 'rgba(255,255,255,0)');
  ctx.fillStyle = g;
  ctx.fillRect(x - r, y - r, 2 * r, 2 * r);
}

function rgba(hex, alpha) {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${n >> 16},${(n >> 8) & 255},${n & 255},${alpha})`;
}

function tile(ctx, x, y, size, radius, fill) {
  ctx.beginPath();
  ctx.roundRect(x, y, size, size, radius);
  ctx.fillStyle = fill;
  ctx.fill();
}

// The brand mark: a rounded "T" with a small light at its foot, the sign of a live link.
function brandMark(ctx, x, y, size, color, light) {
  const u = size / 512;
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(u, u);
  ctx.strokeStyle = color;
  ctx.lineCap = 'round';
  ctx.lineWidth = 66;
  ctx.beginPath();
  ctx.moveTo(150, 170);
  ctx.lineTo(362, 170);
  ctx.moveTo(256, 170);
  ctx.lineTo(256, 368);
  ctx.stroke();
  ctx.fillStyle = light;
  ctx.beginPath();
  ctx.arc(358, 356, 30, 0, 2 * Math.PI);
  ctx.fill();
  ctx.restore();
}

// Only gradients along one direction, so that the indexed PNG keeps every tone.
function appIcon(ctx, x, y, size) {
  tile(ctx, x, y, size, size * 0.23, linear(ctx, 135, x, y, size, size, [[0, '#7d97ff'], [0.42, BLUE], [1, VIOLET]]));
  brandMark(ctx, x, y, size, '#ffffff', '#c9d6ff');
}

function centredText(ctx, text, cx, baseline, font, fill) {
  ctx.font = font;
  ctx.fillStyle = fill;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';
  ctx.fillText(text, cx, baseline);
}

// The mark and the name "Tavro", whose capitals take the height less a small margin (the
// name has no descenders), centred in the wide box.
function wordmark(ctx, w, h, textColor) {
  const gap = h * 0.24, margin = 8;
  ctx.font = '700 100px "Art Sans"';
  const probe = ctx.measureText('Tavro');
  const px = (100 * (h - 2 * margin)) / (probe.actualBoundingBoxAscent + probe.actualBoundingBoxDescent);
  ctx.font = `700 ${px}px "Art Sans"`;
  ctx.letterSpacing = `${h * 0.02}px`;
  const name = ctx.measureText('Tavro');
  const left = (w - (h + gap + name.width)) / 2;
  appIcon(ctx, left, 0, h);
  ctx.fillStyle = textColor;
  ctx.textBaseline = 'alphabetic';
  ctx.fillText('Tavro', left + h + gap, h - margin - name.actualBoundingBoxDescent);
}

function agentTile(ctx, size, initials, from, to, ink) {
  tile(ctx, 0, 0, size, size * 0.24, linear(ctx, 135, 0, 0, size, size, [[0, from], [1, to]]));
  centredText(ctx, initials, size / 2, size * 0.63, `700 ${size * 0.36}px "Art Sans"`, ink);
}

function terminalTile(ctx, size, initials) {
  agentTile(ctx, size, initials, '#2c3550', '#4a4f8c', '#ffffff');
  ctx.font = `600 ${size * 0.13}px "Art Sans"`;
  ctx.fillStyle = 'rgba(255,255,255,0.7)';
  ctx.textAlign = 'left';
  ctx.fillText('>_', size * 0.12, size * 0.22);
}

function seeded(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A QR-like square that is no code at all: a 30 x 30 field (no QR version has that size),
// random cells with no format or error-correction data, and a label over its middle.
function placeholderCode(ctx, w) {
  const cells = 38, cell = w / cells, quiet = 4, field = cells - 2 * quiet;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, w, w);
  const random = seeded(0x7a5e);
  const finder = (cx, cy) => cx < 8 && cy < 8;
  const inFinder = (x, y) => finder(x, y) || finder(field - 1 - x, y) || finder(x, field - 1 - y);
  const inLabel = (x, y) => x >= 8 && x < 22 && y >= 11 && y < 19;
  ctx.fillStyle = '#26304a';
  for (let y = 0; y < field; y++) {
    for (let x = 0; x < field; x++) {
      if (inFinder(x, y) || inLabel(x, y) || random() < 0.52) continue;
      ctx.fillRect((quiet + x) * cell, (quiet + y) * cell, cell + 0.5, cell + 0.5);
    }
  }
  for (const [fx, fy] of [[0, 0], [field - 7, 0], [0, field - 7]]) {
    const x = (quiet + fx) * cell, y = (quiet + fy) * cell;
    ctx.fillStyle = '#26304a';
    ctx.beginPath();
    ctx.roundRect(x, y, 7 * cell, 7 * cell, cell * 1.4);
    ctx.fill();
    ctx.fillStyle = '#ffffff';
    ctx.beginPath();
    ctx.roundRect(x + cell, y + cell, 5 * cell, 5 * cell, cell);
    ctx.fill();
    ctx.fillStyle = BLUE;
    ctx.beginPath();
    ctx.roundRect(x + 2 * cell, y + 2 * cell, 3 * cell, 3 * cell, cell * 0.7);
    ctx.fill();
  }
  const lx = (quiet + 8) * cell, ly = (quiet + 11) * cell, lw = 14 * cell, lh = 8 * cell;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(lx, ly, lw, lh);
  ctx.beginPath();
  ctx.roundRect(lx + cell * 0.4, ly + cell * 0.4, lw - cell * 0.8, lh - cell * 0.8, cell);
  ctx.strokeStyle = '#dfe5ff';
  ctx.lineWidth = cell * 0.18;
  ctx.stroke();
  appIcon(ctx, lx + lw / 2 - cell * 1.6, ly + cell * 1.1, cell * 3.2);
  centredText(ctx, 'Tavro support', lx + lw / 2, ly + cell * 6.6, `700 ${cell * 1.45}px "Art Sans"`, INK);
}

function backdrop(ctx, w, h) {
  ctx.fillStyle = linear(ctx, 118, 0, 0, w, h, [[0, '#d1e9fb'], [0.38, '#e9e9fc'], [0.68, '#f7e9f5'], [1, '#ccd6ff']]);
  ctx.fillRect(0, 0, w, h);
  glow(ctx, 260, 160, 620, 'rgba(255,255,255,0.75)');
  glow(ctx, 480, 650, 520, rgba(BLUE, 0.2));
  glow(ctx, 800, 300, 440, rgba(VIOLET, 0.16));
  glow(ctx, 170, 860, 380, 'rgba(244,188,149,0.3)');
  glow(ctx, 1400, 220, 560, 'rgba(255,255,255,0.5)');
  glow(ctx, 1450, 820, 520, rgba(SKY, 0.18));

  // A glass window in which four agent tiles are linked to one gateway node.
  const win = { x: 150, y: 410, w: 690, h: 420 };
  ctx.save();
  ctx.shadowColor = 'rgba(100,97,171,0.18)';
  ctx.shadowBlur = 50;
  ctx.shadowOffsetY = 18;
  ctx.beginPath();
  ctx.roundRect(win.x, win.y, win.w, win.h, 36);
  ctx.fillStyle = linear(ctx, 150, win.x, win.y, win.w, win.h, [[0, 'rgba(255,255,255,0.62)'], [1, 'rgba(238,245,255,0.42)']]);
  ctx.fill();
  ctx.restore();
  ctx.beginPath();
  ctx.roundRect(win.x, win.y, win.w, win.h, 36);
  ctx.strokeStyle = 'rgba(255,255,255,0.9)';
  ctx.lineWidth = 2;
  ctx.stroke();
  ['#f4bc95', '#c6d1ff', '#b9e6d8'].forEach((c, i) => {
    ctx.beginPath();
    ctx.arc(win.x + 40 + 28 * i, win.y + 36, 8, 0, 2 * Math.PI);
    ctx.fillStyle = c;
    ctx.fill();
  });

  const hub = { x: win.x + win.w / 2, y: win.y + 232 };
  const agents = [
    { x: win.x + 110, y: win.y + 130, from: '#ffd9c2', to: '#f4bc95' },
    { x: win.x + 110, y: win.y + 330, from: '#c9f0e4', to: '#8fd8c4' },
    { x: win.x + win.w - 110, y: win.y + 130, from: '#d9e3ff', to: SKY },
    { x: win.x + win.w - 110, y: win.y + 330, from: '#e4dcff', to: '#b7a4ff' },
  ];
  ctx.setLineDash([3, 14]);
  ctx.lineCap = 'round';
  ctx.lineWidth = 6;
  for (const a of agents) {
    ctx.strokeStyle = linear(ctx, 90, Math.min(a.x, hub.x), 0, Math.abs(a.x - hub.x), 1, [[0, rgba(BLUE, 0.55)], [1, rgba(VIOLET, 0.55)]]);
    ctx.beginPath();
    ctx.moveTo(a.x, a.y);
    ctx.bezierCurveTo((a.x + hub.x) / 2, a.y, (a.x + hub.x) / 2, hub.y, hub.x, hub.y);
    ctx.stroke();
  }
  ctx.setLineDash([]);
  for (const a of agents) {
    ctx.save();
    ctx.shadowColor = 'rgba(100,97,171,0.2)';
    ctx.shadowBlur = 24;
    ctx.shadowOffsetY = 8;
    tile(ctx, a.x - 48, a.y - 48, 96, 24, linear(ctx, 135, a.x - 48, a.y - 48, 96, 96, [[0, a.from], [1, a.to]]));
    ctx.restore();
    ctx.fillStyle = 'rgba(255,255,255,0.85)';
    ctx.beginPath();
    ctx.roundRect(a.x - 26, a.y - 10, 52, 8, 4);
    ctx.roundRect(a.x - 26, a.y + 6, 34, 8, 4);
    ctx.fill();
  }
  ctx.save();
  ctx.shadowColor = rgba(BLUE, 0.35);
  ctx.shadowBlur = 40;
  ctx.shadowOffsetY = 10;
  appIcon(ctx, hub.x - 70, hub.y - 70, 140);
  ctx.restore();

  // Soft glass orbs around it.
  for (const [x, y, r, c] of [[120, 380, 46, SKY], [880, 420, 30, VIOLET], [860, 860, 54, '#f4bc95'], [520, 895, 22, BLUE]]) {
    const g = ctx.createRadialGradient(x - r * 0.35, y - r * 0.35, r * 0.1, x, y, r);
    g.addColorStop(0, 'rgba(255,255,255,0.95)');
    g.addColorStop(1, rgba(c, 0.55));
    ctx.fillStyle = g;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 2 * Math.PI);
    ctx.fill();
  }
}

function headingPlate(ctx, w, h) {
  ctx.save();
  ctx.shadowColor = 'rgba(105,107,169,0.16)';
  ctx.shadowBlur = 22;
  ctx.shadowOffsetY = 6;
  ctx.beginPath();
  ctx.roundRect(14, 12, w - 28, h - 30, 40);
  ctx.fillStyle = linear(ctx, 100, 0, 0, w, h, [[0, 'rgba(255,255,255,0.78)'], [0.6, 'rgba(246,244,255,0.62)'], [1, 'rgba(238,245,255,0.5)']]);
  ctx.fill();
  ctx.restore();
  ctx.beginPath();
  ctx.roundRect(14, 12, w - 28, h - 30, 40);
  ctx.strokeStyle = 'rgba(255,255,255,0.95)';
  ctx.lineWidth = 2;
  ctx.stroke();
  ctx.fillStyle = linear(ctx, 90, 120, 0, w - 240, 1, [[0, rgba(BLUE, 0)], [0.5, rgba(VIOLET, 0.35)], [1, rgba(BLUE, 0)]]);
  ctx.fillRect(120, h - 22, w - 240, 2);
}

function wallet(ctx, w) {
  const u = w / 148;
  ctx.scale(u, u);
  // A coin behind the wallet.
  const coin = ctx.createRadialGradient(88, 34, 2, 92, 40, 26);
  coin.addColorStop(0, '#fff1dc');
  coin.addColorStop(1, '#f4bc95');
  ctx.fillStyle = coin;
  ctx.beginPath();
  ctx.arc(92, 40, 22, 0, 2 * Math.PI);
  ctx.fill();
  ctx.save();
  ctx.translate(30, 40);
  ctx.rotate(-0.16);
  tile(ctx, 0, 0, 80, 14, linear(ctx, 135, 0, 0, 80, 60, [[0, '#e4dcff'], [1, '#c6d1ff']]));
  ctx.restore();
  ctx.save();
  ctx.shadowColor = 'rgba(100,97,171,0.3)';
  ctx.shadowBlur = 12;
  ctx.shadowOffsetY = 5;
  ctx.beginPath();
  ctx.roundRect(16, 52, 116, 76, 20);
  ctx.fillStyle = linear(ctx, 110, 16, 52, 116, 76, [[0, VIOLET], [1, SKY]]);
  ctx.fill();
  ctx.restore();
  ctx.fillStyle = 'rgba(255,255,255,0.28)';
  ctx.beginPath();
  ctx.roundRect(26, 60, 70, 6, 3);
  ctx.fill();
  ctx.beginPath();
  ctx.roundRect(92, 76, 48, 30, 12);
  ctx.fillStyle = 'rgba(255,255,255,0.92)';
  ctx.fill();
  ctx.beginPath();
  ctx.arc(108, 91, 6, 0, 2 * Math.PI);
  ctx.fillStyle = BLUE;
  ctx.fill();
}

// Animation frames, each painted on an opaque page-coloured ground (GIF keeps no alpha blend).
function loginFrame(ctx, w, h, { i, n }) {
  const t = i / n;
  ctx.fillStyle = '#f7f8fb';
  ctx.fillRect(0, 0, w, h);
  const r = w * 0.34 + w * 0.13 * t;
  ctx.beginPath();
  ctx.arc(w / 2, h / 2, r, 0, 2 * Math.PI);
  ctx.strokeStyle = rgba(BLUE, 0.5 * (1 - t));
  ctx.lineWidth = w * 0.03;
  ctx.stroke();
  const s = w * 0.5 * (1 + 0.05 * Math.sin(t * 2 * Math.PI));
  appIcon(ctx, (w - s) / 2, (h - s) / 2, s);
}

function otpFrame(ctx, w, h, { i }) {
  ctx.fillStyle = '#f7f8fb';
  ctx.fillRect(0, 0, w, h);
  const boxes = 6, gap = 8, size = (w - gap * (boxes + 1)) / boxes;
  const filled = i;
  for (let i = 0; i < boxes; i++) {
    const x = gap + i * (size + gap), y = (h - size) / 2;
    ctx.beginPath();
    ctx.roundRect(x, y, size, size, size * 0.22);
    ctx.fillStyle = '#ffffff';
    ctx.fill();
    ctx.strokeStyle = i === filled ? BLUE : '#c6d1ff';
    ctx.lineWidth = 2;
    ctx.stroke();
    if (i < filled) {
      ctx.beginPath();
      ctx.arc(x + size / 2, y + size / 2, size * 0.16, 0, 2 * Math.PI);
      ctx.fillStyle = i % 2 ? VIOLET : BLUE;
      ctx.fill();
    }
  }
}

window.scenes = {
  icon: (ctx, w) => appIcon(ctx, 0, 0, w),
  logoDark: (ctx, w, h) => wordmark(ctx, w, h, INK),
  logoWhite: (ctx, w, h) => wordmark(ctx, w, h, '#ffffff'),
  backdrop,
  headingPlate,
  wallet: (ctx, w) => wallet(ctx, w),
  supportCode: (ctx, w) => placeholderCode(ctx, w),
  agent: (ctx, w, h, [initials, from, to, ink]) => agentTile(ctx, w, initials, from, to, ink),
  terminalAgent: (ctx, w, h, [initials]) => terminalTile(ctx, w, initials),
  loginFrame,
  otpFrame,
};
