#!/usr/bin/env python3
"""The generator on bad input: every fault ends with 'gen.py: error:
FILE:LINE: ...' and status 1, never a traceback; the slot listings catch a
moved member and tell how to record new interfaces."""

import contextlib
import importlib.util
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
GEN = os.path.join(ROOT, 'typelib', 'generator', 'gen.py')
IDL_DIR = os.path.join(ROOT, 'typelib', 'idl')

spec = importlib.util.spec_from_file_location('gen', GEN)
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)

# A small valid file; the cases below break one thing each.
GOOD = '''\
[uuid(11111111-1111-1111-1111-111111111111), helpstring("Modes")]
enum gvMode { gvA = 0, gvB = 1 };

[uuid(22222222-2222-2222-2222-222222222222), dual, oleautomation]
interface IgvThing : IDispatch {
  [propget, id(1)] HRESULT LastErrorCode([out, retval] long* pVal);
  [propget, id(2)] HRESULT Size([out, retval] long* pVal);
  [propput, id(2)] HRESULT Size([in] long newVal);
  [id(3)] HRESULT Run([in] BSTR Name, [in, optional, defaultvalue(gvA)] gvMode Mode,
                      [in, optional] IgvCallback* cBack, [out, retval] VARIANT_BOOL* retval);
};

[uuid(33333333-3333-3333-3333-333333333333)] dispinterface _IgvThingEvents { };

[uuid(44444444-4444-4444-4444-444444444444), version(1.0), helpstring("thing 1.0 Type Library")]
library THINGLib {
  interface IgvCallback;
  [uuid(55555555-5555-5555-5555-555555555555), helpstring("gvThing Class")]
  coclass gvThing {
    [default] interface IgvThing;
    [default, source] dispinterface _IgvThingEvents;
  };
};
'''
COMMON = os.path.join(IDL_DIR, 'common.idl')


def run_gen(*args):
    """(status, stderr) of gen.main() with these arguments, in this process."""
    err = io.StringIO()
    old = sys.argv
    sys.argv = ['gen.py', *args]
    try:
        with contextlib.redirect_stderr(err):
            status = gen.main()
    finally:
        sys.argv = old
    return status, err.getvalue()


class Scratch(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def write(self, name, text, binary=False):
        path = os.path.join(self.tmp.name, name)
        with open(path, 'wb' if binary else 'w') as f:
            f.write(text)
        return path


class BadInput(Scratch):
    def test_good_file_passes(self):
        self.assertEqual(run_gen('--check', '--ref', COMMON, self.write('thing.idl', GOOD)), (0, ''))

    def test_each_fault_names_file_line_and_what(self):
        # (what breaks, the changed text, line reported, words of the message)
        cases = [
            ('truncated inside the interface', GOOD[:GOOD.index('  [id(3)]')], 8,
             'unexpected end of file inside interface IgvThing (from line 4)'),
            ('truncated inside an attribute list', GOOD[:GOOD.index('[id(3)]') + 4], 9,
             'attribute list "[" is never closed'),
            ('comment never closed', GOOD.replace('enum gvMode', '/* enum gvMode'), 2, 'comment "/*" is never closed'),
            ('unknown parameter type', GOOD.replace('[in] long newVal', '[in] lnog newVal'), 8,
             'unknown type lnog of parameter newVal'),
            ('misspelt attribute', GOOD.replace('[propget, id(2)]', '[propgett, id(2)]'), 7,
             "unknown attribute 'propgett' on member"),
            ('id that is no number', GOOD.replace('id(3)', 'id(three)'), 9, 'Run: id(three) is not a number'),
            ('id used twice', GOOD.replace('id(3)', 'id(2)'), 9, 'id 2 is used by another member'),
            ('enum value no number', GOOD.replace('gvB = 1', 'gvB = one'), 2, "'one' is not a whole number"),
            ('retval not last', GOOD.replace('[out, retval] long* pVal);\n  [propput',
                                             '[out, retval] long* pVal, [in] long x);\n  [propput'), 7,
             'retval pVal must be the last parameter'),
            ('required after optional', GOOD.replace('[in, optional] IgvCallback* cBack', '[in] IgvCallback* cBack'),
             10, 'required parameter cBack after an optional one'),
            ('a GUID used twice', GOOD.replace('55555555-5555-5555-5555-555555555555',
                                               '22222222-2222-2222-2222-222222222222'), 18, 'share the GUID'),
            ('a bad GUID', GOOD.replace('33333333-3333-3333-3333-333333333333', '3333-33'), 13, 'bad uuid'),
            ('common member of another type', GOOD.replace('LastErrorCode([out, retval] long* pVal)',
                                                           'LastErrorCode([out, retval] short* pVal)'), 6,
             'the common member get_LastErrorCode takes ([out] LONG*)'),
            ('names that differ in case only', GOOD.replace('HRESULT Size([in]', 'HRESULT SIZE([in]'), 8,
             'differs from member Size only in case'),
            ('listed but defined nowhere', GOOD.replace('interface IgvCallback;', 'interface IgvNothing;'), 17,
             'IgvNothing is listed but defined nowhere'),
            ('coclass of an unknown interface', GOOD.replace('[default] interface IgvThing;',
                                                             '[default] interface IgvOther;'), 18,
             'unknown default interface IgvOther'),
            ('stray token', GOOD.replace('};\n\n[uuid(33', '}};\n\n[uuid(33'), 11, "expected ';', found '}'"),
            ('missing comma between parameters', GOOD.replace('[in] BSTR Name,', '[in] BSTR Name'), 9,
             'expected "," or ")" after parameter Name'),
            ('an empty file', '', None, 'declares nothing'),
        ]
        for what, text, line, words in cases:
            with self.subTest(what):
                path = self.write('thing.idl', text)
                status, err = run_gen('--check', '--ref', COMMON, path)
                self.assertEqual(status, 1, err)
                where = f'{path}:{line}: ' if line else f'{path}: '
                self.assertTrue(err.startswith(f'gen.py: error: {where}'), err)
                self.assertIn(words, err)

    def test_unreadable_files_are_errors_too(self):
        not_utf8 = self.write('latin.idl', GOOD.replace('Modes', 'Mod\xe9s').encode('latin-1'), binary=True)
        for path, words in [(os.path.join(self.tmp.name, 'missing.idl'), 'cannot read'),
                            (not_utf8, 'not UTF-8 text')]:
            with self.subTest(words):
                status, err = run_gen('--check', path)
                self.assertEqual(status, 1)
                self.assertIn(f'gen.py: error: {path}: {words}', err)

    def test_every_truncation_of_a_real_file_is_an_error_not_a_crash(self):
        with open(os.path.join(IDL_DIR, 'gvraster.idl'), encoding='utf-8') as f:
            text = f.read()
        cuts = sorted(set(range(0, len(text), 53)) | {m.end() for m in re.finditer(r'[\n}]', text)})
        for cut in cuts:
            if cut >= len(text.rstrip()):
                continue
            path = self.write('gvraster.idl', text[:cut])
            status, err = run_gen('--check', '--ref', COMMON, path)
            # A cut between declarations leaves a valid, shorter file (or
            # one that misses what its library lists): 0 or a located error.
            self.assertIn(status, (0, 1), f'cut at {cut}: {err}')
            if status:
                self.assertRegex(err, rf'^gen\.py: error: {re.escape(path)}(:\d+)?: ', f'cut at {cut}')

    def test_the_command_line_prints_no_traceback(self):
        path = self.write('thing.idl', GOOD[:200])
        done = subprocess.run([sys.executable, GEN, '--check', path], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertNotIn('Traceback', done.stderr)
        self.assertRegex(done.stderr, r'^gen\.py: error: .*thing\.idl:\d+: ')


class SlotListing(Scratch):
    def setUp(self):
        super().setUp()
        self.idl = self.write('thing.idl', GOOD)
        self.assertEqual(run_gen('--update-slots', '--ref', COMMON, self.idl), (0, ''))
        self.assertTrue(os.path.exists(os.path.join(self.tmp.name, 'thing.slots')))

    def check(self, text):
        self.write('thing.idl', text)
        return run_gen('--check', '--slots', '--ref', COMMON, self.idl)

    def test_unchanged_file_matches_its_listing(self):
        self.assertEqual(self.check(GOOD), (0, ''))
        with open(os.path.join(self.tmp.name, 'thing.slots')) as f:
            listing = f.read()
        self.assertIn('interface IgvThing {22222222-2222-2222-2222-222222222222}\n'
                      '  7 get_LastErrorCode(LONG*) id 1\n  8 get_Size(LONG*) id 2\n  9 put_Size(LONG) id 2\n'
                      '  10 Run(BSTR, gvMode, IgvCallback*, VARIANT_BOOL*) id 3\n', listing)

    def test_differences_fail_with_place_and_instruction(self):
        size_get = '  [propget, id(2)] HRESULT Size([out, retval] long* pVal);\n'
        size_put = '  [propput, id(2)] HRESULT Size([in] long newVal);\n'
        extra = '  [id(4)] HRESULT Extra([in] long X);\n'
        new_iface = ('[uuid(66666666-6666-6666-6666-666666666666), dual]\n'
                     'interface IgvNew : IDispatch {\n  [id(1)] HRESULT Go();\n};\n')
        cases = [
            ('two members swapped', GOOD.replace(size_get + size_put, size_put + size_get), 7,
             'slot is now "8 put_Size(LONG) id 2", ', 'if the change is intended'),
            ('a parameter type changed', GOOD.replace('[in] long newVal', '[in] double newVal'), 8,
             'slot is now "9 put_Size(DOUBLE) id 2"', 'if the change is intended'),
            ('a dispatch identifier changed', GOOD.replace('id(3)', 'id(9)'), 9, 'id 9", ', 'intended'),
            ('a member removed', GOOD.replace(
                '  [id(3)] HRESULT Run([in] BSTR Name, [in, optional, defaultvalue(gvA)] gvMode Mode,\n'
                '                      [in, optional] IgvCallback* cBack, [out, retval] VARIANT_BOOL* retval);\n',
                ''), 4, 'are gone from the .idl', 'intended'),
            ('the IID changed', GOOD.replace('22222222-2222-2222-2222-222222222222',
                                             '22222222-2222-2222-2222-222222222223'), 4, 'the IID is', 'intended'),
            ('a member appended', GOOD.replace('VARIANT_BOOL* retval);\n};', 'VARIANT_BOOL* retval);\n' + extra + '};'),
             11, 'members appended (Extra(LONG))', 'to add it, record it with'),
            ('a new interface', GOOD.replace('[uuid(33333333', new_iface + '\n[uuid(33333333'), 13,
             'interface IgvNew is new to', 'to add it, record it with'),
        ]
        for what, text, line, words, hint in cases:
            with self.subTest(what):
                status, err = self.check(text)
                self.assertEqual(status, 1, err)
                self.assertTrue(err.startswith(f'gen.py: error: {self.idl}:{line}: '), err)
                self.assertIn(words, err)
                self.assertIn(hint, err)
                self.assertIn('--target update-interface-listing', err)
                # Recording the change makes the build pass again.
                self.assertEqual(run_gen('--update-slots', '--ref', COMMON, self.idl), (0, ''))
                self.assertEqual(self.check(text), (0, ''))
                self.assertEqual(run_gen('--update-slots', '--ref', COMMON, self.write('thing.idl', GOOD)), (0, ''))

    def test_a_new_file_without_listing_says_how_to_add_one(self):
        os.remove(os.path.join(self.tmp.name, 'thing.slots'))
        status, err = self.check(GOOD)
        self.assertEqual(status, 1)
        self.assertIn(f'{self.idl}: no interface listing', err)
        self.assertIn('(IgvThing); to add it, record it with', err)

    def test_a_corrupt_listing_names_its_line(self):
        slots = self.write('thing.slots', '# listing\ninterface IgvThing {22222222-2222-2222-2222-222222222222}\n'
                                          'garbage\n')
        status, err = self.check(GOOD)
        self.assertEqual(status, 1)
        self.assertIn(f'gen.py: error: {slots}:3: not a line of an interface listing', err)


if __name__ == '__main__':
    unittest.main()
