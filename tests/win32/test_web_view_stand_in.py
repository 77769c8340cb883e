"""The real shell (tarmel-erp.exe) under Wine against the tests' stand-in web view loader: what
the shell asks of the web view, how its page bridge answers calls and messages, and whether it
keeps the runtime's documented rules that the stand-in enforces (thread and apartment, the
order of completions, focus, closing and releasing, failures shown to the person)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from shell_menu import ShellMenu
from wine_desktop import WineDesktop, wait_until

BUILD = os.environ['TARMEL_WINDOWS_BUILD_DIR']
SHELL = os.environ['TARMEL_WINDOWS_SHELL']
STAND_IN = os.environ['TARMEL_STAND_IN_LOADER']
PROBE = os.environ['TARMEL_WINDOW_PROBE']
BROWSER_RECORDER = os.environ['TARMEL_DEFAULT_BROWSER_RECORDER']
ERP_ORIGIN = os.environ['TARMEL_ERP_ORIGIN']
IDENTIFIER = os.environ['TARMEL_IDENTIFIER']
USER_AGENT = ('Mozilla/5.0 (Tarmel Desktop) AppleWebKit/537.36 (KHTML, like Gecko) '
              'TarmelDesktop/1.0')
STARTUP_ERROR = 'Fehler beim Starten von Tarmel ERP: '
APP_TITLE = 'Tarmel ERP'  # the main window's title, and the title of the shell's message boxes
WEB_VIEW_FAILURE = 'Die Web-Ansicht von Tarmel ERP kann nicht starten'


def install_shell(folder, with_loader=True):
    """tarmel-erp.exe in `folder`, with the stand-in beside it as WebView2Loader.dll."""
    os.makedirs(folder, exist_ok=True)
    shutil.copy(SHELL, os.path.join(folder, 'tarmel-erp.exe'))
    if with_loader:
        shutil.copy(STAND_IN, os.path.join(folder, 'WebView2Loader.dll'))
    return os.path.join(folder, 'tarmel-erp.exe')


def windows_name(host_path):
    return 'Z:' + host_path.replace('/', '\\')


def message_box(desktop):
    """The shell's message box on `desktop`: (owned by a shell window, its text), or None."""
    status, out = desktop.wine(PROBE, 'dialog', APP_TITLE)
    if status != 0:
        return None
    owner, _, text = out.partition('\n')
    return owner == 'owner=1', text


def run_shell(folder, timeout, extra_env=None):
    """Runs the shell in `folder` to its end on a desktop of its own, pressing OK in each message
    box it shows as a person would; (status, stderr text, [(owned, text) of each box])."""
    desktop = WineDesktop()
    try:
        stderr_path = os.path.join(folder, 'stderr.txt')
        process = desktop.start(os.path.join(folder, 'tarmel-erp.exe'), stderr_path, extra_env)
        boxes = []
        deadline = time.monotonic() + timeout
        while process.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError('the shell did not end in %d s' % timeout)
            # The probe is a Wine program too: it starts only once the shell has shown a window
            # of that title (two Wine programs starting at once can stall each other's start).
            if not desktop.x('xdotool', 'search', '--name', f'^{APP_TITLE}$', check=False):
                time.sleep(0.2)
                continue
            box = message_box(desktop)
            if box:
                boxes.append(box)
                desktop.wine(PROBE, 'dismiss', APP_TITLE)
                wait_until(lambda: process.poll() is not None or not message_box(desktop), 30,
                           'the message box to close')
        with open(stderr_path, encoding='utf-8', errors='replace') as stderr:
            return process.returncode, stderr.read(), boxes
    finally:
        desktop.close()


def read_records(path):
    """The stand-in's record so far (complete lines only)."""
    if not os.path.exists(path):
        return []
    with open(path, encoding='utf-8') as records:
        return [json.loads(line) for line in records.read().splitlines(keepends=True)
                if line.endswith('\n')]


def reg(*argv):
    """Wine's reg.exe in the tests' prefix; (exit status, standard output)."""
    result = subprocess.run(['wine', 'reg', *argv], capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout


def registered_command(key):
    """The default value of `key` in the prefix's registry, or None when there is none."""
    status, out = reg('query', key, '/ve')
    for line in out.splitlines():
        if 'REG_SZ' in line:
            return line.split('REG_SZ', 1)[1].strip()
    return None


def matching(records, event, **fields):
    return [r for r in records if r['event'] == event and
            all(r.get(k) == v for k, v in fields.items())]


class RuntimeRules:
    """Checks every run makes of the stand-in's record: no call broke the runtime's threading
    rules or came after a Close, and the process gave back every object it was handed."""

    def run_with(self, scenario):
        """One run of the shell in a folder of its own with the stand-in playing `scenario`;
        (status, stderr, boxes, records)."""
        folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        self.addCleanup(shutil.rmtree, folder, True)
        install_shell(folder)
        log = os.path.join(folder, 'stand-in.jsonl')
        status, stderr, boxes = run_shell(folder, 240, {'STAND_IN_LOG': windows_name(log),
                                                        'STAND_IN_SCENARIO': scenario})
        return status, stderr, boxes, read_records(log)

    def assert_kept_the_runtime_rules(self, records):
        self.assertEqual(matching(records, 'violation'), [])
        ends = matching(records, 'process_end')
        self.assertEqual(len(ends), 1, 'the stand-in saw the process end')
        self.assertEqual(ends[0]['unreleased'], {}, 'objects the shell never released')


# The request source kinds of a filter: documents (the page, its frames, dedicated workers), and
# service and shared workers.
DOCUMENTS = 0x1
WORKERS = 0x2 | 0x4


def header_map(block):
    """The "Name: value" lines of a response's header block, by lower-case name."""
    return {name.lower(): value for name, value in
            (line.split(': ', 1) for line in block.split('\r\n') if line)}


class StandInRun(unittest.TestCase, RuntimeRules):
    """One run of the shell against the stand-in with `ENV`; the checks read its record."""
    ENV = {}

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        install_shell(cls.folder)
        log = os.path.join(cls.folder, 'stand-in.jsonl')
        env = dict(cls.ENV, STAND_IN_LOG=windows_name(log))
        cls.status, cls.stderr, cls.boxes = run_shell(cls.folder, 240, env)
        cls.records = read_records(log)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def events(self, event, **fields):
        return matching(self.records, event, **fields)

    def raised(self, what):
        """The records from the raising of `what` up to the next raise."""
        start = self.records.index(self.events('raise', what=what)[0])
        out = []
        for record in self.records[start + 1:]:
            if record['event'] == 'raise':
                break
            out.append(record)
        return out

    def response_to(self, what):
        responses = [r['response'] for r in self.raised(what) if r['event'] == 'resource_response']
        self.assertEqual(len(responses), 1, (what, self.raised(what)))
        return responses[0]


class ShellAgainstStandIn(StandInRun):
    """One run of the shell: the stand-in plays its scenario on the main web view, then closes
    every window. All checks read the one record of that run."""

    def raised_at(self, what):
        return self.records.index(self.events('raise', what=what)[0])

    def after(self, index, name):
        return [r for r in self.records[index + 1:] if r['event'] == name]

    def test_exits_0_once_every_window_is_closed(self):
        self.assertEqual(self.status, 0, self.stderr)
        self.assertTrue(self.events('closing_windows'))
        self.assertEqual(self.boxes, [])

    def test_every_controller_closed_and_every_object_released_at_the_end(self):
        self.assertEqual(sorted(r['view'] for r in self.events('controller_closed')), [1, 2, 3])
        self.assert_kept_the_runtime_rules(self.records)

    def test_the_runtimes_own_ui_speaks_german(self):
        environments = self.events('environment')
        self.assertTrue(environments)
        self.assertEqual({e['language'] for e in environments}, {'de'})

    def test_single_threaded_apartment_before_the_first_runtime_call(self):
        calls = self.events('runtime_call')
        self.assertEqual(calls[0]['call'], 'GetAvailableCoreWebView2BrowserVersionString')
        self.assertEqual([(c['call'], c['apartment']) for c in calls],
                         [(c['call'], 'sta') for c in calls])

    def test_first_navigation_waits_until_every_script_is_registered(self):
        for view in (1, 2, 3):
            with self.subTest(view=view):
                first = self.events('navigate', view=view)[0]
                self.assertEqual(first['scripts_asked'], len(self.events('script', view=view)))
                self.assertEqual(first['scripts_registered'], first['scripts_asked'])

    def test_focus_moved_into_the_main_page_after_start_up(self):
        focus = self.events('move_focus', view=1)
        self.assertTrue(focus)
        self.assertEqual({f['reason'] for f in focus}, {0}, 'COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC')

    def test_developer_tools_off_in_every_web_view_before_its_first_page(self):
        for view in (1, 2, 3):
            with self.subTest(view=view):
                self.assertEqual([r['value'] for r in self.events(
                    'setting', view=view, name='AreDevToolsEnabled')], [False])
                setting = self.events('setting', view=view, name='AreDevToolsEnabled')[0]
                first_page = self.events('navigate', view=view)[0]
                self.assertLess(self.records.index(setting), self.records.index(first_page))
        self.assertEqual(self.events('open_dev_tools'), [])

    def test_no_autofill_and_no_swipe_navigation_in_any_web_view_before_its_first_page(self):
        # A shared counter PC keeps no patient data for autofill, offers no earlier entries,
        # and a touch screen's back swipe never leaves a half-filled form.
        for view in (1, 2, 3):
            first_page = self.records.index(self.events('navigate', view=view)[0])
            for name in ('IsGeneralAutofillEnabled', 'IsSwipeNavigationEnabled'):
                with self.subTest(view=view, setting=name):
                    puts = self.events('setting', view=view, name=name)
                    self.assertEqual([r['value'] for r in puts], [False])
                    self.assertLess(self.records.index(puts[0]), first_page)
            # Saving passwords is off by the runtime's default; the shell never turns it on.
            self.assertNotIn(True, [r['value'] for r in self.events(
                'setting', view=view, name='IsPasswordAutosaveEnabled')])

    def test_each_private_window_has_an_off_the_record_profile_of_its_own(self):
        private = [c for c in self.events('controller_requested') if c['in_private']]
        self.assertEqual([c['view'] for c in private], [2, 3])
        names = [c['profile_name'] for c in private]
        self.assertTrue(all(names), names)
        self.assertEqual(len(set(name.lower() for name in names)), 2, names)

    def test_one_environment_on_the_persistent_profile_in_local_app_data(self):
        environments = self.events('environment')
        self.assertEqual(len(environments), 1)
        folder = environments[0]['user_data_folder']
        self.assertTrue(folder.lower().endswith('\\appdata\\local\\' + IDENTIFIER), folder)
        self.assertIsNone(environments[0]['browser_folder'])
        # The runtime must be at least as new as the SDK the shell was built with.
        self.assertRegex(environments[0]['target_version'], r'^\d+\.0\.\d+\.\d+$')

    def test_private_browsing_only_for_the_impersonation_window(self):
        controllers = self.events('controller_requested')
        self.assertEqual([(c['view'], c['with_options'], c['in_private']) for c in controllers],
                         [(1, True, False), (2, True, True), (3, True, True)])
        self.assertTrue(all(c['parent_is_window'] for c in controllers))

    def test_main_web_view_opens_the_login_page_with_the_desktop_user_agent(self):
        self.assertEqual(self.events('navigate', view=1)[0]['uri'], ERP_ORIGIN + '/erp/login')
        self.assertEqual(self.events('navigate', view=2)[0]['uri'], 'https://example.org/zweit')
        for view in (1, 2):
            self.assertEqual([r['value'] for r in self.events('user_agent', view=view)],
                             [USER_AGENT])

    def test_web_view_fills_the_client_area_of_1440_by_900(self):
        # The last fit: after the menu bar has been added, the window keeps its client area.
        bounds = self.events('bounds', view=1)
        self.assertTrue(bounds)
        self.assertEqual((bounds[-1]['width'], bounds[-1]['height']), (1440, 900))

    def test_scripts_in_order_host_message_function_first_top_level_only(self):
        for view, label in ((1, 'main'), (2, 'zweit')):
            scripts = [r['source'] for r in self.events('script', view=view)]
            self.assertEqual(len(scripts), 10, 'host message function + 9 bridge scripts')
            for source in scripts:
                self.assertTrue(source.startswith('if (window.top === window) {'), source[:60])
                self.assertNotIn('__TEMPLATE_', source)
            self.assertIn('window.chrome && window.chrome.webview', scripts[0])
            self.assertIn("Object.defineProperty(window, 'ipc'", scripts[0])
            # Shell flag and bridge object, transport, metadata, core, then the group scripts.
            self.assertIn('isTarmel', scripts[1])
            self.assertIn('const invokeKey = "', scripts[2])
            self.assertIn('"label":"%s"' % label, scripts[3].replace(' ', '').replace(
                "label:", '"label":'))
            self.assertIn('"http://"', scripts[4])
            self.assertIn('".localhost/"', scripts[4])
            self.assertIn('"\\\\"', scripts[6], 'path separator is one backslash')
            self.assertIn('";"', scripts[6])

    def test_one_invoke_key_for_every_web_view(self):
        keys = set()
        for record in self.events('script'):
            marker = 'const invokeKey = "'
            if marker in record['source']:
                start = record['source'].index(marker) + len(marker)
                keys.add(record['source'][start:start + 20])
        self.assertEqual(len(keys), 1)

    def test_resource_filters_for_the_ipc_and_asset_hosts(self):
        for view in (1, 2, 3):
            self.assertEqual(
                sorted((r['uri'], r['context']) for r in
                       self.events('resource_filter', view=view, source_kinds=DOCUMENTS)),
                [('http://ipc.localhost/*', 0), ('http://tarmel.localhost/*', 0)])

    def test_one_web_view_at_a_time_takes_the_workers_requests(self):
        # The main web view first, before its first page; when it closes, a web view of the
        # same environment that is still open takes them over (each host once), and so on.
        closed = {r['view']: self.records.index(r) for r in self.events('controller_closed')}
        taken = {}  # view -> (index of its first worker filter, the hosts it filtered)
        for index, record in enumerate(self.records):
            if record['event'] == 'resource_filter' and record['source_kinds'] == WORKERS:
                taken.setdefault(record['view'], (index, []))[1].append(record['uri'])
        views = sorted(taken, key=lambda view: taken[view][0])
        self.assertEqual(views[0], 1, taken)
        self.assertTrue(all(r['before_navigation'] for r in self.events(
            'resource_filter', view=1, source_kinds=WORKERS)))
        for view in views:
            self.assertEqual(sorted(taken[view][1]),
                             ['http://ipc.localhost/*', 'http://tarmel.localhost/*'], view)
        # Handed over while the taker's window closes, before its controller's Close; never
        # before the windows began to close.
        closing = self.records.index(self.events('closing_windows')[0])
        self.assertGreater(len(views), 1, 'a web view took over from the closing main one')
        for before, after in zip(views, views[1:]):
            self.assertLess(closing, taken[after][0])
            self.assertLess(taken[after][0], closed[before], 'taken over before the Close')
            self.assertLess(taken[after][0], closed[after])

    def test_ipc_request_is_answered_with_status_headers_and_body(self):
        start = self.raised_at('ipc_request')
        responses = self.after(start, 'resource_response')
        self.assertTrue(responses)
        response = responses[0]['response']
        self.assertEqual(response['status'], 200)
        self.assertEqual(response['body'], 'null')
        headers = dict(line.split(': ', 1) for line in response['headers'].split('\r\n'))
        self.assertEqual(headers.get('Tarmel-Response'), 'ok')
        self.assertEqual(headers.get('Content-Type'), 'application/json')
        self.assertEqual(headers.get('access-control-allow-origin'), '*')

    def test_message_of_the_shown_erp_document_is_answered_by_a_script(self):
        start = self.raised_at('message_from_shown_document')
        end = self.raised_at('message_from_foreign_document')
        answers = [r for r in self.records[start + 1:end]
                   if r['event'] == 'execute_script' and r['view'] == 1]
        self.assertEqual(len(answers), 1, answers)
        self.assertIn('runCallback', answers[0]['source'])
        self.assertIn('22', answers[0]['source'])
        self.assertIn('not allowed by ACL', answers[0]['source'])

    def test_message_of_a_foreign_document_is_not_answered(self):
        start = self.raised_at('message_from_foreign_document')
        end = self.raised_at('message_from_frame')
        self.assertEqual([r for r in self.records[start + 1:end] if r['event'] == 'execute_script'],
                         [])
        self.assertIn('refused a page call from a document that is no longer shown', self.stderr)

    def test_frame_messages_never_reach_the_bridge(self):
        # Frames' messages arrive only on frame objects, reached through ICoreWebView2_4 and up;
        # the shell never asks for those interfaces, so it never listens to a frame.
        self.assertEqual(self.events('web_view_interface_asked'), [])
        start = self.raised_at('message_from_frame')
        self.assertEqual(self.after(start, 'execute_script'), [])

    def test_pages_and_frames_cannot_navigate_to_the_shells_own_hosts(self):
        start = self.raised_at('page_navigations')
        seen = [(r['uri'], r['frame'], r['cancelled'])
                for r in self.after(start, 'navigation_starting')]
        self.assertEqual(seen, [
            ('http://tarmel.localhost/', False, True),
            ('http://ipc.localhost/open_impersonation_window', False, True),
            ('http://tarmel.localhost/index.html', True, True),
            ('https://example.org/elsewhere', False, False),
        ])
        # The shell's own navigations pass.
        own = self.events('navigation_starting', view=1, uri=ERP_ORIGIN + '/erp/login')
        self.assertEqual([r['cancelled'] for r in own], [False])


class RequestPath(StandInRun):
    """The "ipc" host under the runtime's documented request forms: preflights, requests without
    the Origin header or without a body stream, bodies over the cap, requests of frames and
    workers, and look-alike addresses of the shell's hosts."""
    ENV = {'STAND_IN_SCENARIO': 'requests'}

    def test_exits_0_after_the_scenario(self):
        self.assertEqual(self.status, 0, self.stderr)
        self.assertTrue(self.events('closing_windows'))

    def test_keeps_the_runtime_rules(self):
        self.assert_kept_the_runtime_rules(self.records)

    def test_preflight_is_answered_as_on_linux(self):
        response = self.response_to('preflight')
        self.assertEqual(response['status'], 200)
        self.assertEqual(response['body'], '')
        headers = header_map(response['headers'])
        self.assertEqual(headers.get('access-control-allow-headers'), '*')
        self.assertEqual(headers.get('access-control-allow-origin'), '*')
        self.assertNotIn('tarmel-response', headers)

    def test_calls_without_origin_are_refused(self):
        # The page, a foreign frame and a dedicated worker all raise "document" requests; none
        # can be told from the others without the header, so none is credited to the page.
        for what in ('call_without_origin', 'frame_call_without_origin',
                     'dedicated_worker_call_without_origin', 'worker_call_without_origin'):
            with self.subTest(what):
                response = self.response_to(what)
                self.assertEqual((response['status'], response['body']),
                                 (500, 'missing Origin header'))
        # None of them opened the window it asked for.
        self.assertEqual([r for r in self.events('navigate')
                          if r['uri'] == 'https://example.org/ohne'], [])

    def test_a_workers_call_runs_once_and_is_credited_by_its_origin(self):
        # Three windows serve; the worker's call is raised on the one web view that takes
        # workers' requests and answered once. The command is granted to local content in the
        # main window only: a worker of local content belongs to no window.
        self.assertEqual(len(self.events('controller_requested')), 3)
        for what in ('service_worker_call', 'shared_worker_call'):
            with self.subTest(what):
                raised = [r for r in self.raised(what) if r['event'] == 'worker_request']
                self.assertEqual([r['web_views'] for r in raised], [1])
                response = self.response_to(what)
                self.assertEqual(response['status'], 200, response)
                self.assertEqual(header_map(response['headers']).get('tarmel-response'), 'error')
                self.assertIn('Command plugin:app|version not allowed by ACL', response['body'])

    def test_call_without_body_stream_reads_an_empty_body(self):
        response = self.response_to('call_without_body_stream')
        self.assertEqual(response['status'], 200, response)
        self.assertEqual(header_map(response['headers']).get('tarmel-response'), 'error')
        self.assertIn('missing required key url', response['body'])

    def test_body_over_the_cap_is_answered_413_without_reading_it_all(self):
        response = self.response_to('oversized_body')
        self.assertEqual(response['status'], 413, response)
        self.assertEqual(response['body'],
                         'the request body is larger than %d bytes' % (64 * 1024 * 1024))
        read = [r['bytes'] for r in self.raised('oversized_body')
                if r['event'] == 'oversized_body_read']
        self.assertEqual(len(read), 1)
        # The shell stops at the cap (give or take one read of its buffer).
        self.assertLessEqual(read[0], 64 * 1024 * 1024 + 64 * 1024)
        self.assertGreaterEqual(read[0], 64 * 1024 * 1024)
        # Without the key, not one byte of it is read.
        read = [r['bytes'] for r in self.raised('oversized_body_without_key')
                if r['event'] == 'keyless_body_read']
        self.assertEqual(read, [0])

    def test_filters_cover_every_frame_and_source_kind_before_the_first_navigation(self):
        # Documents on every web view; the workers' requests on the main web view alone (the
        # others take them only once it has closed).
        for view in (1, 2, 3):
            filters = [f for f in self.events('resource_filter', view=view)
                       if view == 1 or f['source_kinds'] == DOCUMENTS]
            kinds = [DOCUMENTS, WORKERS] if view == 1 else [DOCUMENTS]
            self.assertEqual(
                sorted((f['uri'], f['context'], f['source_kinds'], f['before_navigation'])
                       for f in filters),
                sorted((uri, 0, k, True) for uri in ('http://ipc.localhost/*',
                                                      'http://tarmel.localhost/*')
                       for k in kinds))
        # Every request to the shell's hosts, from frames of other origins and workers too,
        # reached the shell; none went to the network with the invoke key.
        self.assertEqual(self.events('request_left_machine'), [])
        responses = [r for r in self.raised('other_sources') if r['event'] == 'resource_response']
        self.assertEqual(len(responses), 3)

    def test_the_shell_never_listens_to_frames(self):
        self.assertEqual(self.events('frame_created_handler'), [])

    def test_look_alike_of_the_shells_host_is_a_remote_document(self):
        records = self.raised('look_alike_document')
        navigation = [r for r in records if r['event'] == 'navigation_starting']
        self.assertEqual([(r['uri'], r['cancelled']) for r in navigation],
                         [('http://user@tarmel.localhost/', False)])
        answers = self.answers_to('look_alike_document')
        self.assertEqual(len(answers), 1, records)
        self.assertIn('Command plugin:window|title not allowed by ACL', answers[0])


    def answers_to(self, what):
        return [r['source'] for r in self.raised(what) if r['event'] == 'execute_script']

    def test_message_of_the_previous_document_of_the_same_address_is_not_credited(self):
        self.assertEqual(self.answers_to('message_from_previous_document'), [])
        self.assertIn('refused a page call from a document that is no longer shown', self.stderr)
        # The document shown now is answered.
        answers = self.answers_to('message_from_shown_document')
        self.assertEqual(len(answers), 1, self.raised('message_from_shown_document'))
        self.assertIn('Command plugin:app|version not allowed by ACL', answers[0])


class RequestPathBeforeSourceKinds(StandInRun):
    """A runtime without ICoreWebView2_22: the shell keeps the older filter call."""
    ENV = {'STAND_IN_SCENARIO': 'requests,before-source-kinds'}

    def test_older_filter_call_and_the_requests_it_leaves_uncovered(self):
        self.assertEqual(self.status, 0, self.stderr)
        self.assertEqual(
            sorted((f['uri'], f['source_kinds']) for f in self.events('resource_filter', view=1)),
            [('http://ipc.localhost/*', None), ('http://tarmel.localhost/*', None)])
        # What such a runtime does not raise to the shell (README names it): the calls of
        # workers (the service and shared worker calls, the service worker's call without
        # Origin, the workers' requests of "other sources") and of frames of another origin (the
        # frame's call without Origin and the other-origin frame's request).
        self.assertEqual(len(self.events('request_left_machine')), 7)
        # The calls of the page itself are still answered.
        self.assertEqual(self.response_to('call_without_body_stream')['status'], 200)
        self.assertEqual(self.response_to('call_without_origin')['status'], 500)
        self.assert_kept_the_runtime_rules(self.records)


class UnanswerableRequests(StandInRun):
    """Calls of the ERP page that the runtime does not let the shell answer as it would: the
    event's deferral is refused, or the response the shell asks for cannot be made. Each is
    answered with an error status all the same; none goes on to the network."""
    ENV = {'STAND_IN_SCENARIO': 'unanswerable-requests'}

    def test_each_gets_an_error_status_and_none_leaves_the_machine(self):
        for what, failure in (('deferral_refused', 'deferral_refused'),
                              ('response_creation_fails', 'response_creation_failed')):
            with self.subTest(what):
                self.assertEqual(len([r for r in self.raised(what) if r['event'] == failure]), 1)
                self.assertEqual(self.response_to(what)['status'], 500)
        self.assertEqual(self.events('request_left_machine'), [])
        self.assertEqual(self.status, 0, self.stderr)
        self.assert_kept_the_runtime_rules(self.records)


class LocalContentCalls(StandInRun):
    """The developer tools' toggle, granted only to the shell's own local content in the main
    window, called by the ERP page and then by local content."""
    ENV = {'STAND_IN_SCENARIO': 'local-content-calls'}

    def test_exits_0_and_keeps_the_runtime_rules(self):
        self.assertEqual(self.status, 0, self.stderr)
        self.assertTrue(self.events('closing_windows'))
        self.assert_kept_the_runtime_rules(self.records)

    def test_only_local_content_opens_the_developer_tools(self):
        cases = [
            # (step, answered with, developer tools opened)
            ('devtools_from_erp_page', 'error', 0),
            ('devtools_from_local_content', 'ok', 1),
        ]
        for what, answer, opened in cases:
            with self.subTest(what):
                response = self.response_to(what)
                self.assertEqual(response['status'], 200, response)
                self.assertEqual(header_map(response['headers']).get('tarmel-response'), answer,
                                 response)
                if answer == 'error':
                    self.assertIn('not allowed by ACL', response['body'])
                self.assertEqual(len([r for r in self.raised(what)
                                      if r['event'] == 'open_dev_tools' and r['view'] == 1]),
                                 opened)

    def test_developer_tools_enabled_only_for_the_granted_toggle(self):
        settings = self.events('setting', view=1, name='AreDevToolsEnabled')
        self.assertEqual([r['value'] for r in settings], [False, True])
        granted = self.records.index(self.events('raise', what='devtools_from_local_content')[0])
        self.assertGreater(self.records.index(settings[1]), granted)


class OpenerCalls(unittest.TestCase, RuntimeRules):
    """The ERP page hands addresses to the desktop's default browser: the shell passes each one
    to ShellExecuteW, which starts the "open" command registered for its scheme. In this prefix
    that command is a recorder that writes down the address it was started with."""

    def register_recorder(self, record):
        """The recorder as the "open" command of http, https and mailto, for this test only.
        Wine 8's HKEY_CLASSES_ROOT is HKLM\\Software\\Classes alone (a user's
        HKCU\\Software\\Classes is not read there), so the command goes there and the one
        before comes back afterwards."""
        command = '"%s" "%s" "%%1"' % (windows_name(BROWSER_RECORDER), windows_name(record))
        for scheme in ('http', 'https', 'mailto'):
            key = 'HKLM\\Software\\Classes\\%s\\shell\\open\\command' % scheme
            before = registered_command(key)
            if before is None:
                self.addCleanup(reg, 'delete', key, '/f')
            else:
                self.addCleanup(reg, 'add', key, '/ve', '/d', before, '/f')
            self.assertEqual(reg('add', key, '/ve', '/d', command, '/f')[0], 0)
            self.assertEqual(registered_command(key), command)

    def test_open_url_and_a_blank_link_reach_the_default_browser(self):
        folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        self.addCleanup(shutil.rmtree, folder, True)
        record = os.path.join(folder, 'default-browser.txt')
        self.register_recorder(record)
        install_shell(folder)
        log = os.path.join(folder, 'stand-in.jsonl')
        # The shell runs on a desktop that stays until the recorder has written: closing it ends
        # every Wine program of the prefix, a recorder still starting among them.
        desktop = WineDesktop()
        self.addCleanup(desktop.close)
        stderr_path = os.path.join(folder, 'stderr.txt')
        shell = desktop.start(os.path.join(folder, 'tarmel-erp.exe'), stderr_path,
                              {'STAND_IN_LOG': windows_name(log),
                               'STAND_IN_SCENARIO': 'opener-calls'})
        status = shell.wait(240)
        with open(stderr_path, encoding='utf-8', errors='replace') as stderr:
            self.assertEqual(status, 0, stderr.read())
        records = read_records(log)
        self.assert_kept_the_runtime_rules(records)

        # The three calls of the page, the two windows, and the service worker's call once
        # (raised on the one web view of the three that takes workers' requests).
        answers = [header_map(r['response']['headers']).get('tarmel-response')
                   for r in matching(records, 'resource_response')]
        self.assertEqual(answers, ['error', 'ok', 'ok', 'ok', 'ok', 'ok', 'ok'],
                         [r['response'] for r in matching(records, 'resource_response')])
        self.assertEqual([r['web_views'] for r in matching(records, 'worker_request')], [1])
        refused = matching(records, 'resource_response')[0]['response']
        self.assertIn('Not allowed to open url file:///C:/windows/win.ini', refused['body'])

        def opened():
            if not os.path.exists(record):
                return None
            with open(record, encoding='utf-8') as lines:
                text = lines.read()
            return text if text.count('\n') >= 4 else None
        # The mail address arrives without the files it asked to attach; the service worker's
        # address arrives once.
        self.assertEqual(sorted(wait_until(opened, 60, 'the default browser').splitlines()),
                         sorted(['https://erp.tarmel.de/erp/hilfe',
                                 ERP_ORIGIN + '/erp/rezepte?id=7',
                                 'mailto:info@tarmel.de?subject=Beleg&body=Hallo',
                                 'https://erp.tarmel.de/erp/worker']))


class FailedWebViewSetUp(unittest.TestCase, RuntimeRules):
    """The runtime completes the set-up of the main web view with a failure: the person is told in
    a German message box owned by the main window, and that web view opens no page."""

    def test_the_person_is_told_and_no_page_is_opened(self):
        cases = [
            ('script-registration-failed', 'script_registration_failed',
             'kann die Skripte der Seitenbrücke nicht einrichten (0x80004005)'),
            ('controller-creation-failed', 'controller_creation_failed',
             'kann nicht erstellt werden (0x80004005)'),
            # Refused by the creation call itself, for options unlike a running instance's.
            ('controller-options-mismatch', 'controller_creation_refused',
             'kann nicht erstellt werden: im Profilordner '),
        ]
        for scenario, failure, reason in cases:
            with self.subTest(scenario):
                status, stderr, boxes, records = self.run_with(scenario)
                self.assertEqual(len(matching(records, failure, view=1)), 1, records)
                # The window stays until the person closes it; closing it ends the shell as usual.
                self.assertEqual(status, 0, stderr)
                lines = [line for line in stderr.splitlines()
                         if line.startswith('Die Web-Ansicht des Fensters "main" ')]
                self.assertEqual(len(lines), 1, stderr)
                self.assertIn(reason, lines[0])
                if scenario == 'controller-options-mismatch':
                    self.assertIn('mit anderen Einstellungen', lines[0])
                    self.assertTrue(lines[0].endswith('(0x8007139f).'), lines[0])
                self.assertEqual(boxes, [(True, lines[0])])
                self.assertEqual(matching(records, 'navigate', view=1), [])
                self.assert_kept_the_runtime_rules(records)


class MissingRuntime(unittest.TestCase):
    """No runtime installed, or no loader beside the executable: the start-up error path."""

    def run_shell(self, with_loader, mode):
        folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        self.addCleanup(shutil.rmtree, folder, True)
        install_shell(folder, with_loader=with_loader)
        return run_shell(folder, 120, {'STAND_IN_SCENARIO': mode} if mode else None)

    def test_fatal_start_up_path_with_a_reason_a_person_can_act_on(self):
        cases = [
            ('runtime missing', True, 'no-runtime', 'WebView2 Runtime'),
            ('loader missing', False, None, 'WebView2Loader.dll fehlt'),
        ]
        for name, with_loader, mode, reason in cases:
            with self.subTest(name):
                status, stderr, boxes = self.run_shell(with_loader, mode)
                self.assertEqual(status, 1, stderr)
                lines = [line for line in stderr.splitlines() if line.startswith(STARTUP_ERROR)]
                self.assertEqual(len(lines), 1, stderr)
                self.assertIn(reason, lines[0])
                # A program without a console: the same text in a message box, with no window
                # to own it yet.
                self.assertEqual(boxes, [(False, lines[0])])


SILENT_INSTANCE = os.environ['TARMEL_SILENT_INSTANCE']
REFUSING_SHELL = os.environ['TARMEL_REFUSING_SHELL']


def wait_for_message_box(desktop, process, timeout):
    """The first message box of the shell's title on `desktop`: (owned, text)."""
    def box():
        if process.poll() is not None:
            raise AssertionError('the shell ended without a message box')
        # The probe is a Wine program too: it starts only once a window of that title exists.
        if not desktop.x('xdotool', 'search', '--name', f'^{APP_TITLE}$', check=False):
            return None
        return message_box(desktop)
    return wait_until(box, timeout, 'a message box')


class SetUpFailure(unittest.TestCase):
    """A set-up that makes the main window and then fails: the window is never shown."""

    def test_the_main_window_stays_hidden_and_the_failure_is_told(self):
        folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        self.addCleanup(shutil.rmtree, folder, True)
        os.makedirs(folder, exist_ok=True)
        shutil.copy(REFUSING_SHELL, os.path.join(folder, 'tarmel-erp.exe'))
        shutil.copy(STAND_IN, os.path.join(folder, 'WebView2Loader.dll'))
        desktop = WineDesktop()
        self.addCleanup(desktop.close)
        process = desktop.start(os.path.join(folder, 'tarmel-erp.exe'),
                                os.path.join(folder, 'stderr.txt'),
                                {'STAND_IN_SCENARIO': 'idle'})
        owned, text = wait_for_message_box(desktop, process, 120)
        self.assertEqual(text, 'Failed to setup app: the set-up fails after the main window '
                               'exists in this test build')
        # While the person reads the box, the main window the set-up made exists, unshown.
        status, state = desktop.wine(PROBE, 'state', APP_TITLE)
        self.assertEqual(status, 0, 'the main window exists')
        self.assertTrue(state.endswith('visible=0'), state)
        desktop.wine(PROBE, 'dismiss', APP_TITLE)
        self.assertEqual(process.wait(60), 1)


class HungRunningShell(unittest.TestCase):
    """A later start that finds the instance held by a shell whose loop never answers."""

    def test_the_later_start_says_so_in_german_and_ends_with_status_1(self):
        folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        self.addCleanup(shutil.rmtree, folder, True)
        shell = install_shell(folder)
        desktop = WineDesktop()
        self.addCleanup(desktop.close)
        silent = desktop._spawn(['wine', SILENT_INSTANCE, IDENTIFIER], env=desktop.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(silent.stdout.close)
        self.assertEqual(silent.stdout.readline().strip(), b'ready')
        started = time.monotonic()
        process = desktop.start(shell, os.path.join(folder, 'stderr.txt'))
        owned, text = wait_for_message_box(desktop, process, 60)
        self.assertLess(time.monotonic() - started, 30, 'told within seconds')
        self.assertTrue(text.startswith(STARTUP_ERROR), text)
        self.assertIn('das bereits laufende Programm antwortet nicht', text)
        self.assertFalse(owned, 'no window of its own owns it')
        desktop.wine(PROBE, 'dismiss', APP_TITLE)
        self.assertEqual(process.wait(60), 1)
        with open(os.path.join(folder, 'stderr.txt'), encoding='utf-8') as stderr:
            self.assertIn(text, stderr.read().splitlines())


class HeldProfileFolder(unittest.TestCase, RuntimeRules):
    """A running instance on the profile folder has other environment options (a previous run of
    another version, still closing): the runtime answers the environment's creation with
    ERROR_INVALID_STATE."""

    def test_released_soon_the_shell_asks_again_and_works(self):
        status, stderr, boxes, records = self.run_with('options-mismatch-once')
        self.assertEqual(status, 0, stderr)
        self.assertEqual(boxes, [])
        self.assertEqual(len(matching(records, 'environment_refused')), 1)
        self.assertEqual(len(matching(records, 'environment')), 2)
        self.assertEqual(matching(records, 'navigate', view=1)[0]['uri'], ERP_ORIGIN + '/erp/login')
        self.assert_kept_the_runtime_rules(records)

    def test_held_for_good_the_shell_gives_up_visibly_with_status_1(self):
        status, stderr, boxes, records = self.run_with('options-mismatch')
        self.assertEqual(status, 1, stderr)
        self.assertGreater(len(matching(records, 'environment')), 1, 'asked again')
        lines = [line for line in stderr.splitlines() if line.startswith(WEB_VIEW_FAILURE)]
        self.assertEqual(len(lines), 1, stderr)
        self.assertIn('läuft bereits eine Web-Ansicht mit anderen Einstellungen', lines[0])
        self.assertNotIn('benutzt', lines[0])
        # In German, in a box owned by the main window, with the standard-error line's text.
        self.assertEqual(boxes, [(True, lines[0])])
        self.assertEqual(matching(records, 'navigate'), [])
        self.assert_kept_the_runtime_rules(records)


class DrivenShell(RuntimeRules):
    """The shell on its login page, started with the stand-in playing `scenario` plus "idle" (no
    page calls, no window closed by the stand-in): the test drives it and reads the record."""

    def start_shell(self, scenario='idle'):
        self.folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.exe = install_shell(self.folder)
        self.log = os.path.join(self.folder, 'stand-in.jsonl')
        self.desktop = WineDesktop()
        self.addCleanup(self.desktop.close)
        self.env = {'STAND_IN_LOG': windows_name(self.log), 'STAND_IN_SCENARIO': scenario}
        self.shell = self.desktop.start(self.exe, os.path.join(self.folder, 'stderr.txt'),
                                        self.env)
        self.window = self.desktop.wait_for_window(self.shell, APP_TITLE,
                                                   os.path.join(self.folder, 'stderr.txt'))
        wait_until(lambda: self.events('navigate', view=1), 60, 'the login page')

    def records(self):
        return read_records(self.log)

    def events(self, event, **fields):
        return matching(self.records(), event, **fields)

    def activate(self):
        self.desktop.x('xdotool', 'windowactivate', '--sync', self.window)

    def quit_through_the_menu(self):
        """"Beenden": the last entry of "Datei", reached with F10, Down and End, each key once
        the menu shows the state the one before made (shell_menu.py); the shell ends with
        status 0; the record of the whole run."""
        ShellMenu(self.desktop, PROBE, APP_TITLE, self.window).choose_last(0)
        self.assertEqual(self.shell.wait(60), 0)
        return self.records()

    def stderr(self):
        with open(os.path.join(self.folder, 'stderr.txt'), encoding='utf-8',
                  errors='replace') as stderr:
            return stderr.read()


class ShellDrivenByAPerson(unittest.TestCase, DrivenShell):
    """The shell on its login page, left alone by the stand-in ("idle") and driven with the
    keyboard, the window manager, the tray and a later start."""

    def setUp(self):
        self.start_shell()

    def state(self):
        return self.desktop.wine(PROBE, 'state', APP_TITLE)[1]

    def minimise(self):
        self.desktop.x('xdotool', 'windowminimize', '--sync', self.window)
        wait_until(lambda: 'minimized=1' in self.state(), 15, 'the minimised window')

    def restore_from_tray(self):
        self.desktop.click_first_tray_icon()

    def start_again(self):
        later = self.desktop.start(self.exe, os.path.join(self.folder, 'later.txt'), self.env)
        self.assertEqual(later.wait(60), 0)

    def test_focus_enters_the_page_whenever_the_window_gets_it(self):
        wait_until(lambda: self.events('move_focus', view=1), 30, 'the focus after start-up')
        for name, bring_back in (('activation', self.activate),
                                 ('tray entry', self.restore_from_tray),
                                 ('later start', self.start_again)):
            with self.subTest(name):
                self.minimise()
                before = len(self.events('move_focus', view=1, reason=0))
                bring_back()
                wait_until(lambda: 'minimized=0' in self.state(), 30, 'the restored window')
                wait_until(lambda: len(self.events('move_focus', view=1, reason=0)) > before, 30,
                           'the focus moved into the page after the ' + name)

    def test_moving_the_window_tells_the_web_view(self):
        before = len(self.events('parent_moved', view=1))
        self.desktop.x('xdotool', 'windowmove', '--sync', self.window, '40', '50')
        wait_until(lambda: len(self.events('parent_moved', view=1)) > before, 30,
                   'NotifyParentWindowPositionChanged')

    def test_quit_item_closes_the_web_view_before_the_process_ends(self):
        records = self.quit_through_the_menu()
        self.assertEqual([r['view'] for r in matching(records, 'controller_closed')], [1])
        self.assert_kept_the_runtime_rules(records)



LOGIN = ERP_ORIGIN + '/erp/login'
# The stand-in's browser-keys scenario: (modifiers, virtual key, what the runtime does with it).
BROWSER_KEYS = [('ctrl+', 0x46, 'runtime_find'), ('', 0x72, 'runtime_find'),
                ('shift+', 0x72, 'runtime_find'), ('alt+', 0x25, 'runtime_history'),
                ('alt+', 0x27, 'runtime_history'), ('', 0xA6, 'runtime_history'),
                ('', 0xA7, 'runtime_history'), ('ctrl+', 0x52, 'runtime_reload'),
                ('ctrl+', 0x74, 'runtime_reload'), ('shift+', 0x74, 'runtime_reload'),
                ('ctrl+shift+', 0x52, 'runtime_reload'), ('', 0x74, 'runtime_reload')]
UNREACHABLE_PAGE = 'http://tarmel.localhost/nicht-erreichbar.html?'


class PageRecovery(unittest.TestCase, DrivenShell):
    """The main window's page is lost (a process of the runtime fails, the ERP cannot be
    reached) and the shell brings it back."""

    def after(self, records, record, event, **fields):
        return matching(records[records.index(record) + 1:], event, **fields)

    def test_renderer_crash_reloads_the_shown_page(self):
        self.start_shell('idle,render-process-failed')
        failed = wait_until(lambda: self.events('process_failed', view=1), 60, 'the crash')[0]
        wait_until(lambda: self.after(self.records(), failed, 'navigate', view=1), 30,
                   'the reload')
        records = self.quit_through_the_menu()
        self.assertEqual([r['uri'] for r in self.after(records, failed, 'navigate')], [LOGIN])
        self.assert_kept_the_runtime_rules(records)

    def test_browser_process_gone_gives_the_window_a_new_web_view(self):
        self.start_shell('idle,browser-process-failed')
        failed = wait_until(lambda: self.events('process_failed', view=1), 60, 'the failure')[0]
        wait_until(lambda: [r for r in self.after(self.records(), failed, 'navigate')
                            if r['view'] != 1], 60, 'the new web view\'s page')
        records = self.quit_through_the_menu()
        later = records[records.index(failed) + 1:]
        # The closed web view is called no more (each call would be a violation); a new
        # environment on the same profile folder, and in it a new web view for the same window,
        # not private, with the page bridge before its page.
        environments = matching(records, 'environment')
        self.assertEqual(len(environments), 2)
        self.assertEqual(environments[1]['user_data_folder'], environments[0]['user_data_folder'])
        created = matching(later, 'controller_requested')
        self.assertEqual([(c['with_options'], c['in_private'], c['parent_is_window'])
                          for c in created], [(True, False, True)])
        view = created[0]['view']
        first = matching(later, 'navigate', view=view)[0]
        self.assertEqual(first['uri'], LOGIN)
        self.assertEqual(first['scripts_registered'], first['scripts_asked'])
        self.assertEqual(first['scripts_asked'], 10)
        self.assertEqual(matching(later, 'navigate', view=1), [])
        self.assert_kept_the_runtime_rules(records)

    def test_unreachable_erp_shows_the_shells_page_and_is_tried_again(self):
        # The host name did not resolve: no server answered (HttpStatusCode 0).
        self.start_shell('idle,navigation-failed')
        page = wait_until(lambda: [r for r in self.events('navigate', view=1)
                                   if r['uri'].startswith(UNREACHABLE_PAGE)], 60,
                          'the page about the unreachable ERP')[0]
        # Tried again after 30 s (the network's return cannot be raised here).
        wait_until(lambda: self.after(self.records(), page, 'navigate', view=1), 60,
                   'the ERP tried again')
        records = self.quit_through_the_menu()
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(page['uri']).query)
        # The failed address, and the runtime's HOST_NAME_NOT_RESOLVED in the shell's words.
        self.assertEqual(query, {'adresse': [LOGIN], 'grund': [
            'Der Server wurde nicht gefunden. Bitte prüfen Sie die Internetverbindung.']})
        self.assertEqual([(r['uri'], r['cancelled']) for r in
                          matching(records, 'navigation_starting', view=1)],
                         [(LOGIN, False), (page['uri'], False), (LOGIN, False)])
        self.assertEqual([r['uri'] for r in self.after(records, page, 'navigate', view=1)],
                         [LOGIN])
        self.assert_kept_the_runtime_rules(records)



# The person's Downloads folder as the system names it (FOLDERID_Downloads).
DOWNLOADS_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders'
DOWNLOADS_VALUE = '{374DE290-123F-4565-9164-39C4925E467B}'


class DownloadsFolder:
    """A Downloads folder of the test's own for the shell's downloads (the prefix's own is the
    machine's home folder)."""

    def use_downloads_folder(self):
        folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        self.addCleanup(shutil.rmtree, folder, True)
        desktop = WineDesktop()
        try:
            status, out = desktop.wine('reg', 'add', DOWNLOADS_KEY, '/v', DOWNLOADS_VALUE, '/t',
                                       'REG_EXPAND_SZ', '/d', windows_name(folder), '/f')
            self.assertEqual(status, 0, out)
        finally:
            desktop.close()
        self.addCleanup(self.forget_downloads_folder)
        return folder

    def forget_downloads_folder(self):
        desktop = WineDesktop()
        try:
            desktop.wine('reg', 'delete', DOWNLOADS_KEY, '/v', DOWNLOADS_VALUE, '/f')
        finally:
            desktop.close()


CERTIFICATE_PAGE = 'http://tarmel.localhost/zertifikat-abgelehnt.html?'
SHELL_PAGES = ('http://tarmel.localhost/nicht-erreichbar.html',
               'http://tarmel.localhost/zertifikat-abgelehnt.html')


class FailedLoadsAsTheRuntimeShowsThem(unittest.TestCase, DrivenShell, DownloadsFolder):
    """Navigations the runtime completes with IsSuccess FALSE although a server answered, as its
    reference describes each: the runtime's own showing stays, and the shell neither puts its
    page about an unreachable ERP in its place nor loads the address again. The shell's retry
    timer starts only together with that page (the controller's unit table holds that a server's
    answer starts none), so the record up to the end of the run shows every load there was."""

    def loads_after_the_completion(self, scenario):
        """The shell on its login page with `scenario`: waits for the failed completion, ends the
        shell through its menu; (the completion, the loads of the main web view, the record)."""
        self.start_shell('idle,' + scenario)
        completed = wait_until(lambda: self.events('navigation_completed', view=1), 60,
                               'the completion')[0]
        records = self.quit_through_the_menu()
        return completed, [r['uri'] for r in matching(records, 'navigation_starting', view=1)], \
            records

    def test_an_error_page_a_login_prompt_and_a_stopped_page_stay(self):
        # (scenario, WebErrorStatus, HttpStatusCode)
        cases = [('erp-not-found', 0, 404), ('erp-login-prompt', 17, 401),
                 ('erp-proxy-login', 18, 407), ('erp-stopped', 9, 200)]
        for scenario, status, http_status in cases:
            with self.subTest(scenario):
                completed, loads, records = self.loads_after_the_completion(scenario)
                self.assertEqual((completed['success'], completed['web_error_status'],
                                  completed['http_status']), (False, status, http_status))
                # The server's document committed and stays; nothing loaded after it.
                self.assertEqual(loads, [LOGIN])
                self.assertEqual(len(matching(records, 'navigation_completed', view=1)), 1)
                self.assert_kept_the_runtime_rules(records)
            # Each case's desktop and wineserver end before the next case starts its own.
            self.doCleanups()

    def test_a_download_link_saves_one_file_once(self):
        folder = self.use_downloads_folder()
        self.start_shell('idle,download-link')
        wait_until(lambda: self.events('download_state', state=2), 60, 'the saved export')
        records = self.quit_through_the_menu()
        export = ERP_ORIGIN + '/erp/export/rezepte'
        self.assertEqual([r['uri'] for r in matching(records, 'navigation_starting', view=1)],
                         [LOGIN, export])
        self.assertEqual([(r['success'], r['http_status']) for r in
                          matching(records, 'navigation_completed', view=1)],
                         [(True, 200), (False, 200)])
        self.assertEqual([d['uri'] for d in matching(records, 'download_starting')], [export])
        self.assertEqual(sorted(os.listdir(folder)), ['rezepte'])
        self.assert_kept_the_runtime_rules(records)

    def test_a_refused_certificate_gets_its_own_page_and_no_retry(self):
        self.start_shell('idle,erp-certificate-expired')
        page = wait_until(lambda: [r for r in self.events('navigate', view=1)
                                   if r['uri'].startswith(CERTIFICATE_PAGE)], 60,
                          'the page about the certificate')[0]
        wait_until(lambda: [r for r in self.events('navigation_completed', view=1)
                            if r['success']], 60, 'the page shown')
        records = self.quit_through_the_menu()
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(page['uri']).query)
        self.assertEqual(query, {'adresse': [LOGIN], 'grund': [
            'Das Sicherheitszertifikat des Servers ist abgelaufen oder noch nicht gültig.']})
        # Shown as the shell's own load, and nothing loaded after it: no loop.
        self.assertEqual([(r['uri'], r['cancelled']) for r in
                          matching(records, 'navigation_starting', view=1)],
                         [(LOGIN, False), (page['uri'], False)])
        self.assertFalse([r for r in matching(records, 'navigate', view=1)
                          if r['uri'].startswith(SHELL_PAGES[0])])
        self.assert_kept_the_runtime_rules(records)


class ForeignPageInTheMainWindow(unittest.TestCase, DrivenShell):
    """The main window has no address bar: while it shows a page of another origin than the
    ERP's, a strip above the page and the title name that page's host, and the strip's button
    leads back to the ERP."""

    def test_a_foreign_page_is_named_and_the_button_leads_back_to_the_erp(self):
        self.start_shell('idle,foreign-top-page')
        foreign_title = APP_TITLE + ' \u2013 fremde Seite: fremd.example'
        wait_until(lambda: self.desktop.x('xdotool', 'search', '--name', '^%s$' % foreign_title,
                                          check=False), 60, 'the title naming the foreign host')
        status, controls = self.desktop.wine(PROBE, 'controls', foreign_title)
        self.assertEqual(status, 0, controls)
        lines = controls.splitlines()
        self.assertIn('Button\tZur\u00fcck zum ERP', lines)
        self.assertTrue([line for line in lines
                         if line.startswith('Static\t') and 'fremd.example' in line], lines)
        status, pressed = self.desktop.wine(PROBE, 'press', foreign_title, 'Zur\u00fcck zum ERP')
        self.assertEqual(status, 0, pressed)
        # The shell loads the window's start page again; once it commits, strip and title go.
        back = wait_until(lambda: [n for n in self.events('navigate', view=1)
                                   if n['uri'] == self.events('navigate', view=1)[0]['uri']][1:],
                          60, 'the start page loaded again')
        self.assertTrue(back)
        wait_until(lambda: self.desktop.x('xdotool', 'search', '--name', '^%s$' % APP_TITLE,
                                          check=False), 60, 'the ERP title again')
        status, controls = self.desktop.wine(PROBE, 'controls', APP_TITLE)
        self.assertNotIn('Button\tZur\u00fcck zum ERP', controls.splitlines())
        self.assert_kept_the_runtime_rules(self.quit_through_the_menu())


class PageWindowsAndKeys(unittest.TestCase, DrivenShell):
    """New windows that the ERP page asks for, and the zoom keys, on the main web view."""

    def test_a_clicked_erp_link_opens_a_shell_window_sharing_the_profile(self):
        self.start_shell('idle,new-window-erp-click')
        decided = wait_until(lambda: self.events('new_window_decided', view=1), 60,
                             'the new window')[0]
        self.assertEqual(decided['outcome'], 'new_web_view')
        view = decided['new_view']
        popup = ERP_ORIGIN + '/erp/rezept/42'
        wait_until(lambda: self.events('navigation_completed', view=view), 30, 'its page')
        # Named by its address until its document has a title.
        wait_until(lambda: self.desktop.x('xdotool', 'search', '--name', '^%s$' % popup,
                                          check=False), 30, 'the pop-up window')
        status, placement = self.desktop.wine(PROBE, 'placement', popup)
        records = self.quit_through_the_menu()
        # The opener's environment and persistent profile; the runtime, not the shell, loads it.
        main, created = (matching(records, 'controller_requested', view=v)[0] for v in (1, view))
        self.assertEqual([(c['environment'], c['in_private'], c['profile_name'])
                          for c in (main, created)], [(main['environment'], False, '')] * 2)
        self.assertEqual(matching(records, 'navigate', view=view), [])
        self.assertEqual([r['uri'] for r in matching(records, 'navigation_starting', view=view)],
                         [popup])
        self.assertEqual(status, 0, placement)
        left, top, right, bottom, *work = map(int, placement.split())
        # The opener's size, centred, wholly on the work area.
        self.assertTrue(work[0] <= left < right <= work[2] and work[1] <= top < bottom <= work[3],
                        placement)
        self.assert_kept_the_runtime_rules(records)

    def test_a_non_web_address_opens_nothing(self):
        self.start_shell('idle,new-window-non-web')
        decided = wait_until(lambda: self.events('new_window_decided', view=1), 60,
                             'the decision')[0]
        records = self.quit_through_the_menu()
        self.assertEqual(decided['outcome'], 'nothing_opens')
        self.assertEqual([c['view'] for c in matching(records, 'controller_requested')], [1])
        self.assertIn('refused a new window for an address that is not a web page', self.stderr())
        self.assert_kept_the_runtime_rules(records)

    def test_zoom_keys_climb_the_ladder(self):
        self.start_shell('idle,zoom-keys')
        wait_until(lambda: self.events('zoom_keys_played'), 60, 'the zoom keys')
        records = self.quit_through_the_menu()
        # Ctrl with OEM_PLUS, ADD, OEM_MINUS, SUBTRACT, '0', NUMPAD0: the shell takes each key;
        # 100 % -> 110 % -> 125 % -> 110 % -> 100 %, and Ctrl+0 at 100 % changes nothing.
        self.assertEqual([(r['key'], r['goes_to']) for r in matching(records, 'accelerator_key')],
                         [(key, 'shell') for key in (0xBB, 0x6B, 0xBD, 0x6D, 0x30, 0x60)])
        self.assertEqual([r['value'] for r in matching(records, 'zoom_factor', view=1)],
                         [1.1, 1.25, 1.1, 1])
        self.assert_kept_the_runtime_rules(records)

    def test_the_runtimes_find_reload_and_history_keys_stay_the_runtimes(self):
        self.start_shell('idle,browser-keys')
        wait_until(lambda: self.events('browser_keys_played'), 60, 'the browser keys')
        records = self.quit_through_the_menu()
        # On the ERP's page the shell marks none of them handled: each reaches the runtime's
        # own find bar, reload or history (AreBrowserAcceleratorKeysEnabled left at TRUE).
        self.assertEqual([(r['modifiers'], r['key'], r['goes_to'])
                          for r in matching(records, 'accelerator_key')], BROWSER_KEYS)
        self.assertNotIn('AreBrowserAcceleratorKeysEnabled',
                         [r['name'] for r in matching(records, 'setting')])
        # Nor does the shell reload or navigate for them itself.
        self.assertEqual([r['uri'] for r in matching(records, 'navigate', view=1)], [LOGIN])
        self.assertEqual(matching(records, 'reload'), [])
        self.assert_kept_the_runtime_rules(records)

    def test_on_the_shells_own_page_no_key_reaches_the_runtime_and_f5_tries_again(self):
        self.start_shell('idle,navigation-failed,browser-keys-on-own-page')
        wait_until(lambda: self.events('browser_keys_played'), 60, 'the browser keys')
        wait_until(lambda: self.events('navigate', view=1)[2:], 30, 'the retry')
        records = self.quit_through_the_menu()
        # Find and history do nothing there, and F5 (the last key) loads the address that could
        # not be reached, as the page's "Erneut versuchen" does: now, not after 30 s.
        self.assertEqual([(r['modifiers'], r['key'], r['goes_to'])
                          for r in matching(records, 'accelerator_key')],
                         [(modifiers, key, 'shell') for modifiers, key, goes_to in BROWSER_KEYS
                          if goes_to != 'runtime_reload'] + [('', 0x74, 'shell')])
        navigated = [r['uri'] for r in matching(records, 'navigate', view=1)]
        self.assertEqual(len(navigated), 3, navigated)
        self.assertEqual((navigated[0], navigated[2]), (LOGIN, LOGIN))
        self.assertTrue(navigated[1].startswith(UNREACHABLE_PAGE), navigated[1])
        # Loaded while F5's handler ran (the stand-in records a key once the handlers are done).
        order = [r['event'] for r in records
                 if r['event'] in ('accelerator_key', 'navigate') and r.get('view') == 1]
        self.assertEqual(order[-3:], ['accelerator_key', 'navigate', 'accelerator_key'])
        self.assertEqual(matching(records, 'reload'), [])
        self.assert_kept_the_runtime_rules(records)

    def assert_new_window(self, scenario, outcome, refusal=None, title=None):
        """The shell's answer to the new-window request that `scenario` raises on the main web
        view: what the runtime is told (`outcome`) and, for a refused one, its refusal line; for
        an opened one, the `title` its window shows while its document has none."""
        self.start_shell('idle,' + scenario)
        decided = wait_until(lambda: self.events('new_window_decided', view=1), 60,
                             'the decision')[0]
        if title:
            wait_until(lambda: self.desktop.x('xdotool', 'search', '--name', '^%s$' % title,
                                              check=False), 30, 'a window titled %r' % title)
        records = self.quit_through_the_menu()
        self.assertEqual(decided['outcome'], outcome)
        if refusal:
            self.assertIn(refusal, self.stderr())
            self.assertEqual([c['view'] for c in matching(records, 'controller_requested')], [1])
        else:
            # A window of the opener's session that the runtime fills: the shell neither
            # navigates it nor refuses anything.
            view = decided['new_view']
            main, created = (matching(records, 'controller_requested', view=v)[0]
                             for v in (1, view))
            self.assertEqual((created['environment'], created['profile_name']),
                             (main['environment'], main['profile_name']))
            self.assertEqual(matching(records, 'navigate', view=view), [])
            self.assertNotIn('refused', self.stderr())
        self.assert_kept_the_runtime_rules(records)

    # Receipts and labels the way web apps make them: the ERP page's blank window written into,
    # opened by script without a click, and its blob: PDF open; a foreign frame's do not.
    # An untitled window is never named by a technical address: a blank one by the host of the
    # origin that opened it, a blob: document as a document.
    def test_the_erps_blank_window_opened_by_script_opens(self):
        self.assert_new_window('new-window-erp-blank-script', 'new_web_view',
                               title=ERP_ORIGIN.split('://')[1])

    def test_the_erps_blob_window_opens(self):
        self.assert_new_window('new-window-erp-blob', 'new_web_view', title='Dokument')

    def test_a_foreign_frames_blank_window_is_refused(self):
        self.assert_new_window(
            'new-window-foreign-blank', 'nothing_opens',
            'refused a blank new window that a page of https://fremd.example asked for')

    def test_a_foreign_frames_blob_window_is_refused(self):
        self.assert_new_window('new-window-foreign-blob', 'nothing_opens',
                               'refused a new window on a blob: address of https://fremd.example')

    def test_a_foreign_frames_script_opened_window_is_refused(self):
        self.assert_new_window(
            'new-window-foreign-script', 'nothing_opens',
            "refused a new window that a script opened without a person's click or key")

    def test_a_page_has_at_most_ten_popups_open_at_once(self):
        self.start_shell('idle,new-window-erp-blank-eleven')
        decided = wait_until(lambda: (lambda found: found if len(found) == 11 else None)(
            self.events('new_window_decided', view=1)), 90, 'eleven decisions')
        records = self.quit_through_the_menu()
        outcomes = [d['outcome'] for d in decided]
        self.assertEqual(sorted(outcomes), ['new_web_view'] * 10 + ['nothing_opens'])
        self.assertEqual(self.stderr().count(
            "refused a new window: the pages of its opener's window have 10 pop-ups open"), 1)
        self.assert_kept_the_runtime_rules(records)

    def test_a_foreign_frames_popup_opens_on_its_own_off_the_main_windows_place(self):
        self.start_shell('idle,new-window-foreign-click-over-opener')
        decided = wait_until(lambda: self.events('new_window_decided', view=1), 60,
                             'the decision')[0]
        popup = 'https://fremd.example/popup'
        wait_until(lambda: self.desktop.x('xdotool', 'search', '--name', '^%s$' % popup,
                                          check=False), 30, 'the pop-up window')
        # The runtime is given no new window for the frame: the frame's page gets none to hold
        # (and the ERP's pages never find it by a name), and the shell's window loads the
        # address in a web view of its own.
        self.assertEqual(decided['outcome'], 'nothing_opens')
        loads = wait_until(lambda: [n for n in self.events('navigate')
                                    if n['uri'] == popup and n['view'] != 1], 30,
                           'the pop-up loading the address')
        self.assertEqual(len(loads), 1, loads)
        places = [self.desktop.wine(PROBE, 'placement', title) for title in (APP_TITLE, popup)]
        records = self.quit_through_the_menu()
        self.assertEqual([status for status, _ in places], [0, 0], places)
        (main_left, main_top, *_), (left, top, right, bottom, *work) = (
            list(map(int, placement.split())) for _, placement in places)
        # Its frame's corner at least 48 logical (here physical) pixels off the main window's,
        # and the whole window on the work area.
        self.assertTrue(left - main_left >= 48 and top - main_top >= 48, places)
        self.assertTrue(work[0] <= left < right <= work[2] and work[1] <= top < bottom <= work[3],
                        places)
        self.assert_kept_the_runtime_rules(records)


class ADayOfUse(unittest.TestCase, DrivenShell, DownloadsFolder):
    """A counter day compressed (the stand-in's "day-cycles"): 200 receipts in windows of their
    own, 50 private windows each replaced once, 50 exports and 10 exits of the browser process.
    After every cycle the runtime's objects alive, the web views and the shell's windows are
    back at their level as the shell stood after its start (nothing of it is made once and kept
    on first use), and at the end the process has given back every object it was handed."""

    def test_nothing_is_left_behind_after_a_day(self):
        self.use_downloads_folder()
        self.start_shell('day-cycles')
        wait_until(lambda: self.events('day_done') or self.events('cycle_stuck'), 1200,
                   'the end of the day')
        records = self.quit_through_the_menu()
        self.assertEqual(matching(records, 'cycle_stuck'), [])
        self.assertEqual(len(matching(records, 'new_window_decided', outcome='new_web_view')),
                         200)
        self.assertEqual(len(matching(records, 'controller_requested', in_private=True)), 100)
        self.assertEqual(len(matching(records, 'download_state', state=2)), 50)  # COMPLETED
        self.assertEqual(len(matching(records, 'environment')), 11)
        cycles = matching(records, 'cycle')
        self.assertEqual([c['cycle'] for c in cycles], list(range(201)))
        self.assertEqual([c['cycle'] for c in cycles if not c['settled']], [])

        def counts(cycle):
            return {'objects': cycle['objects'], 'web views': cycle['web_views'],
                    'windows': cycle['windows'], **cycle['by_type']}
        level = counts(cycles[0])
        for cycle in cycles[1:]:
            grown = {name: (level.get(name, 0), value)
                     for name, value in counts(cycle).items() if value != level.get(name, 0)}
            grown.update({name: (value, 0) for name, value in level.items()
                          if name not in counts(cycle)})
            self.assertEqual(grown, {}, f'(level, count) after cycle {cycle["cycle"]}')
        print(f'\na day of use: {len(cycles) - 1} cycles, each back at the level after start: '
              f'{level["objects"]} objects of the runtime, {level["web views"]} web view(s), '
              f'{level["windows"]} windows', file=sys.stderr)
        self.assert_kept_the_runtime_rules(records)


class Downloads(unittest.TestCase, DrivenShell, DownloadsFolder):
    """Downloads the stand-in starts on the main web view, saved into a Downloads folder of the
    test's own (the prefix's own is the machine's home folder)."""

    def test_an_erp_export_is_saved_under_a_free_name_with_the_notice(self):
        # The name the runtime chose for the export (the stand-in: its address's last segment)
        # is taken by a file of the person's.
        folder = self.use_downloads_folder()
        with open(os.path.join(folder, 'rezepte'), 'w') as earlier:
            earlier.write('a file of the person')
        self.start_shell('idle,download-erp-export')
        notice = wait_until(lambda: self.desktop.wine(PROBE, 'controls', APP_TITLE)[1], 60,
                            'the download notice')
        records = self.quit_through_the_menu()
        decided = matching(records, 'download_decided')
        self.assertEqual([(d['path'], d['runtime_download_ui'], d['overwrites'])
                          for d in decided],
                         [(windows_name(os.path.join(folder, 'rezepte (1)')), False, False)])
        with open(os.path.join(folder, 'rezepte')) as earlier:
            self.assertEqual(earlier.read(), 'a file of the person')
        self.assertTrue(os.path.exists(os.path.join(folder, 'rezepte (1)')))
        self.assertEqual(notice.splitlines(), ['Static\trezepte (1) gespeichert',
                                               'Button\tÖffnen', 'Button\tIm Ordner anzeigen',
                                               'Button\tSchließen'])
        self.assert_kept_the_runtime_rules(records)

    def assert_saved_and_not_offered_to_open(self, scenario, name):
        """The stand-in's export of `scenario` is saved as `name`; the notice offers its folder,
        not to open it."""
        folder = self.use_downloads_folder()
        self.start_shell('idle,' + scenario)
        notice = wait_until(lambda: self.desktop.wine(PROBE, 'controls', APP_TITLE)[1], 60,
                            'the download notice')
        records = self.quit_through_the_menu()
        self.assertEqual(os.listdir(folder), [name])
        self.assertEqual(notice.splitlines(), ['Static\t%s gespeichert' % name,
                                               'Button\tIm Ordner anzeigen', 'Button\tSchließen'])
        self.assert_kept_the_runtime_rules(records)

    def test_a_script_without_an_extension_is_not_offered_to_open(self):
        self.assert_saved_and_not_offered_to_open('download-script-without-extension', 'Rechnung')

    def test_a_program_whose_name_hides_its_extension_is_not_offered_to_open(self):
        # The word joiner after ".exe" is removed from the name before any rule reads it.
        self.assert_saved_and_not_offered_to_open('download-program-hidden-name', 'Rechnung.exe')
    def test_a_download_that_resumes_keeps_its_name_and_tells_once(self):
        # The first export is interrupted and resumes by itself; a second one of the same name
        # starts while the first is interrupted.
        folder = self.use_downloads_folder()
        self.start_shell('idle,download-resumed')
        wait_until(lambda: len(self.events('download_state', state=2)) == 2, 60,
                   'both downloads completed')
        # The last notice is the resumed download's, saved under its own name.
        notice = wait_until(lambda: self.notice_of('rezepte gespeichert'), 60,
                            'the notice of the resumed download')
        records = self.quit_through_the_menu()
        decided = [d['path'] for d in matching(records, 'download_decided')]
        self.assertEqual(decided, [windows_name(os.path.join(folder, 'rezepte')),
                                   windows_name(os.path.join(folder, 'rezepte (1)'))])
        self.assertEqual([(r['path'], r['state']) for r in matching(records, 'download_state')],
                         [(decided[0], 1), (decided[1], 2), (decided[0], 0), (decided[0], 2)])
        self.assertEqual(notice, ['Static\trezepte gespeichert', 'Button\tÖffnen',
                                  'Button\tIm Ordner anzeigen', 'Button\tSchließen'])
        self.assertEqual(sorted(os.listdir(folder)), ['rezepte', 'rezepte (1)'])
        self.assert_kept_the_runtime_rules(records)

    def notice_of(self, message):
        """The notice's controls while its message is `message`, else None."""
        lines = self.desktop.wine(PROBE, 'controls', APP_TITLE)[1].splitlines()
        return lines if lines and lines[0] == 'Static\t' + message else None

    def test_a_foreign_download_without_a_click_is_cancelled(self):
        self.use_downloads_folder()
        self.start_shell('idle,download-foreign')
        decided = wait_until(lambda: self.events('download_decided'), 60, 'the decision')
        records = self.quit_through_the_menu()
        self.assertEqual([d['cancel'] for d in decided], [True])
        self.assertIn('refused a download that no person started, from https://fremd.example',
                      self.stderr())
        self.assert_kept_the_runtime_rules(records)


if __name__ == '__main__':
    unittest.main()


HOST = os.environ['TARMEL_STAND_IN_HOST']
REFUSED = '0x80070057'  # E_INVALIDARG
CLOSED = '0x8007139f'  # HRESULT_FROM_WIN32(ERROR_INVALID_STATE)
CANNOT_CONNECT = 12  # COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT


# COREWEBVIEW2_PERMISSION_KIND values of the pinned SDK.
PERMISSION_KINDS = {1: 'microphone', 2: 'camera', 3: 'geolocation', 4: 'notifications',
                    6: 'clipboard-read'}


class PagePermissions(unittest.TestCase, DrivenShell):
    """Pages' permission requests: a foreign frame's are denied with one line each, the ERP's
    camera, microphone and clipboard requests are left to the runtime's own question, its
    notification request (for which the runtime asks nothing) gets the shell's own question,
    answered "Erlauben" here and kept in the profile, and a kind the shell does not judge stays
    the runtime's."""

    def test_foreign_requests_are_denied_and_the_erps_left_to_the_runtime(self):
        self.start_shell('idle,permission-requests')
        wait_until(lambda: len(self.events('permission_decided')) == 9 or None, 60,
                   'the nine permission decisions that ask nobody')
        # The ERP's notification request waits for the person's answer to the shell's question.
        self.assertFalse([d for d in self.events('permission_decided')
                          if PERMISSION_KINDS[int(d['kind'])] == 'notifications'
                          and 'fremd' not in d['uri']])
        status, dialog = wait_until(
            lambda: (lambda found: found if found[0] == 0 else None)(
                self.desktop.wine(PROBE, 'dialog', APP_TITLE)), 60, 'the question')
        self.assertIn('Benachrichtigungen', dialog)
        self.assertEqual(self.desktop.wine(PROBE, 'press', APP_TITLE, 'Erlauben')[0], 0)
        wait_until(lambda: len(self.events('permission_decided')) == 10 or None, 60,
                   'the ten permission decisions')
        records = self.quit_through_the_menu()
        decided = {(PERMISSION_KINDS[int(d['kind'])], 'erp' if 'fremd' not in d['uri'] else
                    'foreign'): (d['state'], d['saves_in_profile'], d['runtime_question'])
                   for d in matching(records, 'permission_decided')}
        self.assertEqual(decided, {
            ('camera', 'erp'): ('default', True, True),
            ('microphone', 'erp'): ('default', True, True),
            ('clipboard-read', 'erp'): ('default', True, True),
            ('notifications', 'erp'): ('allow', True, False),
            ('geolocation', 'erp'): ('default', True, True),
            ('camera', 'foreign'): ('deny', True, False),
            ('microphone', 'foreign'): ('deny', True, False),
            ('clipboard-read', 'foreign'): ('deny', True, False),
            ('notifications', 'foreign'): ('deny', True, False),
            ('geolocation', 'foreign'): ('default', True, True),
        })
        stderr = self.stderr()
        for kind in ('camera', 'microphone', 'clipboard-read', 'notifications'):
            self.assertEqual(stderr.count(
                f'tarmel: refused {kind} that a frame of https://fremd.example inside a page of '), 1,
                stderr)
        self.assertNotIn('tarmel: refused notifications that a page of ', stderr)
        self.assert_kept_the_runtime_rules(records)


class StandInEnforcesTheRuntimeRules(unittest.TestCase):
    """The stand-in itself, driven by a host of the tests' own (stand_in_host.cpp) that answers
    new-window requests, process failures and failed navigations rightly or wrongly: each wrong
    answer is refused and recorded as the runtime documents it, each right one is carried out."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()
        cls.folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        shutil.copy(HOST, cls.folder)
        shutil.copy(STAND_IN, os.path.join(cls.folder, 'WebView2Loader.dll'))

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def play(self, case, scenario):
        """Runs the host with `case` against the stand-in playing `scenario`; (the host's lines,
        the stand-in's records)."""
        run = tempfile.mkdtemp(dir=self.folder)
        log = os.path.join(run, 'stand-in.jsonl')
        lines = os.path.join(run, 'host.txt')
        process = self.desktop.start(os.path.join(self.folder, os.path.basename(HOST)), lines, {
            'STAND_IN_HOST_CASE': case, 'STAND_IN_SCENARIO': scenario + ',idle',
            'STAND_IN_LOG': windows_name(log)})
        self.assertEqual(process.wait(timeout=120), 0)
        with open(lines, encoding='utf-8') as said:
            host_lines = said.read().splitlines()
        records = read_records(log)
        self.assertIn('end', host_lines)
        self.assertEqual(matching(records, 'process_end')[0]['unreleased'], {})
        return host_lines, records

    def rules_broken(self, records):
        return [r['rule'] for r in matching(records, 'violation')]

    def test_new_window_answers(self):
        # (host case, the host's call results, the violations, what the runtime then does)
        cases = [
            ('new-window-attached', ['put_NewWindow 0x00000000', 'Complete 0x00000000'], [],
             'new_web_view'),
            ('new-window-navigated', ['put_NewWindow ' + REFUSED],
             ['NewWindow given a web view that has navigated'], 'nothing_opens'),
            ('new-window-other-environment', ['put_NewWindow ' + REFUSED],
             ['NewWindow given a web view of another environment'], 'nothing_opens'),
            ('new-window-other-profile', ['put_NewWindow ' + REFUSED],
             ['NewWindow given a web view of another profile'], 'nothing_opens'),
            ('new-window-after-decided', ['put_NewWindow ' + CLOSED],
             ['new-window request answered after it was decided'], 'runtime_window'),
            ('new-window-deferral-twice', ['Complete 0x00000000', 'Complete ' + CLOSED],
             ['deferral completed twice'], 'nothing_opens'),
            ('new-window-handled', [], [], 'nothing_opens'),
            ('new-window-ignored', [], [], 'runtime_window'),
        ]
        for case, calls, violations, outcome in cases:
            with self.subTest(case=case):
                lines, records = self.play(case, 'new-window-erp-blank-script')
                self.assertEqual([l for l in lines if l.startswith(('put_NewWindow', 'Complete'))],
                                 calls)
                self.assertEqual(self.rules_broken(records), violations)
                decided = matching(records, 'new_window_decided')
                self.assertEqual([d['outcome'] for d in decided], [outcome])
                # What the page asked for reaches the host as the runtime hands it over.
                self.assertIn('uri about:blank user_initiated 0', lines)
                self.assertIn('features 1 120 80 1 400 300', lines)
                self.assertIn('name etikett frame https://erp.example/erp/login', lines)

    def test_a_new_windows_request_filters_go_between_newwindow_and_complete(self):
        # (host case, the host's calls in order, the violations)
        ok = '0x00000000'
        cases = [
            ('new-window-filtered-before-complete',
             ['put_NewWindow ' + ok, 'Filter ' + ok, 'Complete ' + ok], []),
            ('new-window-filtered-after-complete',
             ['put_NewWindow ' + ok, 'Complete ' + ok, 'Filter ' + ok],
             ["request filter added after the new window's request was decided: its first "
              "navigation is not covered"]),
            ('new-window-filtered-before-set',
             ['Filter ' + ok, 'put_NewWindow ' + ok, 'Complete ' + ok],
             ['request filters or handlers added before NewWindow was set']),
        ]
        for case, calls, violations in cases:
            with self.subTest(case=case):
                lines, records = self.play(case, 'new-window-erp-click')
                self.assertEqual([l for l in lines
                                  if l.startswith(('put_NewWindow', 'Complete', 'Filter'))], calls)
                self.assertEqual(self.rules_broken(records), violations)

    def test_the_given_web_view_loads_the_requested_address_after_the_deferral(self):
        lines, records = self.play('new-window-attached', 'new-window-erp-click')
        decided = matching(records, 'new_window_decided')[0]
        self.assertEqual(decided['new_view'], 2)
        complete = records.index(decided)
        loads = [r for r in records[complete:] if r['event'] == 'navigation_completed']
        self.assertEqual([(r['view'], r['success']) for r in loads], [(2, True)])
        self.assertEqual(matching(records, 'navigation_starting', view=2)[0]['uri'],
                         'https://erp.example/erp/rezept/42')

    def test_a_browser_process_exit_closes_every_web_view_of_its_environment(self):
        lines, records = self.play('browser-exit', 'browser-process-failed')
        # BROWSER_PROCESS_EXITED, always with the reason UNEXPECTED.
        self.assertIn('process_failed 0 0', lines)
        # The dead web view and its environment refuse; a new environment works.
        self.assertIn('Navigate ' + CLOSED, lines)
        self.assertIn('CreateCoreWebView2Controller ' + CLOSED, lines)
        self.assertEqual(self.rules_broken(records), [
            'call after the browser process exited',
            "controller asked of an environment whose browser process exited"])
        fresh = matching(records, 'controller_requested', environment=2)
        self.assertEqual(len(fresh), 1)
        self.assertEqual(matching(records, 'navigation_completed', view=fresh[0]['view'])[0]
                         ['success'], True)

    def test_a_render_process_exit_leaves_the_web_view_usable(self):
        lines, records = self.play('render-exit', 'render-process-failed')
        self.assertIn('process_failed 1 3', lines)  # RENDER_PROCESS_EXITED, CRASHED
        self.assertIn('Reload 0x00000000', lines)
        self.assertEqual(self.rules_broken(records), [])
        self.assertEqual([r['success'] for r in matching(records, 'navigation_completed', view=1)],
                         [True, True])

    def test_failed_loads_of_the_erp_carry_their_web_error_status(self):
        # (scenario, WebErrorStatus, HttpStatusCode: 0 where no server answered)
        statuses = [('erp-stopped', 9, 200), ('erp-timeout', 7, 0), ('erp-disconnected', 11, 0),
                    ('erp-cannot-connect', CANNOT_CONNECT, 0),
                    ('erp-host-name-not-resolved', 13, 0), ('erp-operation-canceled', 14, 0),
                    ('erp-not-found', 0, 404), ('erp-server-error', 0, 500),
                    ('erp-login-prompt', 17, 401), ('erp-proxy-login', 18, 407),
                    ('erp-certificate-expired', 2, 0)]
        for scenario, status, http_status in statuses:
            with self.subTest(scenario=scenario):
                lines, records = self.play('load-once', scenario)
                completed = matching(records, 'navigation_completed', view=1)
                self.assertEqual([(r['success'], r['web_error_status'], r['http_status'])
                                  for r in completed], [(False, status, http_status)])
                # ICoreWebView2NavigationCompletedEventArgs2 tells the host the same.
                self.assertIn('http_status %d' % http_status, lines)
                self.assertIn('navigation_completed 0 %d' % status, lines)

    def test_the_erp_unreachable_twice_then_reachable(self):
        lines, records = self.play('unreachable', 'erp-unreachable-twice')
        completed = matching(records, 'navigation_completed', view=1)
        self.assertEqual([(r['success'], r['web_error_status']) for r in completed],
                         [(False, CANNOT_CONNECT), (False, CANNOT_CONNECT), (True, 0)])

    def test_download_answers(self):
        # (host case, scenario, the host's call results, violations, decision, the end state)
        completed = 'download_state 2 0 file %d' % len('Tarmel stand-in download\r\n')
        cases = [
            ('download-default', 'download-erp-export', [], [],
             {'runtime_download_ui': True, 'cancel': False}, completed),
            ('download-handled', 'download-erp-export',
             ['put_ResultFilePath 0x00000000', 'put_Handled 0x00000000'], [],
             {'runtime_download_ui': False, 'cancel': False}, completed),
            ('download-relative', 'download-erp-export',
             ['put_ResultFilePath ' + REFUSED, 'put_Handled 0x00000000'],
             ['ResultFilePath not an absolute path'],
             {'runtime_download_ui': False, 'cancel': False}, completed),
            ('download-deferred-cancel', 'download-erp-export',
             ['put_Cancel 0x00000000', 'Complete 0x00000000'], [],
             {'runtime_download_ui': False, 'cancel': True}, None),
            ('download-after-decided', 'download-erp-export', ['put_Handled ' + CLOSED],
             ['download answered after it was decided'],
             {'runtime_download_ui': True, 'cancel': False}, completed),
            # NETWORK_FAILED: the transfer breaks off, no file is left.
            ('download-default', 'download-failed', [], [],
             {'runtime_download_ui': True, 'cancel': False}, 'download_state 1 %d no_file' % 12),
        ]
        for case, scenario, calls, violations, decision, end in cases:
            with self.subTest(case=case, scenario=scenario):
                lines, records = self.play(case, scenario)
                self.assertEqual([l for l in lines if l.startswith(
                    ('put_ResultFilePath', 'put_Handled', 'put_Cancel', 'Complete'))], calls)
                self.assertEqual(self.rules_broken(records), violations)
                decided = matching(records, 'download_decided')
                self.assertEqual(len(decided), 1)
                self.assertEqual({k: decided[0][k] for k in decision}, decision)
                self.assertEqual([l for l in lines if l.startswith('download_state')],
                                 [end] if end else [])
                self.assertTrue([l for l in lines if l.startswith('default_path C:\\')], lines)

    def test_a_download_at_the_hosts_path_lands_there(self):
        lines, records = self.play('download-handled', 'download-erp-export')
        path = matching(records, 'download_decided')[0]['path']
        self.assertTrue(path.startswith('Z:'), path)
        host_path = path[2:].replace('\\', '/')
        with open(host_path, encoding='ascii', newline='') as downloaded:
            self.assertEqual(downloaded.read(), 'Tarmel stand-in download\r\n')

    def test_hostile_download_names_reach_the_host_as_the_server_sent_them(self):
        for scenario, disposition in [
                ('download-hostile-name', 'attachment; filename="..\\x.exe"'),
                ('download-control-characters', 'attachment; filename="be\x01leg\n\x1b.pdf"')]:
            with self.subTest(scenario=scenario):
                lines, records = self.play('download-handled', scenario)
                starting = matching(records, 'download_starting')
                self.assertEqual([s['content_disposition'] for s in starting], [disposition])

    def test_zoom_keys(self):
        keys = [0xBB, 0x6B, 0xBD, 0x6D, 0x30, 0x60]  # OEM_PLUS ADD OEM_MINUS SUBTRACT '0' NUMPAD0
        # (host case, where each key goes)
        cases = [('zoom-handled', 'shell'), ('zoom-ignored', 'runtime_zoom'),
                 ('zoom-disabled', 'page')]
        for case, goes_to in cases:
            with self.subTest(case=case):
                lines, records = self.play(case, 'zoom-keys')
                # KEY_DOWN (0) with Ctrl held, as GetKeyState reports it inside the handler.
                self.assertEqual([l for l in lines if l.startswith('key ')],
                                 ['key %d kind 0 ctrl' % key for key in keys])
                pressed = matching(records, 'accelerator_key')
                self.assertEqual([(p['key'], p['goes_to']) for p in pressed],
                                 [(key, goes_to) for key in keys])

    def test_browser_keys(self):
        # (host case, where each key goes): left alone, each goes to the runtime's own handling;
        # handled, to the host alone; with AreBrowserAcceleratorKeysEnabled off, to the page,
        # but for a key whose event's IsBrowserAcceleratorKeyEnabled the host turned on.
        cases = [('browser-keys-left', [goes for _, _, goes in BROWSER_KEYS]),
                 ('browser-keys-handled', ['shell'] * len(BROWSER_KEYS)),
                 ('browser-keys-off-but-f5',
                  [goes if key == 0x74 else 'page' for _, key, goes in BROWSER_KEYS])]
        for case, goes_to in cases:
            with self.subTest(case=case):
                lines, records = self.play(case, 'browser-keys')
                pressed = matching(records, 'accelerator_key')
                self.assertEqual([(p['modifiers'], p['key']) for p in pressed],
                                 [(modifiers, key) for modifiers, key, _ in BROWSER_KEYS])
                self.assertEqual([p['goes_to'] for p in pressed], goes_to)
                # Alt held makes a system key (SYSTEM_KEY_DOWN, 2), as Windows sends it; Ctrl as
                # GetKeyState says.
                self.assertEqual([l for l in lines if l.startswith('key ')],
                                 ['key %d kind %d%s' % (key, 2 if 'alt' in modifiers else 0,
                                                        ' ctrl' if 'ctrl' in modifiers else '')
                                  for modifiers, key, _ in BROWSER_KEYS])

    def test_zoom_factor_set_by_the_host_raises_no_event_the_persons_zoom_does(self):
        lines, records = self.play('zoom-set', 'zoom-by-the-user')
        self.assertEqual([l for l in lines if l.startswith(('zoom', 'put_Zoom'))],
                         ['put_ZoomFactor 0x00000000', 'zoom_factor 1.50', 'zoom_changed 1.25'])
