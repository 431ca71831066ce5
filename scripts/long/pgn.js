'use strict';
// The games of a PGN text as { tags, plies: [{ san, comment }] }, each move
// with the comment that follows it (the runner's "+0.35/12 0.120s").
function parseGames(text) {
  const games = [];
  for (const block of text.split(/\n(?=\[Event )/)) {
    const tags = {};
    for (const m of block.matchAll(/^\[(\w+) "((?:[^"\\]|\\.)*)"\]$/gm)) tags[m[1]] = m[2];
    if (!tags.Result) continue;
    const body = block.replace(/^\[.*\]$/gm, '').trim();
    const plies = [];
    // Each move with the comment that follows it, if any.
    const re = /(?:\d+\.(?:\.\.)?\s*)?([^\s{}]+)\s*(?:\{([^}]*)\})?/g;
    for (const m of body.matchAll(re)) {
      const tok = m[1];
      if (/^(1-0|0-1|1\/2-1\/2|\*)$/.test(tok)) break;
      if (/^\d+\.+$/.test(tok)) continue;
      plies.push({ san: tok, comment: m[2] || '' });
    }
    games.push({ tags, plies });
  }
  return games;
}

module.exports = { parseGames };
