'use strict';
// Flags drawn as small SVG pictures: flag emoji do not render on Windows.

const FLAG_W = 30;
const FLAG_H = 20;

function flagRect(x, y, w, h, fill) {
  return `<rect x="${x}" y="${y}" width="${w}" height="${h}" fill="${fill}"/>`;
}

function flagField(fill) {
  return flagRect(0, 0, FLAG_W, FLAG_H, fill);
}

function flagDisc(cx, cy, r, fill) {
  return `<circle cx="${cx}" cy="${cy}" r="${r}" fill="${fill}"/>`;
}

function flagStroke(d, colour, width) {
  return `<path d="${d}" fill="none" stroke="${colour}" stroke-width="${width}"/>`;
}

// Each stripe is a little longer than its share so that no seam shows between neighbours.
function stripesH(colours) {
  const n = colours.length;
  return colours.map((c, i) => flagRect(0, (FLAG_H / n) * i, FLAG_W, FLAG_H / n + 0.2, c)).join('');
}

function stripesV(colours) {
  const n = colours.length;
  return colours.map((c, i) => flagRect((FLAG_W / n) * i, 0, FLAG_W / n + 0.2, FLAG_H, c)).join('');
}

function usFlag() {
  const unit = FLAG_H / 13;
  let svg = flagField('#fff');
  for (let i = 0; i <= 6; i++) svg += flagRect(0, unit * 2 * i, FLAG_W, unit, '#b22234');
  svg += flagRect(0, 0, 12, unit * 7, '#3c3b6e');
  for (let row = 0; row < 3; row++) {
    for (let column = 0; column < 4; column++) {
      svg += flagDisc(1.6 + 2.9 * column, 1.6 + 2.9 * row, 0.55, '#fff');
    }
  }
  return svg;
}

const MAPLE_LEAF = 'M15 4.5l1.3 2.6 1.9-.6-.7 3.6 1.8-1.1.4 1.6 2.2-.5-1 2.6 1 .6-4.4 2.9.4 1.4h-2.2v2.4h-1.4v-2.4h-2.2l.4-1.4-4.4-2.9 1-.6-1-2.6 2.2.5.4-1.6 1.8 1.1-.7-3.6 1.9.6z';

const SHAPES = {
  US: usFlag(),
  GB: flagField('#012169') +
    flagStroke('M0 0L30 20M30 0L0 20', '#fff', 4) +
    flagStroke('M0 0L30 20M30 0L0 20', '#c8102e', 1.6) +
    flagStroke('M15 0V20M0 10H30', '#fff', 6) +
    flagStroke('M15 0V20M0 10H30', '#c8102e', 3.6),
  CA: stripesV(['#d80621', '#fff', '#fff', '#d80621']) + `<path d="${MAPLE_LEAF}" fill="#d80621"/>`,
  DE: stripesH(['#000', '#dd0000', '#ffce00']),
  ES: flagField('#aa151b') + flagRect(0, 5, FLAG_W, 10, '#f1bf00'),
  PL: stripesH(['#fff', '#dc143c']),
  FR: stripesV(['#0055a4', '#fff', '#ef4135']),
  NL: stripesH(['#ae1c28', '#fff', '#21468b']),
  IT: stripesV(['#009246', '#fff', '#ce2b37']),
  IN: stripesH(['#ff9933', '#fff', '#138808']) +
    '<circle cx="15" cy="10" r="2.4" fill="none" stroke="#000080" stroke-width="0.7"/>',
  JP: flagField('#fff') + flagDisc(15, 10, 6, '#bc002d'),
  BD: flagField('#006a4e') + flagDisc(13.5, 10, 6, '#f42a41'),
  SG: stripesH(['#ef3340', '#fff']) + flagDisc(6, 5, 3, '#fff') + flagDisc(7.2, 5, 3, '#ef3340'),
};

// Any other code: a grey tile with the code's first two letters.
function flagTile(upper) {
  const letters = upper ? upper.slice(0, 2) : '?';
  return flagField('#c9d3ce') +
    '<text x="15" y="13.6" text-anchor="middle" font-family="Arial,sans-serif" font-size="9" ' +
    `font-weight="700" fill="#33403a">${esc(letters)}</text>`;
}

function svgFor(code) {
  const upper = String(code ?? '').toUpperCase();
  const body = Object.hasOwn(SHAPES, upper) ? SHAPES[upper] : flagTile(upper);
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${FLAG_W} ${FLAG_H}">${body}</svg>`;
}

function flag(code, extraClass = '') {
  const alt = String(code ?? '').toUpperCase();
  const src = 'data:image/svg+xml,' + encodeURIComponent(svgFor(code));
  return `<img class="flag ${esc(extraClass)}" alt="${esc(alt)}" src="${src}">`;
}
