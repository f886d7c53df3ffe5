// Colour reduction shared by the PNG and GIF writers: the 256 most frequent colours stand
// for the image and every other pixel takes the nearest of them. The art drawn for these
// files uses flat fills and gradients along one direction only, whose tones (with the
// canvas's dithering) fit in 256 colours, so nothing visible is lost.

function keyOf(rgba, i) {
  if (rgba[i + 3] === 0) return -1; // every fully transparent pixel is the same colour
  return ((rgba[i] << 24) | (rgba[i + 1] << 16) | (rgba[i + 2] << 8) | rgba[i + 3]) >>> 0;
}

function colourOf(key) {
  return key === -1 ? [0, 0, 0, 0] : [key >>> 24, (key >>> 16) & 255, (key >>> 8) & 255, key & 255];
}

export function paletteOf(images) {
  const counts = new Map();
  for (const rgba of images) {
    for (let i = 0; i < rgba.length; i += 4) {
      const key = keyOf(rgba, i);
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  return [...counts.entries()]
    .sort((a, b) => b[1] - a[1] || a[0] - b[0])
    .slice(0, 256)
    .map(([key]) => colourOf(key));
}

// Returns a function giving the palette index of the pixel at byte offset i.
export function indexer(palette) {
  const cache = new Map();
  return (rgba, i) => {
    const key = keyOf(rgba, i);
    let best = cache.get(key);
    if (best === undefined) {
      const colour = colourOf(key);
      let bestDistance = Infinity;
      palette.forEach((entry, p) => {
        let d = 0;
        for (let c = 0; c < 4; c++) d += (entry[c] - colour[c]) ** 2;
        if (d < bestDistance) [best, bestDistance] = [p, d];
      });
      cache.set(key, best);
    }
    return best;
  };
}
