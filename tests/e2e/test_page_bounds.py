"""What a page can make the shell hold is bounded: a posted message longer than a request body
may be is refused unread with one line, and the shell goes on answering the page."""

import json
import unittest

from harness import START_TIMEOUT, TEST_GRANTS_SHELL, ShellTestCase, needs

# The largest request body the shell reads (platform/web_view_hooks.h).
MAX_BODY_BYTES = 64 * 1024 * 1024
REFUSAL = f"tarmel: refused a page call: a posted message larger than {MAX_BODY_BYTES} bytes"

# The page posts, for each case, a text of the case's size and then a well-formed call (with the
# key the test build hands out): messages arrive in the order they were posted, so the call's
# answer comes after the shell has dealt with the large text. A case is [filler, count].
LARGE_MESSAGES = r"""
const bridge = window.__TARMEL_INTERNALS__;
addEventListener('load', async () => {
  const key = await bridge.invoke('plugin:test|invoke_key');
  for (const [filler, count] of CASES) {
    const answered = new Promise((resolve) => {
      const callback = bridge.transformCallback((v) => resolve({ok: v}), true);
      const error = bridge.transformCallback((v) => resolve({error: v}), true);
      window.ipc.postMessage(filler.repeat(count));
      window.ipc.postMessage(JSON.stringify({cmd: 'plugin:test|echo', callback: callback,
                                             error: error, payload: {after: count},
                                             __TARMEL_INVOKE_KEY__: key}));
    });
    await report({event: 'answered', count: count, answer: await answered});
  }
});
"""


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class PostedMessageSizeTest(ShellTestCase):
    def test_a_posted_message_over_the_body_limit_is_refused_and_the_shell_answers_on(self):
        # (filler, count, refused): the limit counts the text's bytes in UTF-8.
        cases = [("x", MAX_BODY_BYTES, False), ("x", MAX_BODY_BYTES + 1, True),
                 ("\u00e4", MAX_BODY_BYTES // 2 + 1, True)]
        self.desktop.set_page_script(
            f"const CASES = {json.dumps([[f, n] for f, n, _ in cases])};" + LARGE_MESSAGES)
        shell = self.start_shell(TEST_GRANTS_SHELL)
        lines = 0
        for n, (filler, count, refused) in enumerate(cases, start=1):
            with self.subTest(filler=filler, count=count):
                answered = self.desktop.wait_for_probe("answered", count=n, timeout=START_TIMEOUT)
                self.assertEqual(answered["answer"], {"ok": {"after": count}})
                lines += refused
                self.assertEqual(shell.stderr_text().count(REFUSAL), lines)
        self.assertIsNone(shell.process.poll())


if __name__ == "__main__":
    unittest.main()
