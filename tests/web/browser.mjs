// Debian's Chromium, headless, driven over the DevTools protocol. WebGL runs on SwiftShader, so no GPU or display is
// needed; every run has a fresh profile folder.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { SimpleWebSocket } from './websocket.mjs';

export const CHROMIUM_CANDIDATES = ['/usr/bin/chromium', '/usr/bin/chromium-browser'];

export function findChromium() {
  if (process.env.MORVASSO_CHROMIUM) return process.env.MORVASSO_CHROMIUM;
  return CHROMIUM_CANDIDATES.find((p) => existsSync(p)) || null;
}

export class Browser {
  static async launch({ width = 960, height = 540, deviceScaleFactor = 1 } = {}) {
    const executable = findChromium();
    if (!executable) throw new Error('no chromium found');
    const profile = mkdtempSync(join(tmpdir(), 'morvasso-chromium-'));
    const args = [
      '--headless=new',
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-default-apps',
      '--disable-extensions',
      '--no-first-run',
      '--no-default-browser-check',
      '--mute-audio',
      '--autoplay-policy=user-gesture-required',
      `--user-data-dir=${profile}`,
      '--remote-debugging-port=0',
      `--window-size=${width},${height}`,
      `--force-device-scale-factor=${deviceScaleFactor}`,
      'about:blank',
    ];
    // Chromium's sandbox refuses to run as root; anyone else keeps it.
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    // Its own process group, so that closing ends its helper processes too.
    const child = spawn(executable, args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    const endpoint = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error('chromium did not start: ' + text.slice(-2000))), 30000);
      child.stderr.on('data', (chunk) => {
        text += chunk;
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
      child.on('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`chromium exited (${code}): ${text.slice(-2000)}`));
      });
    });
    const browser = new Browser(child, profile);
    await browser.connect(endpoint);
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
  }

  connect(endpoint) {
    return new Promise((resolve, reject) => {
      this.ws = new SimpleWebSocket(endpoint);
      this.ws.onopen = () => resolve();
      this.ws.onerror = (e) => reject(new Error('DevTools connection failed: ' + e.message));
      this.ws.onmessage = (event) => {
        const msg = JSON.parse(event.data);
        if (msg.id && this.pending.has(msg.id)) {
          const { resolve: ok, reject: fail, method } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          if (msg.error) fail(new Error(`${method}: ${msg.error.message}`));
          else ok(msg.result);
        } else if (msg.method) {
          for (const l of this.listeners) if (l.method === msg.method && (!l.session || l.session === msg.sessionId)) l.fn(msg.params);
        }
      };
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.ws.send(JSON.stringify(msg));
    });
  }

  on(method, fn, session) {
    this.listeners.push({ method, fn, session });
  }

  // A new tab, with the page events, the console and touch input switched on.
  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    await page.init();
    return page;
  }

  async close() {
    try { this.ws.close(); } catch (e) {}
    const group = -this.child.pid;
    if (this.child.exitCode === null) {
      const exited = new Promise((resolve) => this.child.once('exit', resolve));
      try { process.kill(group, 'SIGTERM'); } catch (e) {}
      await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
    }
    try { process.kill(group, 'SIGKILL'); } catch (e) {} // helpers that outlived the browser
    for (let attempt = 0; ; attempt++) {
      try {
        rmSync(this.profile, { recursive: true, force: true });
        break;
      } catch (e) {
        if (attempt >= 20) {
          console.warn(`could not remove ${this.profile}: ${e.message}`);
          break;
        }
        await new Promise((r) => setTimeout(r, 250));
      }
    }
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.session = sessionId;
    this.console = []; // { type, text }
    this.exceptions = [];
  }

  send(method, params) {
    return this.browser.send(method, params, this.session);
  }

  async init() {
    this.browser.on('Runtime.consoleAPICalled', (p) => {
      const text = p.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
      this.console.push({ type: p.type, text });
      if (process.env.MORVASSO_WEB_TEST_VERBOSE) console.log(`[page ${p.type}] ${text}`);
    }, this.session);
    this.browser.on('Runtime.exceptionThrown', (p) => {
      const d = p.exceptionDetails;
      this.exceptions.push((d.exception && d.exception.description) || d.text);
    }, this.session);
    this.browser.on('Log.entryAdded', (p) => {
      if (p.entry.level === 'error') this.console.push({ type: 'error', text: `${p.entry.source}: ${p.entry.text} ${p.entry.url || ''}` });
    }, this.session);
    await this.send('Runtime.enable');
    await this.send('Page.enable');
    await this.send('Log.enable');
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  }

  async goto(url) {
    const loaded = new Promise((resolve) => {
      const fn = () => resolve();
      this.browser.on('Page.loadEventFired', fn, this.session);
    });
    await this.send('Page.navigate', { url });
    await loaded;
  }

  async reload() {
    const loaded = new Promise((resolve) => this.browser.on('Page.loadEventFired', () => resolve(), this.session));
    await this.send('Page.reload', { ignoreCache: false });
    await loaded;
  }

  // The value of a JavaScript expression in the page (promises are awaited).
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception ? r.exceptionDetails.exception.description : r.exceptionDetails.text}`);
    return r.result.value;
  }

  // Polls the expression until it is truthy; its last value, or an error after timeoutMs.
  async waitFor(expression, timeoutMs, what) {
    const until = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await this.eval(expression);
        if (last) return last;
      } catch (e) {
        last = e.message;
      }
      if (Date.now() > until) throw new Error(`timed out waiting for ${what || expression} (last: ${JSON.stringify(last)})`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // Touch input as a phone sends it: points in CSS pixels of the page, several fingers.
  // touchStart and touchMove list every finger down; touchEnd lists the fingers that lift
  // (none: all of them).
  touch(type, points) {
    return this.send('Input.dispatchTouchEvent', {
      type,
      touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }
}
