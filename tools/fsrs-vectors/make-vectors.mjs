// Writes the review vectors the scheduler's test replays: random cards reviewed with random grades after
// random gaps (whole days, 0 for the same day), each step's stability, difficulty and interval as the
// reference FSRS-6 implementation computes them (fuzz off, short-term on, retention 0.9). Run through
// scripts/fsrs-vectors, which fetches the reference package; the output is committed.
import path from "node:path";
import { pathToFileURL } from "node:url";

const packageDir = process.argv[2];
if (!packageDir) {
  console.error("usage: make-vectors.mjs PATH-TO-ts-fsrs-PACKAGE");
  process.exit(2);
}
const { fsrs, generatorParameters } = await import(pathToFileURL(path.join(packageDir, "dist/index.mjs")).href);

const scheduler = fsrs(generatorParameters({ enable_fuzz: false, enable_short_term: true, request_retention: 0.9 }));

// A small seeded generator, so the file comes out the same on every run.
let seed = 20260101;
function random() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (n) => Math.floor(random() * n);

const rows = ["# card\treview\telapsed_days\trating\tstability\tdifficulty\tinterval_days"];
function review(card, index, state, elapsed, rating) {
  const next = scheduler.next_state(state, elapsed, rating);
  const interval = scheduler.next_interval(next.stability, elapsed);
  rows.push([card, index, elapsed, rating, next.stability.toFixed(8), next.difficulty.toFixed(8), interval].join("\t"));
  return next;
}

// 200 random cards of 2 to 9 reviews, gaps of 0 to 39 days, one in five the same day.
for (let card = 0; card < 200; ++card) {
  let state = null;
  const reviews = 2 + pick(8);
  for (let i = 0; i < reviews; ++i) {
    const elapsed = i === 0 ? 0 : random() < 0.2 ? 0 : pick(40);
    state = review(card, i, state, elapsed, 1 + pick(4));
  }
}
// Same-day Hard, Good and Easy on long, middling and short memories: the short-term factor is floored at 1.
let card = 200;
for (const gap of [30, 8, 1]) {
  for (const rating of [2, 3, 4]) {
    let state = review(card, 0, null, 0, 3);
    state = review(card, 1, state, gap, 4);
    state = review(card, 2, state, gap * 2, 3);
    state = review(card, 3, state, 0, rating);
    review(card, 4, state, 0, rating);
    ++card;
  }
}
console.log(rows.join("\n"));
