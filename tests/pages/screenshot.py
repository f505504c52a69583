#!/usr/bin/python3
"""Takes screenshots of the pages in WebKitGTK, with a stand-in client.

Not a test: a way to look at the pages as the client shows them. It gives
each page a window.external that answers over a custom URI scheme with
synchronous requests, like the client does, so the pages' content policy is
exercised too. Needs python3-gi, gir1.2-webkit2-4.1, ImageMagick and an X
display; for example:

    xvfb-run -s "-screen 0 800x700x24" tests/pages/screenshot.py /tmp/shots

Usage: screenshot.py OUTPUT_DIR [NAME_PREFIX]. Page console output goes to
stdout; script failures of the setup steps are reported at the end.
"""

import json
import os
import subprocess
import sys
import urllib.parse

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
gi.require_version("Soup", "3.0")
from gi.repository import Gio, GLib, Gtk, Soup, WebKit2  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir, "resources"))
SCHEME = "nuvik"
SETTLE_MS = 700

SHIM = """
(function () {
  function call(name, args) {
    var q = args.map(function (a, i) { return 'a' + i + '=' + encodeURIComponent(String(a)); }).join('&');
    var x = new XMLHttpRequest();
    x.open('GET', '%s://call/' + name + '?' + q, false);
    x.send();
    if (x.status !== 200) { throw new Error(x.responseText); }
    return x.responseText;
  }
  var ext = {};
  ['Action', 'SendData', 'Login', 'FormClose', 'PopupClose', 'GetMessage', 'DelMessage',
   'GetOption', 'SetOption', 'PlaySound', 'SaveOption'].forEach(function (n) {
    ext[n] = function () { return call(n, Array.prototype.slice.call(arguments)); };
  });
  Object.defineProperty(window, 'external', { value: ext, configurable: true });
})();
""" % SCHEME

MESSAGES = [
    {"sessionId": "s", "id": "4", "type": "공지", "title": "오늘 오후 3시 전체 회의",
     "url": "https://intranet.example.test/notice/4",
     "contents": "3층 대회의실에서 분기 보고가 있습니다.\n노트북을 챙겨 오세요."},
    {"sessionId": "s", "id": "3", "type": "MSG01", "title": "<img src=x onerror=alert(1)>",
     "url": "javascript:alert(1)", "contents": "</script><b>굵게?</b> 'quotes' \"double\"\u2028끝"},
    {"sessionId": "s", "id": 2, "type": "결재", "title": "휴가 신청서가 승인되었습니다",
     "url": "null", "contents": "승인자: 김하늘\\n기간: 5월 2일 ~ 5월 3일"},
    {"sessionId": "s", "id": "1", "type": "시스템", "title": "아주 긴 제목이 들어오면 줄을 바꾸어 모두 보여 줍니다 — 잘리지 않아야 합니다",
     "url": "ftp://files.example.test/report.pdf", "contents": "짧은 내용"},
]

OPTIONS = {"hostUrl": "notify.example.test", "port": "1234", "encoding": "EUC-KR", "keepTimeAlam": "5",
           "soundFile": "/opt/nuvik/resources/sounds/nuvik-alert.wav",
           "isAlamSound": "-1", "isAutoRun": "0", "isAutoLogin": "-1",
           "isKeepMessage": "-1", "keepMessageDays": "30"}


def refresh_script(messages):
    parts = ["try { WS_ClearMessage(); } catch (e) { console.log('page error ' + e); }"]
    for m in messages:
        parts.append("try { WS_AddMessage(%s); } catch (e) { console.log('page error ' + e); }"
                     % json.dumps(m, ensure_ascii=False, separators=(",", ":")))
    return "\n".join(parts)


LONG_TEXT = "아주 긴 메시지입니다. " * 400

SHOTS = [
    ("main-login", "main.html", 400, 600,
     "WS_ShowLoginMessage('잠시 후 자동으로 로그인 시도를 합니다.');"),
    ("main-list", "main.html", 400, 600,
     "WS_ShowListLayout();" + refresh_script(MESSAGES)),
    ("main-list-selected", "main.html", 400, 600,
     "WS_ShowListLayout();" + refresh_script(MESSAGES)
     + "var vp = document.getElementById('listViewport');"
       "var rows = document.querySelectorAll('#messageList li');"
       "rows[0].dispatchEvent(new MouseEvent('mousedown', {bubbles: true, button: 0}));"
       "document.dispatchEvent(new MouseEvent('mouseup', {bubbles: true}));"
       "rows[2].dispatchEvent(new MouseEvent('mousedown', {bubbles: true, button: 0, ctrlKey: true}));"
       "document.dispatchEvent(new MouseEvent('mouseup', {bubbles: true}));"),
    ("main-confirm", "main.html", 400, 600,
     "WS_ShowListLayout();" + refresh_script(MESSAGES)
     + "document.getElementById('btnDeleteAll').click();"),
    ("main-detail", "main.html", 400, 600,
     "WS_ShowListLayout();" + refresh_script([dict(MESSAGES[0], contents=LONG_TEXT)] + MESSAGES[1:])
     + "document.querySelector('#messageList li').dispatchEvent(new MouseEvent('dblclick', {bubbles: true}));"),
    ("main-empty", "main.html", 400, 600,
     "WS_ShowListLayout();" + refresh_script([]) + "WS_ShowLoginMessage('버젼 체크중입니다. 잠시만 기다려 주세요.');"),
    ("main-settings", "main.html", 400, 600,
     "WS_ShowListLayout(); document.getElementById('btnSettings').click();"),
    ("main-settings-error", "main.html", 400, 600,
     "document.getElementById('btnLoginSettings').click();"
     "document.getElementById('optKeepTime').value='2.5';"
     "document.getElementById('btnSave').click();"),
    ("main-settings-sound", "main.html", 400, 600,
     "document.getElementById('btnLoginSettings').click();"
     "document.getElementById('optSoundFile').value='/tmp/없는 파일.wav';"
     "document.getElementById('btnTrySound').click();"),
    ("main-long", "main.html", 400, 600,
     "WS_ShowListLayout();" + refresh_script([dict(MESSAGES[i % 4], id=str(i)) for i in range(20000)])
     + "document.getElementById('listViewport').scrollTop = 1e9;"),
    ("popup", "popup.html", 300, 200, ""),
    ("popup-count", "popup.html", 300, 200, "SEQUENCE"),
    ("popup-plain-address", "popup.html", 300, 200, "PLAIN"),
    ("about", "about.html", 302, 203, ""),
]


def headers(status):
    h = Soup.MessageHeaders.new(Soup.MessageHeadersType.RESPONSE)
    h.append("Access-Control-Allow-Origin", "*")
    return h


class StandInClient:
    def __init__(self):
        self.calls = []
        self.newest = MESSAGES[0]
        self.sequence = []

    def answer(self, method, args):
        self.calls.append((method, args))
        if method == "GetOption":
            return OPTIONS.get(args[0], "")
        if method == "SetOption":
            OPTIONS[args[0]] = args[1]
            return ""
        if method == "GetMessage":
            if self.sequence:
                self.newest = self.sequence.pop(0)
            return json.dumps(self.newest, ensure_ascii=False) if self.newest else "null"
        if method == "PlaySound" and not os.path.isfile(args[0]):
            raise LookupError("소리 파일이 없습니다: " + args[0])
        if method in ("Action", "SendData"):
            return "Result-Data :: " + (args[0] if args else "")
        return ""

    def handle(self, request):
        uri = urllib.parse.urlsplit(request.get_uri())
        method = uri.path.strip("/")
        query = urllib.parse.parse_qs(uri.query, keep_blank_values=True)
        args = [query["a%d" % i][0] for i in range(len(query))]
        status = 200
        try:
            body = self.answer(method, args).encode("utf-8")
        except LookupError as e:
            body, status = str(e.args[0]).encode("utf-8"), 500
        stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(body))
        response = WebKit2.URISchemeResponse.new(stream, len(body))
        response.set_status(status, None)
        response.set_http_headers(headers(status))
        response.set_content_type("text/plain; charset=utf-8")
        request.finish_with_response(response)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/nuvik-shots"
    only = sys.argv[2] if len(sys.argv) > 2 else ""
    os.makedirs(out, exist_ok=True)
    client = StandInClient()
    context = WebKit2.WebContext.get_default()
    context.register_uri_scheme(SCHEME, client.handle)
    context.get_security_manager().register_uri_scheme_as_cors_enabled(SCHEME)

    problems = []
    queue = [shot for shot in SHOTS if shot[0].startswith(only)]

    def next_shot():
        if not queue:
            Gtk.main_quit()
            return False
        name, page, width, height, setup = queue.pop(0)
        client.newest = MESSAGES[0]
        client.sequence = []
        settle = SETTLE_MS
        if setup == "SEQUENCE":
            client.newest = MESSAGES[2]
            client.sequence = [MESSAGES[2], MESSAGES[0], MESSAGES[0], MESSAGES[3]]
            settle = 2500
            setup = ""
        if setup == "PLAIN":
            client.newest = MESSAGES[3]
            setup = ""
        manager = WebKit2.UserContentManager()
        manager.add_script(WebKit2.UserScript.new(
            SHIM, WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
        view = WebKit2.WebView.new_with_user_content_manager(manager)
        settings = view.get_settings()
        settings.set_enable_write_console_messages_to_stdout(True)
        settings.set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
        window = Gtk.Window()
        window.set_decorated(False)
        window.set_default_size(width, height)
        window.move(0, 0)
        window.add(view)
        window.show_all()
        window.present()
        view.grab_focus()

        def shoot():
            path = os.path.join(out, name + ".png")
            subprocess.run(["import", "-window", "root", "-crop", "%dx%d+0+0" % (width, height),
                            "+repage", path], check=True)
            print("wrote", path, flush=True)
            window.destroy()
            GLib.idle_add(next_shot)
            return False

        def ran(view_, result):
            try:
                view_.evaluate_javascript_finish(result)
            except GLib.Error as e:
                problems.append("%s: %s" % (name, e.message))
            GLib.timeout_add(settle, shoot)

        def loaded(view_, event):
            if event != WebKit2.LoadEvent.FINISHED:
                return
            if setup:
                view_.evaluate_javascript(setup + ";true", -1, None, None, None, ran)
            else:
                GLib.timeout_add(settle, shoot)

        view.connect("load-changed", loaded)
        view.load_uri("file://" + os.path.join(RESOURCES, page))
        return False

    GLib.idle_add(next_shot)
    Gtk.main()
    for p in problems:
        print("problem:", p)
    print("bridge calls:", len(client.calls))
    for c in client.calls:
        print("  ", c)
    return 1 if problems else 0


if __name__ == "__main__":
    code = main()
    sys.stdout.flush()
    # Skip interpreter teardown: destroying WebKit objects there can crash.
    os._exit(code)
