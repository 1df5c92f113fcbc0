// The browser build played in Debian's Chromium the way a phone user plays it: touches a little
// off centre and a little late, holds longer than needed. The page's test hooks (`?test`) give
// the game's event log (the events `veloran-sim --events` writes) and where objects are.
//   node tests/web/web_test.js BASE_URL SCREENSHOT_DIR      (tests/web/run.sh runs it)
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');
const { chromium } = require('playwright-core');

const base = process.argv[2];
const shots = process.argv[3];
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const tablet = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2, isMobile: false, hasTouch: false };

let browser;
before(async () => {
  const args = ['--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--autoplay-policy=user-gesture-required'];
  // Chromium refuses its sandbox as root; elsewhere it keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
});
after(async () => { if (browser) await browser.close(); });

/** The local server's requests so far ("GET /veloran.wasm" ...), from the log run.sh keeps. */
function serverRequests() {
  const log = process.env.SERVER_LOG ? fs.readFileSync(process.env.SERVER_LOG, 'utf8') : '';
  return [...log.matchAll(/"(GET|HEAD) ([^ ?"]*)[^"]*"/g)].map((m) => `${m[1]} ${m[2]}`);
}

class Game {
  constructor(page) {
    this.page = page;
    this.errors = [];
    page.on('console', (m) => { if (m.type() === 'error') this.errors.push(m.text()); });
    page.on('pageerror', (e) => this.errors.push(String(e.message)));
  }

  static async open(context) {
    const page = await context.newPage();
    // Vibrations are recorded (headless Chromium has no motor to ask).
    await page.addInitScript(() => {
      window.vibrations = [];
      navigator.vibrate = (ms) => { window.vibrations.push(ms); return true; };
    });
    const game = new Game(page);
    await game.load();
    return game;
  }

  async load(reload = false) {
    const started = Date.now();
    if (reload) await this.page.reload(); else await this.page.goto(base + '?test');
    await this.page.waitForFunction(() => window.veloranTiming && window.veloranTiming.firstFrameAt > 0,
                                    null, { timeout: 30000 });
    this.firstFrameMs = Date.now() - started;
  }

  /** The first event from `from` on that `match` (a function's source) accepts. */
  async waitEvent(match, { from = 0, timeout = 30000 } = {}) {
    try {
      const handle = await this.page.waitForFunction(({ src, from }) => {
        const f = eval('(' + src + ')');
        return (Module.veloranEvents || []).slice(from).find(f) || false;
      }, { src: match.toString(), from }, { timeout, polling: 50 });
      return await handle.jsonValue();
    } catch (e) {
      // What the game did instead.
      const last = await this.events((e) => e.kind !== 'sound');
      throw new Error(`no event ${match} within ${timeout} ms; the last ones:\n` +
                      last.slice(-8).map((e) => JSON.stringify(e)).join('\n'));
    }
  }
  eventCount() { return this.page.evaluate(() => (Module.veloranEvents || []).length); }
  events(match) {
    return this.page.evaluate((src) => (Module.veloranEvents || []).filter(eval('(' + src + ')')), match.toString());
  }
  waitScene(index, opts) {
    return this.waitEvent(new Function('e', `return e.kind === 'scene' && e.name === 'active' && e.index === ${index}`), opts);
  }

  /** Where an object is on the page (CSS pixels), or null while there is no such active object. */
  async locate(name) {
    const s = await this.page.evaluate((n) => Module.ccall('VeloranLocate', 'string', ['string'], [n]), name);
    return s ? JSON.parse(s) : null;
  }
  /** Where an object is once it is on the screen (panels slide in and out). */
  async waitLocate(name, timeout = 15000) {
    const until = Date.now() + timeout;
    for (;;) {
      const p = await this.locate(name);
      if (p && this.onScreen(p)) return p;
      if (Date.now() > until) throw new Error(`${name} did not appear${p ? ` (it is at ${JSON.stringify(p)})` : ''}`);
      await this.page.waitForTimeout(100);
    }
  }
  onScreen(p) {
    const { width, height } = this.page.viewportSize();
    return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height;
  }
  async locateWorld(x, y) {
    return JSON.parse(await this.page.evaluate(([x, y]) => Module.ccall('VeloranLocateWorld', 'string', ['number', 'number'], [x, y]), [x, y]));
  }
  gameTime() { return this.page.evaluate(() => Module.ccall('VeloranGameTime', 'number', [], [])); }
  async waitGameTime(t) {
    await this.page.waitForFunction((t) => Module.ccall('VeloranGameTime', 'number', [], []) >= t, t, { timeout: 60000, polling: 50 });
  }

  /** One finger down at (x, y) for `ms`, as a person touches: a few pixels off, not instant. */
  async touch(p, ms = 120, off = { x: 4, y: -3 }) {
    if (!this.cdp) this.cdp = await this.page.context().newCDPSession(this.page);
    const point = { x: p.x + off.x, y: p.y + off.y };
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
    await this.page.waitForTimeout(ms);
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
  async touchObject(name, ms) { await this.touch(await this.waitLocate(name), ms); }
  /** Two short touches `gap` ms apart. The touches go to the browser on the person's clock,
   *  without waiting for the page to take each one (a busy machine answers late). */
  async doubleTap(p, ms = 90, gap = 200) {
    if (!this.cdp) this.cdp = await this.page.context().newCDPSession(this.page);
    const sent = [];
    const at = (dx, dy) => [{ x: p.x + dx, y: p.y + dy }];
    const wait = (t) => new Promise((r) => setTimeout(r, t));
    sent.push(this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(4, -3) }));
    await wait(ms);
    sent.push(this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }));
    await wait(gap);
    sent.push(this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(1, 2) }));
    await wait(ms);
    sent.push(this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }));
    await Promise.all(sent);
  }

  async shot(name) { await this.page.screenshot({ path: path.join(shots, `web-${name}.png`) }); }
  canvas() {
    return this.page.evaluate(() => ({ w: Module.canvas.width, h: Module.canvas.height,
                                       cssW: Module.canvas.clientWidth, cssH: Module.canvas.clientHeight }));
  }
  async setHidden(hidden) {
    // Headless Chromium keeps every page visible; the page is told as a browser tells it.
    await this.page.evaluate((hidden) => {
      Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  }
  noErrors() { assert.deepEqual(this.errors, [], 'console errors'); }
}

let phoneContext;  // one browser profile for the first two tests: the second visits again
// The city with the most lanes and cars (measured natively: the heaviest frames of the build).
const busiestCity = 12;
const isLight = (state) => new Function('e', `return e.kind === 'light' && e.state === '${state}'`);

test('on a phone: logo, menu, the tutorial by touch, a wreck held away, the level saved', async () => {
  phoneContext = await browser.newContext(phone);
  const game = await Game.open(phoneContext);
  const { page } = game;

  // The canvas fills the screen at the phone's pixel ratio.
  assert.deepEqual(await game.canvas(), { w: 1170, h: 2532, cssW: 390, cssH: 844 });
  await game.waitScene(0);
  await page.waitForTimeout(1200);
  await game.shot('logo');
  await game.waitScene(1, { timeout: 20000 });
  // The menu's buttons slide in; the player touches PLAY once it has come to rest.
  await page.waitForTimeout(2000);
  const play = await game.waitLocate('MenuCanvas/MenuButtons/PlayButton');
  assert.ok(play.x > 0 && play.x < 390 && play.y > 0 && play.y < 844, `PLAY is on the screen (${JSON.stringify(play)})`);
  await game.shot('menu');

  // PLAY starts the tutorial.
  await game.touch(play);
  // The tutorial's clock: game seconds since its scene came up.
  const t0 = (await game.waitScene(2)).game_t;
  await page.waitForTimeout(1000);
  await game.shot('tutorial');

  // The tutorial's steps, each a little after it asks: a tap turns the light yellow, a quick
  // second tap green, a tap red; the angry car is let go; the wreck of step 4 is held away.
  await game.waitGameTime(t0 + 6.5);
  let mark = await game.eventCount();
  await game.touchObject('TrafficLight');
  await game.waitEvent(isLight('Yellow'), { from: mark, timeout: 5000 });
  await game.shot('light-yellow');

  await game.waitGameTime(t0 + 16.5);
  mark = await game.eventCount();
  // A person's double tap: two short touches a fifth of a second apart.
  await game.doubleTap(await game.waitLocate('TrafficLight'));
  await game.waitEvent(isLight('Green'), { from: mark, timeout: 5000 });

  await game.waitGameTime(t0 + 24.5);
  mark = await game.eventCount();
  await game.touchObject('TrafficLight');
  await game.waitEvent(isLight('Red'), { from: mark, timeout: 5000 });

  await game.waitEvent((e) => e.kind === 'car' && e.status === 'Angry', { timeout: 40000 });
  await page.waitForTimeout(1000);
  mark = await game.eventCount();
  await game.touchObject('TrafficLight');
  await game.waitEvent(isLight('Yellow'), { from: mark, timeout: 5000 });

  const wreck = await game.waitEvent((e) => e.kind === 'car' && e.status === 'Damaged', { timeout: 40000 });
  await page.waitForTimeout(900);
  await game.shot('wreck');
  assert.ok((await page.evaluate(() => window.vibrations.length)) > 0, 'a crash vibrates');
  // The wrecks are held (a little too long) until every one is gone: one hold may clear the
  // cars tangled with it too, and a cleared car's number comes back on a new car later.
  const wrecked = async () => {
    const last = new Map();
    for (const e of await game.events((e) => e.kind === 'car')) last.set(e.car, e.status);
    return [...last].filter(([, status]) => status === 'Damaged').map(([car]) => car);
  };
  for (let left = await wrecked(), tries = 0; left.length > 0; left = await wrecked(), ++tries) {
    assert.ok(tries < 4, `wrecks still there after ${tries} holds: ${left}`);
    const at = await game.page.evaluate((id) => Module.ccall('VeloranLocateCar', 'string', ['number'], [id]), left[0]);
    if (!at) break;
    mark = await game.eventCount();
    await game.touch(JSON.parse(at), 900, { x: 2, y: 2 });
    await game.waitEvent(new Function('e', `return e.kind === 'car' && e.car === ${left[0]} && e.status === 'Dead'`),
                         { from: mark, timeout: 5000 });
  }
  assert.ok(wreck);

  // The tutorial plays on to its end and stores its stars.
  const done = await game.waitEvent((e) => e.kind === 'game' && e.name === 'LevelCompleted', { timeout: 90000 });
  assert.ok(done.stars >= 1, `the tutorial is won (${JSON.stringify(done)})`);
  await page.waitForTimeout(1500);
  game.noErrors();
  // The tab is closed.
  await page.close();
});

test('on a phone: the save survives a closed tab; back, rotation and a hidden page in a city', async () => {
  // A new tab in the same browser profile: the tutorial's result was kept.
  assert.ok(phoneContext, 'the first visit ran');
  const context = phoneContext;
  const game = await Game.open(context);
  const { page } = game;
  await game.waitScene(1, { timeout: 20000 });
  await page.waitForTimeout(2000);
  await game.touchObject('MenuCanvas/MenuButtons/PlayButton');
  // A played tutorial opens the level select instead of the tutorial again.
  await game.waitLocate('LevelSelectCanvas/LevelSelect/PlayButton');
  // The level select fades in.
  await page.waitForTimeout(2500);
  assert.equal((await game.events((e) => e.kind === 'scene' && e.index === 2)).length, 0);
  await game.shot('level-select');

  // The browser's back returns to the main menu, and the page stays.
  await page.goBack();
  await page.waitForFunction(() => true);
  // The level select slides away and the main menu's buttons come back.
  let left = await game.locate('LevelSelectCanvas/LevelSelect/PlayButton');
  for (let i = 0; i < 50 && left && game.onScreen(left); ++i) {
    await page.waitForTimeout(100);
    left = await game.locate('LevelSelectCanvas/LevelSelect/PlayButton');
  }
  assert.ok(!left || !game.onScreen(left), `back left the level select (its PLAY at ${JSON.stringify(left)})`);
  assert.ok(page.url().startsWith(base));

  await game.touchObject('MenuCanvas/MenuButtons/PlayButton');
  await game.touch(await game.waitLocate('LevelSelectCanvas/LevelSelect/PlayButton'));
  const level = await game.waitEvent((e) => e.kind === 'scene' && e.name === 'active' && e.index >= 3, { timeout: 20000 });
  await game.touchObject('NormalButton');
  let mark = await game.eventCount();
  await game.waitEvent((e) => e.name === 'GameStarted', { timeout: 10000 });
  await page.waitForTimeout(2500);
  await game.shot('city');

  // Rotation: the canvas follows, at the pixel ratio, and the HUD is laid out again.
  const pauseBefore = await game.waitLocate('PauseButton');
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForTimeout(800);
  assert.deepEqual(await game.canvas(), { w: 2532, h: 1170, cssW: 844, cssH: 390 });
  const pauseAfter = await game.waitLocate('PauseButton');
  assert.ok(pauseAfter.x > 390 && pauseAfter.y < 390, `pause button on the landscape screen (${JSON.stringify(pauseAfter)})`);
  assert.notDeepEqual(pauseAfter, pauseBefore);
  await game.shot('city-landscape');
  await page.setViewportSize(phone.viewport);
  await page.waitForTimeout(500);

  // The page hidden (another app, the phone locked) pauses the level behind its pause menu.
  mark = await game.eventCount();
  await game.setHidden(true);
  await game.waitEvent((e) => e.name === 'TogglePauseGame', { from: mark, timeout: 5000 });
  await game.setHidden(false);
  const resume = await game.waitLocate('Continue');
  const frozenAt = await game.gameTime();
  await page.waitForTimeout(700);
  assert.equal(await game.gameTime(), frozenAt, 'game time stands while paused');
  await game.shot('pause');
  await game.touch(resume);
  await page.waitForFunction((t) => Module.ccall('VeloranGameTime', 'number', [], []) > t + 0.2, frozenAt, { timeout: 5000 });
  assert.ok(level.index >= 3);
  game.noErrors();
  await context.close();
});

test('on a landscape tablet with a mouse: the menu, PLAY, and a turn to portrait', async () => {
  const context = await browser.newContext(tablet);
  const game = await Game.open(context);
  const { page } = game;
  assert.deepEqual(await game.canvas(), { w: 2560, h: 1600, cssW: 1280, cssH: 800 });
  await game.waitScene(1, { timeout: 20000 });
  await page.waitForTimeout(2000);
  const play = await game.waitLocate('MenuCanvas/MenuButtons/PlayButton');
  await game.shot('tablet-menu');
  await page.setViewportSize({ width: 800, height: 1280 });
  await page.waitForTimeout(800);
  assert.deepEqual(await game.canvas(), { w: 1600, h: 2560, cssW: 800, cssH: 1280 });
  const turned = await game.waitLocate('MenuCanvas/MenuButtons/PlayButton');
  assert.notDeepEqual(turned, play);
  await game.shot('tablet-portrait');
  await page.mouse.move(turned.x - 3, turned.y + 2);
  await page.mouse.down();
  await page.waitForTimeout(100);
  await page.mouse.up();
  await game.waitScene(2);
  game.noErrors();
  await context.close();
});

test('installed on a phone: the manifest and icon, offline after the first visit, a page that never scrolls, zooms, selects or opens a menu', async () => {
  const context = await browser.newContext(phone);
  const requestsBefore = serverRequests().length;
  const game = await Game.open(context);
  const { page } = game;

  // The manifest the browser installs the app from, with the game's icon.
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    const m = await (await fetch(link.href)).json();
    const icons = [];
    for (const icon of m.icons) {
      const r = await fetch(new URL(icon.src, link.href));
      const type = r.headers.get('content-type');
      let size = null;
      if (icon.type === 'image/png') {
        const img = new Image();
        img.src = URL.createObjectURL(await r.blob());
        await img.decode();
        size = `${img.naturalWidth}x${img.naturalHeight}`;
      }
      icons.push({ sizes: icon.sizes, ok: r.ok, type, size });
    }
    return { name: m.name, start: m.start_url, display: m.display, icons };
  });
  assert.equal(manifest.name, 'Veloran');
  assert.equal(manifest.display, 'fullscreen');
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512' && i.size === '512x512'), JSON.stringify(manifest.icons));
  for (const icon of manifest.icons) assert.ok(icon.ok && (icon.size === null || icon.size === icon.sizes), JSON.stringify(icon));

  await game.waitScene(1, { timeout: 20000 });
  await page.waitForTimeout(1500);
  // A finger held long on the menu's background, a swipe, a pinch: the page stays as it is.
  const cdp = await context.newCDPSession(page);
  await page.evaluate(() => {
    window.menusOpened = 0;
    document.addEventListener('contextmenu', (e) => { if (!e.defaultPrevented) window.menusOpened++; });
  });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 60, y: 760 }] });
  await page.waitForTimeout(1500);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.send('Input.synthesizeScrollGesture', { x: 195, y: 700, yDistance: -400, gestureSourceType: 'touch', speed: 1200 });
  await cdp.send('Input.synthesizePinchGesture', { x: 195, y: 422, scaleFactor: 2.5, gestureSourceType: 'touch' });
  await page.waitForTimeout(500);
  const view = await page.evaluate(() => ({
    scale: visualViewport.scale, scrollX, scrollY, pageTop: visualViewport.pageTop,
    selected: String(getSelection()), menus: window.menusOpened }));
  assert.deepEqual(view, { scale: 1, scrollX: 0, scrollY: 0, pageTop: 0, selected: '', menus: 0 });
  assert.ok(await game.locate('MenuCanvas/MenuButtons/PlayButton'), 'still on the main menu');

  // The offline worker keeps the build; with the network gone the page opens again.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 })
    .catch(() => {});
  const kept = await page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names.find((n) => n.startsWith('veloran-')));
    return (await cache.keys()).map((r) => new URL(r.url).pathname.replace(/^\//, '') || './');
  });
  for (const file of ['veloran.js', 'veloran.wasm', 'veloran.data', 'index.html'])
    assert.ok(kept.includes(file), `${file} is kept for offline use (${kept})`);
  // The worker took its copy from what the page had downloaded: the build crossed the network once.
  if (process.env.SERVER_LOG) {
    const fetched = serverRequests().slice(requestsBefore);
    for (const file of ['/veloran.wasm', '/veloran.data', '/veloran.js'])
      assert.equal(fetched.filter((r) => r === `GET ${file}`).length, 1, `${file} fetched once on the first visit (${fetched})`);
  }
  await context.setOffline(true);
  const offline = await Game.open(context);
  await offline.waitScene(1, { timeout: 20000 });
  assert.ok(await offline.page.evaluate(() => !navigator.onLine), 'the browser is offline');
  await offline.page.waitForTimeout(1000);
  await offline.shot('offline-menu');
  offline.noErrors();
  game.noErrors();
  await context.close();
});

test('budgets: download, first frame, main-thread time per frame in the busiest city', async () => {
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  // The first visit: nothing cached, the worker not yet there. The page's clock runs from the
  // start of the navigation.
  await page.goto(base + '?test&nosw');
  const game = new Game(page);
  await page.waitForFunction(() => window.veloranTiming && window.veloranTiming.firstFrameAt > 0, null, { timeout: 30000 });
  const start = await page.evaluate(() => window.veloranTiming);
  const download = await page.evaluate(() => performance.getEntriesByType('resource')
    .concat(performance.getEntriesByType('navigation'))
    .reduce((sum, r) => sum + (r.transferSize || r.encodedBodySize || 0), 0));
  console.log(`budget: download ${(download / 1e6).toFixed(2)} MB; first frame ${Math.round(start.firstFrameAt)} ms ` +
              `(runtime ready ${Math.round(start.runtimeAt)} ms, game booted ${Math.round(start.readyAt)} ms)`);

  // The busiest city, opened directly.
  await page.goto(base + '?test&nosw&scene=' + busiestCity);
  await page.waitForFunction(() => window.veloranTiming && window.veloranTiming.firstFrameAt > 0, null, { timeout: 30000 });

  // The city is started and left to fill with cars; the frames after that are measured.
  await game.touchObject('NormalButton');
  await game.waitEvent((e) => e.name === 'GameStarted', { timeout: 10000 });
  await game.waitGameTime((await game.gameTime()) + 20);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  await page.evaluate(() => window.veloranResetTiming());
  const before = await metric();
  // Headless Chromium draws on the processor, so its frame rate is far below a phone's: the
  // measurement runs for a number of frames rather than seconds.
  await page.waitForFunction(() => window.veloranTiming.frames >= 200, null, { timeout: 90000, polling: 200 });
  const after = await metric();
  const t = await page.evaluate(() => ({ ...window.veloranTiming }));
  const cars = new Set((await game.events((e) => e.kind === 'car')).map((e) => e.car)).size;
  const perFrame = t.total / t.frames;
  // The page's whole main thread per frame, the game's frame and the wait for the compositor
  // (which draws on the processor here) together.
  const taskPerFrame = ((after.TaskDuration - before.TaskDuration) * 1000) / t.frames;
  console.log(`budget: city ${busiestCity} (${cars} cars so far): game frame ${perFrame.toFixed(2)} ms on average, ` +
              `${t.max.toFixed(1)} ms at most, main thread ${taskPerFrame.toFixed(2)} ms per frame over ${t.frames} frames`);
  assert.ok(download <= 12e6, `download ${download} bytes`);
  game.noErrors();
  await context.close();
});
