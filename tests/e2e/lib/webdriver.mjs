// A minimal W3C WebDriver client over HTTP (Node's built-in fetch), for
// WebKitWebDriver on the loopback.
export const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${value?.error ?? status}: ${value?.message ?? ""}`.trim());
    this.error = value?.error;
    this.status = status;
  }
}

export class WebDriver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
    this.sessionId = null;
  }

  async request(method, path, body, { timeoutMs = 120000 } = {}) {
    const res = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const text = await res.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = { value: { error: "bad reply", message: text } };
    }
    if (!res.ok) throw new WebDriverError(method, path, res.status, json.value);
    return json.value;
  }

  // Session-relative command: cmd("POST", "/url", {...}).
  cmd(method, path, body, opts) {
    if (!this.sessionId) throw new Error("no WebDriver session");
    return this.request(method, `/session/${this.sessionId}${path}`, body, opts);
  }

  async newSession(capabilities) {
    const value = await this.request("POST", "/session", { capabilities: { alwaysMatch: capabilities } });
    this.sessionId = value.sessionId;
    return value;
  }

  async deleteSession() {
    if (!this.sessionId) return;
    try {
      await this.cmd("DELETE", "", undefined, { timeoutMs: 20000 });
    } finally {
      this.sessionId = null;
    }
  }
}
