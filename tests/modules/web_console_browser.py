#!/usr/bin/python3
"""The console in a browser, against the lab: headless Chromium opens the page wlconsole --web
prints, switches tabs, reads "LabNet" on the status page, changes a setting and applies it
(answering the confirmation), runs the diagnostics and reads the result, and unlocks the SIM
by typing its PIN into the PIN dialog, selects a row of the history's table and double-clicks
another. It saves a screenshot of each step, and measures the
update latency (a change of the windows until the page drew it) and the CPU the lab and the
console use while the page is open and idle.

As root (as CI runs it, with the packages installed) everything it needs must be there: a
missing browser fails the test. Elsewhere it is skipped (77) with the reason.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SKIP = 77
SIM = "kind gsm\npin 1234\npuk 12345678\nsms-records 10\n"


def skip_or_fail(reason):
    if os.geteuid() == 0:
        print("FAILED: " + reason + " (as root, as CI runs, it must be installed)")
        sys.exit(1)
    print("skipped: " + reason)
    sys.exit(SKIP)


def wait_for(what, condition, seconds=30.0):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Run:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="w36x-web-")
        self.processes = []
        self.figures = {}

    def start(self, argv, log, env=None, **kw):
        out = open(os.path.join(self.work, log), "w")
        p = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, env=env, **kw)
        self.processes.append(p)
        return p

    def log(self, name):
        with open(os.path.join(self.work, name)) as f:
            return f.read()

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.send_signal(signal.SIGINT if p.args[0] == self.args.kranlab else signal.SIGTERM)
                try:
                    p.wait(20)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ["kranlab", "console", "modules", "card", "pcscd", "setup", "pictures"]:
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()

    if os.geteuid() != 0:
        print("skipped: the private pcscd with the SIM needs root for its namespaces (CI runs as root)")
        return SKIP
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.common.exceptions import StaleElementReferenceException
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        from selenium.webdriver.support.ui import Select
    except ImportError:
        skip_or_fail("python3-selenium is missing")
    browser = shutil.which("chromium")
    driver_program = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    if not browser or not os.path.exists(driver_program):
        skip_or_fail("Chromium (chromium, chromium-driver) is missing")

    run = Run(args)
    driver = None
    try:
        os.makedirs(args.pictures, exist_ok=True)
        # The SIM in the private pcscd; the installation the diagnostics check, with the country
        # table the product ships.
        card = os.path.join(run.work, "sim.card")
        with open(card, "w") as f:
            f.write(SIM)
        cards = os.path.join(run.work, "pcscd")
        os.makedirs(cards)
        run.start(["/bin/bash", args.pcscd, "--cards", args.card, cards, card], "pcscd.log")
        socket = os.path.join(cards, "run", "pcscd.comm")
        env = dict(os.environ, PCSCLITE_CSOCK_NAME=socket,
                   W36X_REGISTRY=os.path.join(run.work, "registry.db"),
                   W36X_DRIVE_C=os.path.join(run.work, "c"), W36X_WINDOWS_VERSION="2000")
        wait_for("the SIM in the private pcscd", lambda: os.path.exists(socket) and "3B" in
                 subprocess.run(["pcsc_scan", "-n", "-t", "1"], env=env, capture_output=True,
                                text=True, timeout=20).stdout)
        subprocess.run([args.setup, "--family", "2000", "--drive", env["W36X_DRIVE_C"],
                        "--registry", env["W36X_REGISTRY"], "install"], check=True,
                       stdout=subprocess.DEVNULL)

        lab = run.start([args.kranlab, "--adapters", "2", "--seconds", "600"], "lab.log")
        wait_for("the lab to run", lambda: "\nlive" in run.log("lab.log"))
        device = [l for l in run.log("lab.log").splitlines() if l.startswith("device ")][0]
        device = device.split(" on ", 1)[1].split(" (W36X_DEVICE)")[0]
        modules = [os.path.join(args.modules, "lib%s.so" % m)
                   for m in ("linkview", "tuneview", "probeview")]
        argv = [args.console, "--device", device, "--profile", "Lab", "--web"]
        for m in modules:
            argv += ["--module", m]
        console = run.start(argv, "console.log", env=env)
        url = wait_for("the console's address", lambda: next(
            (l for l in run.log("console.log").splitlines() if l.startswith("http://")), None))
        print("console at " + url.split("?")[0])

        options = webdriver.ChromeOptions()
        for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1060,920",
                  "--user-data-dir=" + os.path.join(run.work, "chromium")]:
            options.add_argument(a)
        options.binary_location = browser
        driver = webdriver.Chrome(service=Service(driver_program), options=options)
        driver.get(url)

        def shot(name):
            path = os.path.join(args.pictures, "web_console_%s.png" % name)
            driver.save_screenshot(path)
            print("picture " + path)

        def find(xpath):
            # The page redraws as the windows change: an element gone meanwhile is not found.
            try:
                found = driver.find_elements(By.XPATH, xpath)
                return found[0] if found and found[0].is_displayed() else None
            except StaleElementReferenceException:
                return None

        def labelled(kind, text):
            return "//div[contains(concat(' ', @class, ' '), ' %s ') and normalize-space(.)='%s']" % (kind, text)

        def click(xpath, what):
            wait_for(what, lambda: find(xpath)).click()

        def window(caption):
            return ("//div[contains(concat(' ', @class, ' '), ' window ')][div[@class='caption' and "
                    "normalize-space(.)='%s']]" % caption)

        # The status page, live: LabNet joined.
        wait_for("the first update", lambda: driver.execute_script("return window.consoleRevision") > 0)
        wait_for("LabNet on the status page", lambda: find(labelled("text", "LabNet")), 40)
        wait_for("Connected", lambda: find(labelled("text", "Connected")))
        shot("status")

        # The settings: a country of the installed table chosen (one whose channels hold the
        # lab's 6), power saving ticked, applied, the question answered.
        click("//div[contains(@class,'tab') and normalize-space(.)='General settings']", "the settings tab")
        combo = wait_for("the country list", lambda: find("//div[contains(@class,'combo')]//select"))
        choices = Select(combo)
        chosen = "United Kingdom"
        wait_for("the countries", lambda: chosen in [o.text for o in choices.options])
        choices.select_by_visible_text(chosen)
        wait_for("the country chosen", lambda: Select(find("//div[contains(@class,'combo')]//select"))
                 .first_selected_option.text == chosen)
        power = ("//div[contains(concat(' ', @class, ' '), ' check ')][span[@class='label' and "
                 "normalize-space(.)='Enable power saving']]")
        wait_for("the power saving box", lambda: find(power))
        ticked = lambda: "\u2714" in find(power).text
        was = ticked()
        click(power, "the power saving box")
        wait_for("the box to change", lambda: ticked() != was)
        click(labelled("button", "Apply") + "[not(contains(@class,'disabled'))]", "Apply enabled")
        question = wait_for("the confirmation", lambda: find(window("General settings")) or
                            find("//div[contains(@class,'window')][.//div[contains(@class,'button') "
                                 "and normalize-space(.)='Yes']]"))
        shot("settings_confirmation")
        click("//div[contains(@class,'button') and normalize-space(.)='Yes']", "Yes")
        wait_for("the question gone", lambda: not find("//div[contains(@class,'button') and normalize-space(.)='Yes']"))
        wait_for("Apply disabled again", lambda: find(labelled("button", "Apply") + "[contains(@class,'disabled')]"))
        assert ticked() != was, "the setting stayed as applied"
        shot("settings")

        # The diagnostics: run, and its result read.
        click("//div[contains(@class,'tab') and normalize-space(.)='Diagnostics']", "the diagnostics tab")
        click(labelled("button", "Start"), "Start")
        # Each test's result beside its label, on the label's line.
        read_results = """
            const texts = [...document.querySelectorAll('#screen .text')];
            const at = (el) => el.getBoundingClientRect();
            const out = {};
            for (const label of arguments[0]) {
              const l = texts.find((t) => t.textContent === label);
              const r = l && texts.find((t) => t !== l && Math.abs(at(t).top - at(l).top) < 2 && at(t).left > at(l).left);
              out[label] = r ? r.textContent : null;
            }
            out.text = texts.map((t) => t.textContent).filter((t) => t.length > 60).join(' ');
            return out;"""
        labels = ["Software", "General settings", "Profiles", "Wireless LAN drivers"]
        # The run has ended when its first result is in and the button reads Start again (it
        # reads Stop from the click on).
        results = wait_for("the diagnostics' results", lambda: (
            not find(labelled("button", "Stop")) and
            (lambda r: r if r["text"] and r["Software"] not in (None, "-") else None)(
                driver.execute_script(read_results, labels))), 60)
        shot("diagnostics")
        print("diagnostics: " + json.dumps(results))
        assert all(results[label] == "OK" for label in labels), "the installation checks out"

        # The SIM: locked, then unlocked with its PIN typed into the PIN dialog.
        click("//div[contains(@class,'tab') and normalize-space(.)='Status']", "the status tab")
        click("//div[contains(@class,'tab') and normalize-space(.)='Smart Card']", "the smart card page")
        wait_for("the SIM", lambda: find(labelled("text", "SIM")))
        lock = labelled("button", "Lock Smart Card")
        unlock = labelled("button", "Unlock Smart Card")
        if wait_for("the lock button", lambda: find(lock) or find(unlock)) == find(lock):
            click(lock, "Lock")
        click(unlock + "[not(contains(@class,'disabled'))]", "Unlock")
        wait_for("the PIN dialog", lambda: find(window("Enter PIN Code")))
        ActionChains(driver).send_keys("1234").perform()
        wait_for("four dots", lambda: find(window("Enter PIN Code") + "//div[contains(@class,'password')][normalize-space(.)='\u2022\u2022\u2022\u2022']"))
        assert "1234" not in driver.page_source, "the PIN reached the page"
        shot("pin_dialog")
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        wait_for("the PIN dialog gone", lambda: not find(window("Enter PIN Code")))
        wait_for("the lock button again", lambda: find(lock))
        wait_for("Unlocked", lambda: find(labelled("text", "Unlocked")))
        shot("smart_card")

        # The history: a report view drawn as a table, a row selected by a click on it, and a
        # double click sent as the window system expects it (a click, then its second press).
        click("//div[contains(@class,'tab') and normalize-space(.)='History']", "the history tab")
        table = "//div[contains(concat(' ', @class, ' '), ' table ')]/table"
        wait_for("the history's table", lambda: find(table + "/thead/tr[th[1]='Time' and th[2]='Event']"))
        rows = wait_for("the history's entries", lambda: driver.find_elements(By.XPATH, table + "/tbody/tr"))
        row = rows[-1]
        row.click()
        wait_for("the row clicked selected", lambda: find(table + "/tbody/tr[%d][contains(@class,'selected')]" % len(rows)))
        driver.execute_script("""
            window.sentInput = [];
            const send = window.fetch;
            window.fetch = (url, options) => {
              if (String(url).includes('input')) window.sentInput.push(String(options.body));
              return send(url, options);
            };""")
        ActionChains(driver).double_click(find(table + "/tbody/tr[1]")).perform()
        wait_for("the first row selected", lambda: find(table + "/tbody/tr[1][contains(@class,'selected')]"))
        sent = wait_for("the double click sent", lambda: (lambda s: s if len(s) >= 2 else None)(
            driver.execute_script("return window.sentInput")))
        kinds = [dict(f.split("=", 1) for f in body.split("&"))["kind"] for body in sent]
        assert kinds == ["click", "doubleclick"], "a double click went as " + str(kinds)
        shot("history")

        # Idle with the status page open: what the lab and the console spend.
        click("//div[contains(@class,'tab') and normalize-space(.)='General']", "the general page")
        time.sleep(2)
        pids = {"kranlab": lab.pid, "wlconsole": console.pid}
        start = {name: cpu_seconds(pid) for name, pid in pids.items()}
        began = time.monotonic()
        time.sleep(10)
        spent = time.monotonic() - began
        for name, pid in pids.items():
            run.figures["idle_cpu_%s_percent" % name] = round(100 * (cpu_seconds(pid) - start[name]) / spent, 2)
        latencies = driver.execute_script("return window.consoleLatencies")[1:]
        assert latencies, "no update after the first"
        run.figures["updates"] = len(latencies)
        run.figures["latency_median_ms"] = statistics.median(latencies)
        run.figures["latency_p90_ms"] = sorted(latencies)[int(0.9 * (len(latencies) - 1))]
        run.figures["latency_max_ms"] = max(latencies)
        print("figures " + json.dumps(run.figures))
        assert console.poll() is None and lab.poll() is None, "the lab and the console ran throughout"
        print("the console in the browser followed the lab")
        return 0
    except Exception:
        for log in ["console.log", "lab.log", "pcscd.log"]:
            try:
                print("--- " + log + "\n" + run.log(log)[-3000:])
            except OSError:
                pass
        if driver:
            driver.save_screenshot(os.path.join(args.pictures, "web_console_failure.png"))
        raise
    finally:
        if driver:
            driver.quit()
        run.stop()


if __name__ == "__main__":
    sys.exit(main())
