"""The unity packer must read literals as the compiler does: a name it misses
lets two files with helpers of one name share a batch, and the build breaks."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import unity_groups  # noqa: E402


class DeclaredNames(unittest.TestCase):
    def test_literals_and_digit_separators(self):
        cases = [
            ("int a = 1'000;\nstatic int orNull() { return 0; }", {"a", "orNull"}),
            ("auto x = 0xFF'FF;\nint f() { return 1; }", {"x", "f"}),
            ("QChar c = u'0';\nstatic int orNull() { return 0; }", {"c", "orNull"}),
            ("char c = L'x';\nint g() { return 'y'; }", {"c", "g"}),
            ("const char* s = u8\"it's\";\nint h() { return 0; }", {"s", "h"}),
            ("auto r = R\"(a ' b)\";\nint k() { return 0; }", {"r", "k"}),
        ]
        for text, names in cases:
            with self.subTest(text=text):
                self.assertEqual(set(unity_groups.declared_names(text)), names)


if __name__ == "__main__":
    unittest.main()
