#!/usr/bin/env python3
"""Generates the C++ interfaces and dispatch tables from the .idl descriptions.

The .idl files under typelib/idl are the single source of truth for every
interface of the system: member order (= virtual table order), dispatch
identifiers, names, parameter types, [out] and [in, out] parameters, the
defaults of optional arguments, enums and GUIDs. For each file NAME.idl this
writes

  include/gv/typelib/NAME.h           interfaces, enums and identifiers (clients)
  include/gv/typelib/NAME_dispatch.h  the dispatch tables and library description
  src/NAME_dispatch.cpp               their definitions, with one thunk per member
  include/gv/typelib/NAME_bases.h     for servers: a member base per interface
                                      (gv::frame::ObjectBase<IgvX>), see below

Usage: gen.py --out DIR [--slots] [--ref OTHER.idl]... FILE.idl...   (generate)
       gen.py --check [--slots] FILE.idl...       (parse and validate only)
       gen.py --update-slots [--ref OTHER.idl]... FILE.idl...  (rewrite FILE.slots)

Faults of the input end with "gen.py: error: FILE:LINE: what" and status 1.
"""

import argparse
import os
import re
import sys


class IdlError(Exception):
    """A fault of the input; the message starts with file:line when known."""

    def __init__(self, message, where=None):
        super().__init__(f'{where}: {message}' if where else message)


class Where:
    """A place in an .idl file, printed as path:line."""

    def __init__(self, path, line):
        self.path, self.line = path, line

    def __str__(self):
        return f'{self.path}:{self.line}'


# --- lexing -----------------------------------------------------------------

TOKEN_RE = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<number>-?(?:0[xX][0-9a-fA-F]+|\d+(?:\.\d+)?))
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>[\[\](){},;:*=])
""", re.VERBOSE | re.DOTALL)


class Token:
    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line

    def __repr__(self):
        return f'{self.text!r}@{self.line}'


def tokenize(text, path):
    tokens, pos, line = [], 0, 1
    while pos < len(text):
        if text[pos] == '[':
            # Attribute lists are kept raw: GUIDs and versions do not lex.
            depth, end, in_str = 0, pos, False
            while end < len(text):
                ch = text[end]
                if in_str:
                    if ch == '\\':
                        end += 1
                    elif ch == '"':
                        in_str = False
                elif ch == '"':
                    in_str = True
                elif ch == '[':
                    depth += 1
                elif ch == ']':
                    depth -= 1
                    if depth == 0:
                        break
                end += 1
            if end >= len(text):
                raise IdlError('attribute list "[" is never closed', Where(path, line))
            tokens.append(Token('attrs', text[pos + 1:end], line))
            line += text.count('\n', pos, end + 1)
            pos = end + 1
            continue
        if text.startswith('/*', pos) and text.find('*/', pos + 2) < 0:
            raise IdlError('comment "/*" is never closed', Where(path, line))
        m = TOKEN_RE.match(text, pos)
        if not m:
            what = 'string is never closed' if text[pos] == '"' else f'unexpected character {text[pos]!r}'
            raise IdlError(what, Where(path, line))
        kind = m.lastgroup
        if kind not in ('ws', 'comment'):
            tokens.append(Token(kind, m.group(), line))
        line += m.group().count('\n')
        pos = m.end()
    return tokens, line


def split_top(text, sep=','):
    parts, depth, cur, in_str = [], 0, '', False
    for ch in text:
        if in_str:
            cur += ch
            if ch == '"':
                in_str = False
            continue
        if ch == '"':
            in_str = True
        elif ch == '(':
            depth += 1
        elif ch == ')':
            depth -= 1
        elif ch == sep and depth == 0:
            parts.append(cur.strip())
            cur = ''
            continue
        cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def parse_attrs(raw):
    attrs = {}
    for part in split_top(raw):
        m = re.match(r'^([A-Za-z_]+)\s*(?:\((.*)\))?$', part, re.DOTALL)
        if not m:
            raise IdlError(f'bad attribute {part!r}')
        if m.group(1) in attrs:
            raise IdlError(f'attribute {m.group(1)} is given twice')
        attrs[m.group(1)] = m.group(2).strip() if m.group(2) is not None else True
    return attrs


# The attributes each kind of declaration may carry; anything else is a
# typing error that would otherwise change nothing silently (a misspelt
# propget makes a method).
ALLOWED_ATTRS = {
    'interface': {'uuid', 'dual', 'oleautomation', 'helpstring', 'hidden', 'nonextensible', 'object'},
    'member': {'id', 'propget', 'propput', 'propputref', 'helpstring', 'hidden', 'restricted'},
    'param': {'in', 'out', 'retval', 'optional', 'defaultvalue'},
    'enum': {'uuid', 'helpstring', 'v1_enum'},
    'dispinterface': {'uuid', 'helpstring', 'hidden'},
    'library': {'uuid', 'version', 'helpstring', 'lcid'},
    'coclass': {'uuid', 'helpstring', 'hidden', 'noncreatable'},
    'coclass member': {'default', 'source'},
    'listed': set(),
}


def check_attrs(attrs, kind, where):
    for name in attrs:
        if name not in ALLOWED_ATTRS[kind]:
            allowed = ', '.join(sorted(ALLOWED_ATTRS[kind])) or 'none'
            raise IdlError(f'unknown attribute {name!r} on {kind} (allowed: {allowed})', where)


# --- model ------------------------------------------------------------------

class Param:
    def __init__(self, attrs, base, array_of, stars, name, where):
        self.attrs, self.base, self.array_of, self.stars, self.name = attrs, base, array_of, stars, name
        self.where = where


class Member:
    def __init__(self, attrs, name, params, where):
        self.attrs, self.name, self.params, self.where = attrs, name, params, where
        self.line = where.line
        self.dispid = None
        if 'id' in attrs:
            try:
                self.dispid = int(str(attrs['id']), 0)
            except ValueError:
                raise IdlError(f'{name}: id({attrs["id"]}) is not a number', where)
        kinds = [k for k in ('propget', 'propput', 'propputref') if k in attrs]
        if len(kinds) > 1:
            raise IdlError(f'{name}: both {kinds[0]} and {kinds[1]}', where)
        self.kind = ('PropGet' if 'propget' in attrs else 'PropPut' if 'propput' in attrs
                     else 'PropPutRef' if 'propputref' in attrs else 'Method')

    @property
    def cpp_name(self):
        prefix = {'PropGet': 'get_', 'PropPut': 'put_', 'PropPutRef': 'putref_', 'Method': ''}[self.kind]
        return prefix + self.name


class Interface:
    def __init__(self, name, base, attrs, members, home, where):
        self.name, self.base, self.attrs, self.members, self.home = name, base, attrs, members, home
        self.where = where


class Enum:
    def __init__(self, name, attrs, values, home, where):
        self.name, self.attrs, self.values, self.home, self.where = name, attrs, values, home, where


class DispInterface:
    def __init__(self, name, attrs, home, where):
        self.name, self.attrs, self.home, self.where = name, attrs, home, where


class Coclass:
    def __init__(self, name, attrs, default_iface, events_iface, where):
        self.name, self.attrs, self.default_iface, self.events_iface = name, attrs, default_iface, events_iface
        self.where = where


class Library:
    def __init__(self, name, attrs, listed, coclasses, home, where):
        self.name, self.attrs, self.listed, self.coclasses, self.home = name, attrs, listed, coclasses, home
        self.where = where


class Parser:
    def __init__(self, tokens, path, stem, last_line):
        self.t, self.i, self.path, self.stem, self.last_line = tokens, 0, path, stem, last_line
        self.open = []  # what is being read, for the end-of-file message

    def at(self, line):
        return Where(self.path, line)

    def peek(self, k=0):
        return self.t[self.i + k] if self.i + k < len(self.t) else None

    def peek_text(self):
        tok = self.peek()
        if tok is None:
            self.end_of_file()
        return tok.text

    def end_of_file(self):
        inside = f' inside {self.open[-1][0]} (from line {self.open[-1][1]})' if self.open else ''
        last = self.t[-1].line if self.t else self.last_line
        raise IdlError(f'unexpected end of file{inside}: the file is truncated or a "}}" or ";" is missing',
                       self.at(last))

    def next(self):
        tok = self.peek()
        if tok is None:
            self.end_of_file()
        self.i += 1
        return tok

    def expect(self, text):
        tok = self.next()
        if tok.text != text:
            raise IdlError(f'expected {text!r}, found {tok.text!r}', self.at(tok.line))
        return tok

    def ident(self, what='a name'):
        tok = self.next()
        if tok.kind != 'ident':
            raise IdlError(f'expected {what}, found {tok.text!r}', self.at(tok.line))
        return tok.text

    def maybe_attrs(self, kind):
        tok = self.peek()
        if tok is not None and tok.kind == 'attrs':
            self.i += 1
            try:
                attrs = parse_attrs(tok.text)
            except IdlError as e:
                raise IdlError(str(e), self.at(tok.line))
            check_attrs(attrs, kind, self.at(tok.line))
            return attrs
        return {}

    def parse(self):
        items = []
        while self.peek() is not None:
            start = self.peek()
            nxt = self.peek(1) if start.kind == 'attrs' else start
            kind = nxt.text if nxt is not None and nxt.text in ALLOWED_ATTRS else 'interface'
            attrs = self.maybe_attrs(kind)
            tok = self.next()
            where = self.at(start.line)
            if tok.text == 'interface':
                items.append(self.interface(attrs, where))
            elif tok.text == 'dispinterface':
                name = self.ident('the name of the dispinterface')
                self.open.append((f'dispinterface {name}', tok.line))
                self.expect('{')
                self.expect('}')
                self.expect(';')
                self.open.pop()
                items.append(DispInterface(name, attrs, self.stem, where))
            elif tok.text == 'enum':
                items.append(self.enum(attrs, where))
            elif tok.text == 'library':
                items.append(self.library(attrs, where))
            else:
                raise IdlError(f'unexpected {tok.text!r}: expected interface, dispinterface, enum or library',
                               self.at(tok.line))
        return items

    def interface(self, attrs, where):
        name = self.ident('the name of the interface')
        self.open.append((f'interface {name}', where.line))
        self.expect(':')
        base = self.ident('the base interface')
        self.expect('{')
        members = []
        while self.peek_text() != '}':
            start = self.peek()
            mattrs = self.maybe_attrs('member')
            line = self.expect('HRESULT').line
            mname = self.ident('the member name')
            mwhere = self.at(start.line if start.kind == 'attrs' else line)
            self.expect('(')
            params = []
            if self.peek_text() == 'void':
                self.next()
            while self.peek_text() != ')':
                params.append(self.param())
                if self.peek_text() == ',':
                    self.next()
                elif self.peek_text() != ')':
                    tok = self.next()
                    raise IdlError(f'expected "," or ")" after parameter {params[-1].name}, found {tok.text!r}',
                                   self.at(tok.line))
            self.expect(')')
            self.expect(';')
            members.append(Member(mattrs, mname, params, mwhere))
        self.expect('}')
        self.expect(';')
        self.open.pop()
        return Interface(name, base, attrs, members, self.stem, where)

    def param(self):
        start = self.peek()
        attrs = self.maybe_attrs('param')
        base = self.ident('a parameter type')
        if base == 'unsigned':
            base = 'unsigned ' + self.ident('a type after "unsigned"')
        array_of = None
        if base == 'SAFEARRAY':
            self.expect('(')
            array_of = self.ident('the element type of the SAFEARRAY')
            self.expect(')')
        stars = 0
        while self.peek_text() == '*':
            self.next()
            stars += 1
        name = self.ident('a parameter name')
        return Param(attrs, base, array_of, stars, name, self.at(start.line))

    def enum(self, attrs, where):
        name = self.ident('the name of the enum')
        self.open.append((f'enum {name}', where.line))
        self.expect('{')
        values, current = [], -1
        while self.peek_text() != '}':
            line = self.peek().line
            vname = self.ident('an enum value name')
            if self.peek_text() == '=':
                self.next()
                tok = self.next()
                try:
                    current = int(tok.text, 0)
                except ValueError:
                    raise IdlError(f'enum value {vname}: {tok.text!r} is not a whole number', self.at(tok.line))
            else:
                current += 1
            values.append((vname, current, self.at(line)))
            if self.peek_text() == ',':
                self.next()
            elif self.peek_text() != '}':
                tok = self.next()
                raise IdlError(f'expected "," or "}}" after enum value {vname}, found {tok.text!r}',
                               self.at(tok.line))
        self.expect('}')
        self.expect(';')
        self.open.pop()
        return Enum(name, attrs, [(n, v) for n, v, _ in values], self.stem, where)

    def library(self, attrs, where):
        name = self.ident('the name of the library')
        self.open.append((f'library {name}', where.line))
        self.expect('{')
        listed, coclasses = [], []
        while self.peek_text() != '}':
            start = self.peek()
            nxt = self.peek(1) if start.kind == 'attrs' else start
            kind = 'coclass' if nxt is not None and nxt.text == 'coclass' else 'listed'
            iattrs = self.maybe_attrs(kind)
            tok = self.next()
            kw = tok.text
            if kw in ('interface', 'enum', 'dispinterface'):
                listed.append((self.ident(f'the name of the {kw}'), self.at(tok.line)))
                self.expect(';')
            elif kw == 'coclass':
                cname = self.ident('the name of the coclass')
                self.open.append((f'coclass {cname}', start.line))
                self.expect('{')
                default_iface = events = None
                while self.peek_text() != '}':
                    rattrs = self.maybe_attrs('coclass member')
                    ktok = self.next()
                    if ktok.text not in ('interface', 'dispinterface'):
                        raise IdlError(f'expected interface or dispinterface in coclass {cname}, '
                                       f'found {ktok.text!r}', self.at(ktok.line))
                    ref = self.ident(f'the name of the {ktok.text}')
                    self.expect(';')
                    if 'source' in rattrs:
                        events = ref
                    elif 'default' in rattrs or default_iface is None:
                        default_iface = ref
                self.expect('}')
                self.expect(';')
                self.open.pop()
                coclasses.append(Coclass(cname, iattrs, default_iface, events, self.at(start.line)))
            else:
                raise IdlError(f'unexpected {kw!r} in library {name}: expected interface, enum, dispinterface '
                               f'or coclass', self.at(tok.line))
        self.expect('}')
        self.expect(';')
        self.open.pop()
        listed_names = [n for n, _ in listed]
        lib = Library(name, attrs, listed_names, coclasses, self.stem, where)
        lib.listed_where = dict(listed)
        return lib


# --- types ------------------------------------------------------------------

SCALARS = {
    # idl type: (C++ type, VARTYPE)
    'long': ('LONG', 'VT_I4'),
    'int': ('INT', 'VT_I4'),
    'short': ('SHORT', 'VT_I2'),
    'float': ('FLOAT', 'VT_R4'),
    'double': ('DOUBLE', 'VT_R8'),
    'BSTR': ('BSTR', 'VT_BSTR'),
    'VARIANT_BOOL': ('VARIANT_BOOL', 'VT_BOOL'),
    'VARIANT': ('VARIANT', 'VT_VARIANT'),
    'DATE': ('DATE', 'VT_DATE'),
    'OLE_COLOR': ('OLE_COLOR', 'VT_UI4'),
    'BYTE': ('BYTE', 'VT_UI1'),
    'unsigned char': ('BYTE', 'VT_UI1'),
    'unsigned long': ('ULONG', 'VT_UI4'),
}
PLATFORM_INTERFACES = {'IUnknown': 'VT_UNKNOWN', 'IDispatch': 'VT_DISPATCH', 'IPictureDisp': 'VT_DISPATCH'}


class Model:
    def __init__(self, items):
        self.interfaces, self.enums, self.dispinterfaces, self.libraries = {}, {}, {}, []
        for it in items:
            table = {Interface: self.interfaces, Enum: self.enums, DispInterface: self.dispinterfaces}.get(type(it))
            if table is None:
                self.libraries.append(it)
                continue
            for t in (self.interfaces, self.enums, self.dispinterfaces):
                if it.name in t:
                    raise IdlError(f'{it.name} is defined twice (first at {t[it.name].where})', it.where)
            table[it.name] = it
        self.enum_values = {}
        for e in self.enums.values():
            for vname, v in e.values:
                if vname in self.enum_values:
                    raise IdlError(f'enum value {vname} is defined twice', e.where)
                self.enum_values[vname] = v

    def is_interface(self, name):
        return name in self.interfaces or name in PLATFORM_INTERFACES

    def base_cpp(self, p):
        if p.array_of is not None:
            return 'SAFEARRAY*'
        if p.base in SCALARS:
            return SCALARS[p.base][0]
        if p.base in self.enums:
            return p.base
        if self.is_interface(p.base):
            return p.base + '*'
        raise IdlError(f'unknown type {p.base} of parameter {p.name}', p.where)

    def cpp_type(self, p):
        # The type as the C++ member declares it.
        base = self.base_cpp(p)
        stars = p.stars - (1 if self.is_interface(p.base) and p.array_of is None else 0)
        return base + '*' * stars

    def value_vt(self, p):
        if p.array_of is not None:
            if p.array_of not in SCALARS and p.array_of not in self.enums and not self.is_interface(p.array_of):
                raise IdlError(f'unknown element type {p.array_of} of parameter {p.name}', p.where)
            elem = (SCALARS[p.array_of][1] if p.array_of in SCALARS else 'VT_I4' if p.array_of in self.enums
                    else PLATFORM_INTERFACES.get(p.array_of, 'VT_DISPATCH'))
            return f'VT_ARRAY | {elem}'
        if p.base in SCALARS:
            return SCALARS[p.base][1]
        if p.base in self.enums:
            return 'VT_I4'
        if p.base in PLATFORM_INTERFACES:
            return PLATFORM_INTERFACES[p.base]
        if p.base in self.interfaces:
            return 'VT_DISPATCH'
        raise IdlError(f'unknown type {p.base} of parameter {p.name}', p.where)

    def referenced_names(self, iface):
        names = set()
        for m in iface.members:
            for p in m.params:
                for n in (p.base, p.array_of):
                    if n and (n in self.interfaces or n in self.enums):
                        names.add(n)
        return names

    def home_of(self, name, where=None):
        for table in (self.interfaces, self.enums, self.dispinterfaces):
            if name in table:
                return table[name].home
        raise IdlError(f'{name} is listed but defined nowhere (a missing --ref file?)', where)


def is_out(p):
    return 'out' in p.attrs


def validate(model):
    for iface in model.interfaces.values():
        if iface.base not in ('IDispatch', 'IUnknown'):
            raise IdlError(f'{iface.name}: base {iface.base} is not IDispatch or IUnknown', iface.where)
        if 'uuid' not in iface.attrs:
            raise IdlError(f'{iface.name}: no uuid', iface.where)
        by_id, by_folded_name = {}, {}
        for m in iface.members:
            where = m.where
            what = f'{iface.name}.{m.name}'
            if m.dispid is None:
                raise IdlError(f'{what}: no id()', where)
            other = by_folded_name.setdefault(m.name.lower(), m.name)
            if other != m.name:
                raise IdlError(f'{what}: differs from member {other} only in case (names are looked up '
                               f'without case)', where)
            group = by_id.setdefault(m.dispid, [])
            if any(o.name != m.name for o in group):
                raise IdlError(f'{what}: id {m.dispid} is used by another member', where)
            if any(o.kind == m.kind for o in group):
                raise IdlError(f'{what}: declared twice', where)
            if m.kind == 'Method' and group:
                raise IdlError(f'{what}: a method shares id {m.dispid}', where)
            if m.kind != 'Method' and any(o.kind == 'Method' for o in group):
                raise IdlError(f'{what}: a property shares id {m.dispid} with a method', where)
            group.append(m)
            seen_optional = False
            names = set()
            for k, p in enumerate(m.params):
                if p.name in names:
                    raise IdlError(f'{what}: parameter {p.name} is declared twice', p.where)
                names.add(p.name)
                model.cpp_type(p)
                model.value_vt(p)
                if 'in' not in p.attrs and 'out' not in p.attrs:
                    raise IdlError(f'{what}: parameter {p.name} is neither [in] nor [out]', p.where)
                if is_out(p) and p.stars < 1 + (1 if model.is_interface(p.base) and p.array_of is None else 0):
                    raise IdlError(f'{what}: [out] parameter {p.name} is not a pointer', p.where)
                if 'retval' in p.attrs and (k != len(m.params) - 1 or not is_out(p)):
                    raise IdlError(f'{what}: retval {p.name} must be the last parameter and [out]', p.where)
                if 'defaultvalue' in p.attrs and 'optional' not in p.attrs:
                    p.attrs['optional'] = True
                if 'optional' in p.attrs:
                    seen_optional = True
                elif seen_optional and 'retval' not in p.attrs:
                    raise IdlError(f'{what}: required parameter {p.name} after an optional one', p.where)
                if 'defaultvalue' in p.attrs:
                    default_value(model, p)
            if is_common(m) and common_signature(model, m) != COMMON_MEMBERS[(m.kind, m.name)]:
                wanted = ', '.join(f'[{d}] {t}' for d, t in COMMON_MEMBERS[(m.kind, m.name)])
                raise IdlError(f'{what}: the common member {m.cpp_name} takes ({wanted})', where)
            if m.kind == 'PropGet' and (not m.params or 'retval' not in m.params[-1].attrs):
                raise IdlError(f'{what}: a property get needs an [out, retval] parameter', where)
            if m.kind in ('PropPut', 'PropPutRef') and (not m.params or is_out(m.params[-1])):
                raise IdlError(f'{what}: a property put needs an [in] value parameter', where)
    for e in model.enums.values():
        if 'uuid' not in e.attrs:
            raise IdlError(f'enum {e.name}: no uuid', e.where)
    for d in model.dispinterfaces.values():
        if 'uuid' not in d.attrs:
            raise IdlError(f'dispinterface {d.name}: no uuid', d.where)
    guids = {}

    def note_guid(owner, attrs, where):
        g = parse_guid(attrs['uuid'], owner, where).upper()
        if g in guids:
            raise IdlError(f'{owner} and {guids[g][0]} (at {guids[g][1]}) share the GUID {g}', where)
        guids[g] = (owner, where)
    for table in (model.interfaces, model.enums, model.dispinterfaces):
        for item in table.values():
            note_guid(item.name, item.attrs, item.where)
    for lib in model.libraries:
        if 'uuid' not in lib.attrs:
            raise IdlError(f'library {lib.name}: no uuid', lib.where)
        note_guid(lib.name, lib.attrs, lib.where)
        if not re.fullmatch(r'\d+(\.\d+)?', str(lib.attrs.get('version', '1.0'))):
            raise IdlError(f'library {lib.name}: version({lib.attrs["version"]}) is not MAJOR.MINOR', lib.where)
        for name in lib.listed:
            model.home_of(name, lib.listed_where[name])
        for c in lib.coclasses:
            if 'uuid' not in c.attrs:
                raise IdlError(f'coclass {c.name}: no uuid', c.where)
            note_guid(c.name, c.attrs, c.where)
            if c.default_iface not in model.interfaces:
                raise IdlError(f'coclass {c.name}: unknown default interface {c.default_iface}', c.where)
            if c.events_iface and c.events_iface not in model.dispinterfaces:
                raise IdlError(f'coclass {c.name}: unknown event interface {c.events_iface}', c.where)


def parse_guid(text, owner, where=None):
    m = re.fullmatch(r'([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})',
                     str(text).strip())
    if not m:
        raise IdlError(f'{owner}: bad uuid {text!r}', where)
    return text.strip()


def guid_initializer(text):
    g = text.strip().replace('-', '')
    d1, d2, d3, rest = g[0:8], g[8:12], g[12:16], g[16:]
    tail = ', '.join(f'0x{rest[i:i + 2]}' for i in range(0, 16, 2))
    return f'{{0x{d1}, 0x{d2}, 0x{d3}, {{{tail}}}}}'


def default_value(model, p):
    """(number, text) of a parameter's default."""
    raw = str(p.attrs['defaultvalue'])
    if raw.startswith('"'):
        if len(raw) < 2 or not raw.endswith('"'):
            raise IdlError(f'parameter {p.name}: bad default {raw!r}', p.where)
        return 0.0, raw[1:-1]
    if raw in model.enum_values:
        return float(model.enum_values[raw]), None
    try:
        return float(int(raw, 0)), None
    except ValueError:
        pass
    try:
        return float(raw), None
    except ValueError:
        raise IdlError(f'parameter {p.name}: bad default {raw!r}', p.where)


# --- output -----------------------------------------------------------------

BANNER = '// Generated by typelib/generator/gen.py from typelib/idl/{stem}.idl. Do not edit.\n'


def emit_header(model, stem):
    out = [BANNER.format(stem=stem), '#pragma once', '',
           '#include "gv/platform/variant.h"', '#include "gv/platform/picture.h"', '']
    own_ifaces = [i for i in model.interfaces.values() if i.home == stem]
    own_enums = [e for e in model.enums.values() if e.home == stem]
    own_disp = [d for d in model.dispinterfaces.values() if d.home == stem]
    includes = set()
    for iface in own_ifaces:
        for n in model.referenced_names(iface):
            home = model.home_of(n)
            if home != stem:
                includes.add(home)
    for home in sorted(includes):
        out.append(f'#include "gv/typelib/{home}.h"')
    out += ['', '#ifndef GV_INTERFACE', '#define GV_INTERFACE __attribute__((visibility("default")))', '#endif', '']
    for e in own_enums:
        out.append(f'// {e.attrs.get("helpstring", e.name).strip(chr(34))}')
        out.append(f'enum {e.name} : LONG {{')
        for vname, v in e.values:
            out.append(f'  {vname} = {v},')
        out.append('};')
        out.append(f'constexpr GUID GUID_{e.name}{guid_initializer(e.attrs["uuid"])};')
        out.append('')
    for iface in own_ifaces:
        out.append(f'struct {iface.name};')
    out.append('')
    for iface in own_ifaces:
        out.append(f'struct GV_INTERFACE {iface.name} : {iface.base} {{')
        out.append(f'  static constexpr IID uuid{guid_initializer(iface.attrs["uuid"])};')
        for m in iface.members:
            params = ', '.join(f'{model.cpp_type(p)} {p.name}' for p in m.params)
            out.append(f'  virtual HRESULT STDMETHODCALLTYPE {m.cpp_name}({params}) = 0;  // id {m.dispid}')
        out.append('')
        out.append(' protected:')
        out.append(f'  ~{iface.name}() = default;')
        out.append('};')
        out.append(f'inline constexpr const IID& IID_{iface.name} = {iface.name}::uuid;')
        out.append('')
    for d in own_disp:
        out.append(f'// Event interface without members; no object fires events.')
        out.append(f'constexpr IID DIID_{d.name}{guid_initializer(d.attrs["uuid"])};')
    out.append('')
    for lib in model.libraries:
        if lib.home != stem:
            continue
        out.append(f'constexpr GUID LIBID_{lib.name}{guid_initializer(lib.attrs["uuid"])};')
        for c in lib.coclasses:
            out.append(f'constexpr CLSID CLSID_{c.name}{guid_initializer(c.attrs["uuid"])};')
    out.append('')
    return '\n'.join(out)


def emit_dispatch_header(model, stem):
    own_ifaces = [i for i in model.interfaces.values() if i.home == stem]
    out = [BANNER.format(stem=stem), '#pragma once', '',
           f'#include "gv/typelib/{stem}.h"', '#include "gv/platform/dispatch.h"',
           '#include "gv/typelib/library_info.h"', '', 'namespace gv::typelib {', '']
    for iface in own_ifaces:
        out.append(f'template <>\nstruct DispatchTable<{iface.name}> {{\n'
                   f'  static const gv::dispatch::InterfaceInfo& info();\n}};')
    for lib in model.libraries:
        if lib.home == stem:
            out.append(f'\n// The type library {lib.name}: its classes and interfaces.')
            out.append(f'const LibraryInfo& {stem}Library();')
    out += ['', '}  // namespace gv::typelib', '']
    return '\n'.join(out)


def cpp_string16(text):
    return 'u"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def thunk_arg(model, p, k):
    if is_out(p):
        if p.base == 'VARIANT' and p.array_of is None:
            return f'c.variant({k})'
        return f'reinterpret_cast<{model.cpp_type(p)}>(c.out({k}))'
    if p.base == 'VARIANT' and p.array_of is None:
        return f'*c.variant({k})'
    if p.array_of is None and p.base in model.enums:
        return f'static_cast<{p.base}>(*static_cast<LONG*>(c.in({k})))'
    if p.array_of is None and model.is_interface(p.base):
        return f'reinterpret_cast<{p.base}*>(*static_cast<IUnknown**>(c.in({k})))'
    return f'*static_cast<{model.cpp_type(p)}*>(c.in({k}))'


def param_flags(p):
    flags = []
    if 'in' in p.attrs:
        flags.append('gv::dispatch::kIn')
    if 'out' in p.attrs:
        flags.append('gv::dispatch::kOut')
    if 'retval' in p.attrs:
        flags.append('gv::dispatch::kRetval')
    if 'optional' in p.attrs:
        flags.append('gv::dispatch::kOptional')
    if 'defaultvalue' in p.attrs:
        flags.append('gv::dispatch::kHasDefault')
    return ' | '.join(flags) if flags else '0'


def emit_dispatch_source(model, stem):
    own_ifaces = [i for i in model.interfaces.values() if i.home == stem]
    out = [BANNER.format(stem=stem), f'#include "gv/typelib/{stem}_dispatch.h"', '']
    for lib in model.libraries:
        if lib.home != stem:
            continue
        for name in lib.listed:
            home = model.home_of(name)
            if home != stem:
                out.append(f'#include "gv/typelib/{home}_dispatch.h"')
    out += ['', 'namespace gv::typelib {', 'namespace {', '']
    for iface in own_ifaces:
        for m in iface.members:
            tag = f'{iface.name}_{m.cpp_name}'
            if m.params:
                out.append(f'const gv::dispatch::ParamInfo kParams_{tag}[] = {{')
                for p in m.params:
                    iid = 'nullptr'
                    if p.array_of is None and model.is_interface(p.base):
                        iid = f'&{p.base}::uuid' if p.base in model.interfaces else f'&IID_{p.base}'
                    num, text = (default_value(model, p) if 'defaultvalue' in p.attrs else (0.0, None))
                    text_code = cpp_string16(text) if text is not None else 'nullptr'
                    out.append(f'    {{{cpp_string16(p.name)}, {model.value_vt(p)}, {iid}, {param_flags(p)}, '
                               f'{num!r}, {text_code}}},')
                out.append('};')
            args = ', '.join(thunk_arg(model, p, k) for k, p in enumerate(m.params))
            unused = '' if m.params else ' (void)c;'
            out.append(f'HRESULT thunk_{tag}(void* self, gv::dispatch::Call& c) {{{unused}')
            out.append(f'  return static_cast<{iface.name}*>(self)->{m.cpp_name}({args});')
            out.append('}')
        out.append(f'const gv::dispatch::MemberInfo kMembers_{iface.name}[] = {{')
        for m in iface.members:
            tag = f'{iface.name}_{m.cpp_name}'
            params = f'kParams_{tag}' if m.params else 'nullptr'
            out.append(f'    {{{m.dispid}, {cpp_string16(m.name)}, gv::dispatch::MemberKind::{m.kind}, {params}, '
                       f'{len(m.params)}, &thunk_{tag}}},')
        out.append('};')
        out.append('')
    out += ['}  // namespace', '']
    for iface in own_ifaces:
        out.append(f'const gv::dispatch::InterfaceInfo& DispatchTable<{iface.name}>::info() {{')
        out.append(f'  static const gv::dispatch::InterfaceInfo info{{"{iface.name}", &{iface.name}::uuid, '
                   f'kMembers_{iface.name}, {len(iface.members)}}};')
        out.append('  return info;')
        out.append('}')
        out.append('')
    for lib in model.libraries:
        if lib.home != stem:
            continue
        deliverable = stem
        prog_prefix = deliverable[0].upper() + deliverable[1:]
        out.append('namespace {')
        out.append(f'const CoclassInfo kCoclasses_{lib.name}[] = {{')
        for c in lib.coclasses:
            events = f'&DIID_{c.events_iface}' if c.events_iface else 'nullptr'
            desc = c.attrs.get('helpstring', f'"{c.name} Class"')
            out.append(f'    {{"{c.name}", &CLSID_{c.name}, {desc}, "{prog_prefix}.{c.name}.1", '
                       f'"{prog_prefix}.{c.name}", &{c.default_iface}::uuid, {events}}},')
        out.append('};')
        declared = [i for i in model.interfaces.values() if i.home == stem] + \
                   [model.interfaces[n] for n in lib.listed if n in model.interfaces and
                    model.interfaces[n].home != stem]
        out.append(f'const InterfaceEntry kInterfaces_{lib.name}[] = {{')
        for i in declared:
            own = 'true' if i.home == stem else 'false'
            out.append(f'    {{"{i.name}", &{i.name}::uuid, &DispatchTable<{i.name}>::info, {own}}},')
        out.append('};')
        out.append('}  // namespace')
        major, _, minor = str(lib.attrs.get('version', '1.0')).partition('.')
        help_text = lib.attrs.get('helpstring', '""')
        out.append(f'const LibraryInfo& {stem}Library() {{')
        out.append(f'  static const LibraryInfo info{{"{lib.name}", "{deliverable}", &LIBID_{lib.name}, {help_text}, '
                   f'{int(major)}, {int(minor or 0)}, kCoclasses_{lib.name}, {len(lib.coclasses)}, '
                   f'kInterfaces_{lib.name}, {len(declared)}}};')
        out.append('  return info;')
        out.append('}')
    out += ['', '}  // namespace gv::typelib', '']
    return '\n'.join(out)


# --- member bases -----------------------------------------------------------
#
# For every interface the server side gets gv::frame::ObjectBase<IgvX>, an
# AutomationObject<IgvX> whose virtual table members are final and do what
# every member repeats: the E_POINTER check of each required out pointer, the
# default of each [out] value (0, null, VT_EMPTY), the optional cBack as the
# callback in effect, a reference that keeps the object alive for the call,
# and the guard (nothing escapes; 409 for memory, 5 otherwise; S_OK). The
# member's own logic is a protected pure virtual body the object overrides:
#
#   get_NumberCols(LONG* pVal)   ->  void getNumberCols(LONG& pVal)
#   get_dX(DOUBLE* pVal)         ->  void getDX(DOUBLE& pVal)
#   put_NumberCols(LONG newVal)  ->  void putNumberCols(LONG newVal)
#   putref_Partner(ITestWidget*) ->  void putrefPartner(ITestWidget* newVal)
#   Open(..., IgvCallback* cBack, VARIANT_BOOL* retval)
#                                ->  void doOpen(..., VARIANT_BOOL& retval)
#
# Required [out] and [in, out] pointers arrive as references; optional ones as
# the pointer (which may be null); [in] VARIANTs as const references; cBack is
# not passed (it is the callback in effect). The common members
# (LastErrorCode, ErrorMsg, GlobalCallback, Key) come from AutomationObject.

BODY_PREFIX = {'PropGet': 'get', 'PropPut': 'put', 'PropPutRef': 'putref', 'Method': 'do'}

# The common members as AutomationObject implements them: (kind, name) ->
# the parameters as (direction, C++ type).
COMMON_MEMBERS = {
    ('PropGet', 'LastErrorCode'): [('out', 'LONG*')],
    ('PropGet', 'ErrorMsg'): [('in', 'LONG'), ('out', 'BSTR*')],
    ('PropGet', 'GlobalCallback'): [('out', 'IgvCallback**')],
    ('PropPut', 'GlobalCallback'): [('in', 'IgvCallback*')],
    ('PropGet', 'Key'): [('out', 'BSTR*')],
    ('PropPut', 'Key'): [('in', 'BSTR')],
}


def body_name(m):
    return BODY_PREFIX[m.kind] + m.name[0].upper() + m.name[1:]


def is_common(m):
    return (m.kind, m.name) in COMMON_MEMBERS


def common_signature(model, m):
    return [('out' if is_out(p) else 'in', model.cpp_type(p)) for p in m.params]


def is_callback_param(p):
    return p.name == 'cBack' and p.base == 'IgvCallback' and p.stars == 1 and not is_out(p)


def is_required_out(p):
    return is_out(p) and 'optional' not in p.attrs


def body_param(model, p):
    cpp = model.cpp_type(p)
    if is_required_out(p):
        return f'{cpp[:-1]}& {p.name}'
    if not is_out(p) and p.base == 'VARIANT' and p.array_of is None:
        return f'const VARIANT& {p.name}'
    return f'{cpp} {p.name}'


def default_out(p):
    """The statement that gives a pure [out] its default, or None for [in, out]."""
    if 'in' in p.attrs:
        return None
    if p.base == 'VARIANT' and p.array_of is None and p.stars == 1:
        return f'VariantInit({p.name});'
    return f'*{p.name} = {{}};'


def emit_bases_header(model, stem):
    own_ifaces = [i for i in model.interfaces.values() if i.home == stem]
    out = [BANNER.format(stem=stem),
           '// The member bases of this file\'s interfaces (server side: needs the frame).',
           '#pragma once', '', '#include "gv/frame/object.h"', f'#include "gv/typelib/{stem}_dispatch.h"', '',
           'namespace gv::frame {', '']
    for iface in own_ifaces:
        if iface.base != 'IDispatch':
            continue
        out.append('template <>')
        out.append(f'class ObjectBase<{iface.name}> : public AutomationObject<{iface.name}> {{')
        out.append(' public:')
        bodies = []
        for m in iface.members:
            if is_common(m):
                continue
            params = ', '.join(f'{model.cpp_type(p)} {p.name}' for p in m.params)
            out.append(f'  HRESULT STDMETHODCALLTYPE {m.cpp_name}({params}) final {{')
            required = [p for p in m.params if is_required_out(p)]
            if required:
                out.append(f'    if ({" || ".join("!" + p.name for p in required)}) return E_POINTER;')
            for p in m.params:
                if not is_out(p):
                    continue
                stmt = default_out(p)
                if stmt is None:
                    continue
                out.append(f'    {stmt}' if is_required_out(p) else f'    if ({p.name}) {stmt}')
            out.append('    const SelfReference alive(this);')
            if any(is_callback_param(p) for p in m.params):
                out.append('    const CallbackScope callbackInEffect(this->common_, cBack);')
            args = ', '.join(('*' + p.name) if is_required_out(p) else p.name
                             for p in m.params if not is_callback_param(p))
            body = body_name(m)
            out.append(f'    return this->guardedBody([&] {{ {body}({args}); }});')
            out.append('  }')
            bparams = ', '.join(body_param(model, p) for p in m.params if not is_callback_param(p))
            bodies.append(f'  virtual void {body}({bparams}) = 0;  // id {m.dispid}')
        out.append('')
        out.append(' protected:')
        out += bodies
        out.append('};')
        out.append('')
    out += ['}  // namespace gv::frame', '']
    return '\n'.join(out)


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


# --- the listing of virtual table slots -------------------------------------
#
# NAME.slots beside NAME.idl records, for every interface the file defines,
# its IID and each member's virtual table slot, C++ signature and dispatch
# identifier. Compiled clients depend on all three, so the build compares the
# listing with what the .idl says and fails on any difference; after an
# intended change (and for new interfaces or members) the listing is
# rewritten with --update-slots (cmake --build BUILD --target
# update-interface-listing) and committed with the .idl.

RECORD_HOW = ('record it with\n'
              '    cmake --build <build dir> --target update-interface-listing\n'
              '  (or: python3 typelib/generator/gen.py --update-slots [--ref OTHER.idl]... FILE.idl...)\n'
              '  and commit the .slots file with the .idl')
UPDATE_HINT = 'if the change is intended, ' + RECORD_HOW
NEW_HINT = 'to add it, ' + RECORD_HOW


def slots_path(idl_path):
    return os.path.splitext(idl_path)[0] + '.slots'


def first_slot(iface):
    return 7 if iface.base == 'IDispatch' else 3  # IUnknown's 3 (+ IDispatch's 4)


def member_entry(model, m, slot):
    params = ', '.join(model.cpp_type(p) for p in m.params)
    return f'{slot} {m.cpp_name}({params}) id {m.dispid}'


def derive_slots(model, stem):
    """[(interface name, IID, [(entry, where)])] for the interfaces of stem."""
    listing = []
    for iface in model.interfaces.values():
        if iface.home != stem:
            continue
        entries = [(member_entry(model, m, first_slot(iface) + k), m.where) for k, m in enumerate(iface.members)]
        listing.append((iface.name, iface.attrs['uuid'].strip().upper(), entries, iface.where))
    return listing


def format_slots(stem, listing):
    out = [f'# Virtual table slots and dispatch identifiers of the interfaces of {stem}.idl.',
           '# Checked by the build: a member moved, removed or changed fails it. After an',
           '# intended change: cmake --build <build dir> --target update-interface-listing', '']
    for name, iid, entries, _ in listing:
        out.append(f'interface {name} {{{iid}}}')
        out += [f'  {entry}' for entry, _ in entries]
        out.append('')
    return '\n'.join(out)


def read_slots(path):
    """{interface: (IID, [entries], line)} from a listing file."""
    listing, current = {}, None
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            m = re.fullmatch(r'interface (\w+) \{([0-9A-F-]+)\}', line)
            if m:
                current = m.group(1)
                listing[current] = (m.group(2), [], number)
            elif line.startswith('  ') and current is not None:
                listing[current][1].append(line.strip())
            else:
                raise IdlError(f'not a line of an interface listing: {line!r}; {UPDATE_HINT}', Where(path, number))
    return listing


def check_slots(model, stem, idl_path):
    """Every difference between the .idl and its listing, as messages."""
    path = slots_path(idl_path)
    derived = derive_slots(model, stem)
    if not os.path.exists(path):
        if not derived:
            return []
        return [f'{idl_path}: no interface listing {path} for its interfaces '
                f'({", ".join(n for n, *_ in derived)}); {NEW_HINT}']
    recorded = read_slots(path)
    problems = []
    for name, iid, entries, where in derived:
        if name not in recorded:
            problems.append(f'{where}: interface {name} is new to {path}; {NEW_HINT}')
            continue
        old_iid, old_entries, old_line = recorded.pop(name)
        if old_iid != iid:
            problems.append(f'{where}: {name}: the IID is {iid}, {path}:{old_line} has {old_iid}; {UPDATE_HINT}')
        for k, (entry, mwhere) in enumerate(entries):
            if k >= len(old_entries):
                added = ', '.join(e.split(' ')[1] for e, _ in entries[k:])
                problems.append(f'{mwhere}: {name}: members appended ({added}) are not in {path}; {NEW_HINT}')
                break
            if entry != old_entries[k]:
                problems.append(f'{mwhere}: {name}: slot is now "{entry}", {path} has "{old_entries[k]}" '
                                f'(a member moved, removed or changed breaks compiled clients); {UPDATE_HINT}')
                break
        else:
            if len(old_entries) > len(entries):
                gone = ', '.join(old_entries[len(entries):])
                problems.append(f'{where}: {name}: slots "{gone}" of {path} are gone from the .idl; {UPDATE_HINT}')
    for name, (_, _, line) in recorded.items():
        problems.append(f'{path}:{line}: interface {name} is no longer defined in {idl_path}; {UPDATE_HINT}')
    return problems


def main():
    ap = argparse.ArgumentParser(description='Generate C++ interfaces and dispatch tables from .idl files.')
    ap.add_argument('--out', help='output directory')
    ap.add_argument('--check', action='store_true', help='parse and validate only')
    ap.add_argument('--ref', action='append', default=[],
                    help='an .idl file whose declarations are used but not generated again')
    ap.add_argument('--slots', action='store_true',
                    help='compare each FILE.idl with its listing FILE.slots and fail on any difference')
    ap.add_argument('--update-slots', action='store_true',
                    help='rewrite the listing FILE.slots of each FILE.idl, generate nothing')
    ap.add_argument('idl', nargs='+')
    args = ap.parse_args()
    items, stems = [], []
    path = None
    try:
        for path in args.ref + args.idl:
            stem = os.path.splitext(os.path.basename(path))[0]
            if path in args.idl:
                stems.append((stem, path))
            try:
                with open(path, encoding='utf-8') as f:
                    text = f.read()
            except UnicodeDecodeError as e:
                raise IdlError(f'not UTF-8 text (byte {e.start})', path)
            except OSError as e:
                raise IdlError(f'cannot read: {e.strerror}', path)
            tokens, last_line = tokenize(text, path)
            if not tokens:
                raise IdlError('declares nothing (an empty or truncated file?)', path)
            items += Parser(tokens, path, stem, last_line).parse()
        path = None
        model = Model(items)
        validate(model)
        if args.update_slots:
            for stem, idl_path in stems:
                listing = derive_slots(model, stem)
                if listing:
                    write_if_changed(slots_path(idl_path), format_slots(stem, listing))
            return 0
        if args.slots:
            problems = [p for stem, idl_path in stems for p in check_slots(model, stem, idl_path)]
            if problems:
                for problem in problems:
                    print(f'gen.py: error: {problem}', file=sys.stderr)
                return 1
        if args.check:
            return 0
        if not args.out:
            raise IdlError('--out is required unless --check is given')
        for stem, _ in stems:
            write_if_changed(os.path.join(args.out, 'include', 'gv', 'typelib', f'{stem}.h'),
                             emit_header(model, stem))
            write_if_changed(os.path.join(args.out, 'include', 'gv', 'typelib', f'{stem}_dispatch.h'),
                             emit_dispatch_header(model, stem))
            write_if_changed(os.path.join(args.out, 'src', f'{stem}_dispatch.cpp'),
                             emit_dispatch_source(model, stem))
            write_if_changed(os.path.join(args.out, 'include', 'gv', 'typelib', f'{stem}_bases.h'),
                             emit_bases_header(model, stem))
    except IdlError as e:
        print(f'gen.py: error: {e}', file=sys.stderr)
        return 1
    except OSError as e:
        print(f'gen.py: error: {e.filename or path}: {e.strerror}', file=sys.stderr)
        return 1
    except Exception as e:  # a fault of the generator itself: still no traceback for the user
        place = f'{path}: ' if path else ''
        print(f'gen.py: internal error: {place}{type(e).__name__}: {e} (please report with the .idl)',
              file=sys.stderr)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main())
