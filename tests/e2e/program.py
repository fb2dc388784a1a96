"""The program's page as a test sees it through WebDriver: what it shows, and the user's clicks."""

import time

from desktop import wait_until

# Everything a step looks at, read in one script call.
READ_PAGE = """
const text = (id) => document.getElementById(id)?.textContent ?? null;
const shown = (id) => { const e = document.getElementById(id); return !!e && !e.hidden; };
return {
  login: shown('login'), main: shown('main'), sheet: shown('sheet'),
  loginError: shown('login-error') ? text('login-error') : '',
  error: shown('error') ? text('error') : '',
  notice: shown('notice') ? text('notice') : '',
  status: text('status-text'), hint: text('action-hint'),
  hero: document.getElementById('hero')?.className ?? '',
  ip: text('ip'), location: text('location'), current: text('picker-current'),
  busy: document.getElementById('toggle')?.disabled ?? null,
  options: [...document.querySelectorAll('#picker-list .opt')].map((o) => o.dataset.id),
  count: text('sheet-count'),
};
"""


class ProgramPage:
    def __init__(self, driver):
        self.driver = driver

    def read(self):
        return self.driver.script(READ_PAGE)

    def wait(self, check, what, timeout=20):
        """Waits until check(page) holds; gives the page as last read."""
        seen = {}

        def holds():
            seen.update(self.read())
            return check(seen)
        try:
            wait_until(holds, timeout, what)
        except TimeoutError as failure:
            raise AssertionError(f"{failure}; the page showed {seen}") from None
        return dict(seen)

    def click(self, css):
        self.driver.find(css).click()

    def type(self, css, text):
        self.driver.find(css).send_keys(text)

    def log_in(self, email, password):
        self.type("#email", email)
        self.type("#password", password)
        self.click("#login-btn")

    def press_toggle(self):
        self.wait(lambda page: page["busy"] is False, "the toggle button to be enabled")
        started = time.time()
        self.click("#toggle")
        return started

    def pick_server(self, server_id):
        self.click("#picker-btn")
        self.wait(lambda page: page["sheet"] and server_id in page["options"], "the server sheet")
        started = time.time()
        self.click(f'#picker-list .opt[data-id="{server_id}"]')
        return started

    def open_main_screen(self, email, password):
        """Logs in when the page asks for it, and waits for the main screen, not connected."""
        shown = self.wait(lambda p: p["main"] or p["login"], "the first screen")
        if not shown["main"]:
            self.log_in(email, password)
        self.wait(lambda p: p["main"] and p["status"] == "Not connected", "the main screen")

    def connect(self):
        self.press_toggle()
        self.wait(lambda p: p["status"].startswith("Connected"), "the connected state", timeout=30)
