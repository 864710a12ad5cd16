#!/usr/bin/python3
"""Drives the devserver console in headless Chromium: waits for the connected game client,
checks that a log line holding markup shows as text, and presses the broadcast button.

usage: console_browser.py URL --clients N --marker TEXT --message TEXT [--screenshot FILE]
Prints "console-browser: ok" and exits 0, or names the step that failed and exits 1.
Every wait is bounded."""

import argparse
import os
import sys
import tempfile

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT_SECONDS = 20


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("url")
    ap.add_argument("--clients", type=int, required=True)
    ap.add_argument("--marker", required=True)
    ap.add_argument("--message", required=True)
    ap.add_argument("--screenshot")
    args = ap.parse_args()

    profile = tempfile.mkdtemp(prefix="console-browser-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    options.add_argument("--headless=new")
    options.add_argument("--window-size=1280,840")
    options.add_argument("--user-data-dir=" + profile)
    options.add_argument("--disable-gpu")
    options.add_argument("--disable-dev-shm-usage")
    # The devserver's CA is made per root; this throw-away profile alone skips the check.
    options.add_argument("--ignore-certificate-errors")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(WAIT_SECONDS)
    driver.set_script_timeout(WAIT_SECONDS)
    step = "open the console"
    try:
        driver.get(args.url)
        wait = WebDriverWait(driver, WAIT_SECONDS, poll_frequency=0.2)

        step = "see %d game session(s)" % args.clients
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#clients tr")) == args.clients)
        addresses = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#clients td.address")]
        if not all(a.startswith("127.0.0.1:") for a in addresses):
            raise AssertionError("unexpected client addresses %r" % addresses)

        step = "see the log line holding the marker"
        wait.until(lambda d: any(args.marker in e.text
                                 for e in d.find_elements(By.CSS_SELECTOR, "#log .line")))
        step = "find the markup shown as text"
        for tag in ("b", "img", "script"):
            if driver.find_elements(By.CSS_SELECTOR, "#log " + tag):
                raise AssertionError("a <%s> element was made from a log line" % tag)
        if driver.execute_script("return window.injected === true || document.title === 'pwned'"):
            raise AssertionError("markup from the log ran")

        step = "broadcast"
        out_cell = "#clients tr:first-child td:nth-child(4)"
        sent_before = driver.find_element(By.CSS_SELECTOR, out_cell).text
        field = driver.find_element(By.ID, "broadcast-text")
        field.clear()
        field.send_keys(args.message)
        driver.find_element(By.ID, "broadcast").click()
        wait.until(lambda d: d.find_element(By.ID, "broadcast-result").text.startswith("sent to"))
        result = driver.find_element(By.ID, "broadcast-result").text
        expected = "sent to %d session%s" % (args.clients, "" if args.clients == 1 else "s")
        if result != expected:
            raise AssertionError("broadcast answered %r, not %r" % (result, expected))

        if args.screenshot:
            step = "see the broadcast counted before the picture"
            wait.until(lambda d: d.find_element(By.CSS_SELECTOR, out_cell).text != sent_before)
            driver.save_screenshot(args.screenshot)
        print("console-browser: ok")
        return 0
    except (TimeoutException, AssertionError) as e:
        print("console-browser: failed to %s: %s" % (step, e or "timed out"))
        print(driver.page_source[:4000])
        return 1
    finally:
        driver.quit()


if __name__ == "__main__":
    sys.exit(main())
