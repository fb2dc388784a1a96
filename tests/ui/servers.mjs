// The server list that the sheet and connect tests share, and helpers over the sheet.

function server(id, label, city, country, flags, port) {
  const row = {
    id, label, city, country, is_default: false, is_mine: false, is_public: false, ...flags,
    host: '127.0.0.1', port, username: `user-${id}`, password: `pw-${id}`,
  };
  if (city === undefined) delete row.city;
  return row;
}

// One of each group, one that belongs to two groups, one default that is also public, one without a city.
export const SERVERS = [
  server('a', '#1 Frankfurt : Main', 'Frankfurt', 'DE', { is_default: true }, 3101),
  server('b', '#2 Amsterdam', 'Amsterdam', 'NL', { is_mine: true }, 3102),
  server('c', '#3 Paris', 'Paris', 'FR', { is_mine: true, is_public: true }, 3103),
  server('d', '#4 Given', 'Warsaw', 'PL', {}, 3104),
  server('e', 'Tokyo public', undefined, 'JP', { is_public: true }, 3105),
  server('f', '#6 Madrid', 'Madrid', 'ES', { is_default: true, is_public: true }, 3106),
];

// The sheet's list as lines: "[group]", a row's label (with " ✓" when selected), or the no-match text.
export function sheetLines(page) {
  return page.evaluate(() => [...document.querySelector('#picker-list').children].map((el) => {
    if (el.classList.contains('group')) return `[${el.textContent}]`;
    if (el.classList.contains('empty')) return el.textContent;
    return el.querySelector('.sub').textContent + (el.getAttribute('aria-selected') === 'true' ? ' ✓' : '');
  }));
}

export async function pick(page, id) {
  await page.click('#picker-btn');
  await page.click(`#picker-list .opt[data-id="${id}"] .place`);
}
