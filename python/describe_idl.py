#!/usr/bin/env python3
"""Writes what the Python module knows about the interfaces: a JSON file
describing every interface, enum and class of the given .idl files.

The objects hand out no type information at run time, so the module reads
this description to tell properties from methods, to know which arguments
are [out] (returned as a tuple) and which are arrays of which element type,
and to list members for dir(). Calls themselves still go through
GetIDsOfNames and Invoke. The .idl files are read by the interface
generator's own parser, so the description cannot drift from the tables the
libraries are built with.

Usage: describe_idl.py --generator typelib/generator/gen.py --out FILE.json FILE.idl...
"""

import argparse
import json
import os
import sys

VT = {'VT_I2': 2, 'VT_I4': 3, 'VT_R4': 4, 'VT_R8': 5, 'VT_DATE': 7, 'VT_BSTR': 8, 'VT_DISPATCH': 9,
      'VT_BOOL': 11, 'VT_VARIANT': 12, 'VT_UNKNOWN': 13, 'VT_UI1': 17, 'VT_UI4': 19}
VT_ARRAY = 0x2000
KINDS = {'PropGet': 'get', 'PropPut': 'put', 'PropPutRef': 'putref', 'Method': 'method'}


def vartype(text):
    if text.startswith('VT_ARRAY | '):
        return VT_ARRAY | VT[text[len('VT_ARRAY | '):]]
    return VT[text]


def describe(gen, model):
    interfaces = {}
    for iface in model.interfaces.values():
        members = []
        for m in iface.members:
            params = []
            for p in m.params:
                entry = {'name': p.name, 'vt': vartype(model.value_vt(p)),
                         'in': 'in' in p.attrs, 'out': 'out' in p.attrs, 'retval': 'retval' in p.attrs,
                         'optional': 'optional' in p.attrs or 'defaultvalue' in p.attrs}
                if p.base in model.interfaces:
                    entry['interface'] = p.base
                if p.base in model.enums:
                    entry['enum'] = p.base
                if 'defaultvalue' in p.attrs:
                    number, text = gen.default_value(model, p)
                    entry['default'] = text if text is not None else number
                params.append(entry)
            members.append({'name': m.name, 'dispid': m.dispid, 'kind': KINDS[m.kind], 'params': params})
        interfaces[iface.name] = {'iid': '{' + iface.attrs['uuid'].strip().upper() + '}',
                                  'dual': iface.base == 'IDispatch', 'library': iface.home,
                                  'members': members}
    enums = {e.name: dict(e.values) for e in model.enums.values()}
    classes = {}
    for lib in model.libraries:
        prefix = lib.home[0].upper() + lib.home[1:]
        for c in lib.coclasses:
            classes[c.name] = {'clsid': '{' + c.attrs['uuid'].strip().upper() + '}',
                               'progid': f'{prefix}.{c.name}', 'default': c.default_iface,
                               'library': lib.home}
    return {'interfaces': interfaces, 'enums': enums, 'classes': classes}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--generator', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('idl', nargs='+')
    args = ap.parse_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(args.generator)))
    import gen
    items = []
    try:
        for path in args.idl:
            stem = os.path.splitext(os.path.basename(path))[0]
            with open(path, encoding='utf-8') as f:
                tokens, last_line = gen.tokenize(f.read(), path)
            items += gen.Parser(tokens, path, stem, last_line).parse()
        model = gen.Model(items)
        gen.validate(model)
    except gen.IdlError as e:
        print(f'describe_idl.py: error: {e}', file=sys.stderr)
        return 1
    text = json.dumps(describe(gen, model), indent=1, sort_keys=True) + '\n'
    if not (os.path.exists(args.out) and open(args.out, encoding='utf-8').read() == text):
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        with open(args.out, 'w', encoding='utf-8') as f:
            f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
