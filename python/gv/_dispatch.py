"""Proxies over the libraries' objects: attributes and methods by name.

Every member is reached through GetIDsOfNames and Invoke. The objects hand
out no type information at run time, so the proxy reads the interface
descriptions written from the .idl files at build time (interfaces.json) to
tell properties from methods and to know which arguments are [out]; an
object of an interface it does not know is still called by name, with
properties told from methods by asking (a property get of a method is
refused before anything runs) and without [out] arguments.
"""

import enum
import json
import os

from . import _gv

DISPATCH_METHOD = 0x1
DISPATCH_PROPERTYGET = 0x2
DISPATCH_PROPERTYPUT = 0x4
DISPATCH_PROPERTYPUTREF = 0x8
VT_DISPATCH, VT_UNKNOWN, VT_ARRAY = 9, 13, 0x2000


def _hresult(value):
    return value & 0xFFFFFFFF


HRESULT_NAMES = {
    0x80004001: 'E_NOTIMPL', 0x80004002: 'E_NOINTERFACE', 0x80004003: 'E_POINTER', 0x80004005: 'E_FAIL',
    0x8000FFFF: 'E_UNEXPECTED', 0x8007000E: 'E_OUTOFMEMORY', 0x80070057: 'E_INVALIDARG',
    0x80040111: 'CLASS_E_CLASSNOTAVAILABLE', 0x80040154: 'REGDB_E_CLASSNOTREG', 0x800401F3: 'CO_E_CLASSSTRING',
    0x800401F8: 'CO_E_DLLNOTFOUND', 0x800401F9: 'CO_E_ERRORINDLL', 0x80020003: 'DISP_E_MEMBERNOTFOUND',
    0x80020004: 'DISP_E_PARAMNOTFOUND', 0x80020005: 'DISP_E_TYPEMISMATCH', 0x80020006: 'DISP_E_UNKNOWNNAME',
    0x80020007: 'DISP_E_NONAMEDARGS', 0x80020008: 'DISP_E_BADVARTYPE', 0x80020009: 'DISP_E_EXCEPTION',
    0x8002000A: 'DISP_E_OVERFLOW', 0x8002000B: 'DISP_E_BADINDEX', 0x8002000D: 'DISP_E_ARRAYISLOCKED',
    0x8002000E: 'DISP_E_BADPARAMCOUNT', 0x8002000F: 'DISP_E_PARAMNOTOPTIONAL',
}
DISP_E_MEMBERNOTFOUND = 0x80020003
DISP_E_UNKNOWNNAME = 0x80020006
DISP_E_BADPARAMCOUNT = 0x8002000E
DISP_E_PARAMNOTOPTIONAL = 0x8002000F
ARGUMENT_FAULTS = {0x80020004, 0x80020005, 0x80020007, 0x80020008, DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL}
E_OUTOFMEMORY = 0x8007000E
DISP_E_OVERFLOW = 0x8002000A


class Error(Exception):
    """A call whose object recorded an error code (its LastErrorCode).

    code: the code from the system's error table; message: its text;
    member: the member that failed."""

    def __init__(self, code, message, member=None):
        super().__init__(code, message, member)
        self.code, self.message, self.member = code, message, member

    def __str__(self):
        where = f'{self.member}: ' if self.member else ''
        return f'{where}error {self.code}: {self.message}'


class ComError(Exception):
    """A call the automation layer itself refused (creation, Invoke); hresult is its code."""

    def __init__(self, hresult, text):
        super().__init__(text)
        self.hresult = _hresult(hresult)

    @property
    def name(self):
        return HRESULT_NAMES.get(self.hresult, '')


class ArgumentError(ComError, TypeError):
    """Invoke refused the arguments (wrong count, type or name)."""


class ArgumentOverflow(ArgumentError, OverflowError):
    """An argument is out of range for the parameter's type."""


def _describe_hresult(hr):
    hr = _hresult(hr)
    name = HRESULT_NAMES.get(hr)
    return f'{name} (0x{hr:08X})' if name else f'0x{hr:08X}'


def _com_error(hr, text):
    hr = _hresult(hr)
    full = f'{text}: {_describe_hresult(hr)}'
    if hr == E_OUTOFMEMORY:
        return MemoryError(full)
    if hr == DISP_E_OVERFLOW:
        return ArgumentOverflow(hr, full)
    if hr in ARGUMENT_FAULTS:
        return ArgumentError(hr, full)
    return ComError(hr, full)


# --- interface descriptions ------------------------------------------------

class Param:
    __slots__ = ('name', 'vt', 'is_in', 'is_out', 'retval', 'optional', 'interface', 'enum', 'default')

    def __init__(self, d):
        self.name, self.vt = d['name'], d['vt']
        self.is_in, self.is_out, self.retval, self.optional = d['in'], d['out'], d['retval'], d['optional']
        self.interface, self.enum, self.default = d.get('interface'), d.get('enum'), d.get('default')

    @property
    def hint(self):
        # Arrays are made of the declared element type; interface parameters take callbacks and None.
        return self.vt if (self.vt & VT_ARRAY) or self.vt in (VT_DISPATCH, VT_UNKNOWN) else 0


class Member:
    """One half (get, put, putref or method) of an interface member."""
    __slots__ = ('name', 'dispid', 'kind', 'params', 'visible', 'inputs', 'retval')

    def __init__(self, d):
        self.name, self.dispid, self.kind = d['name'], d['dispid'], d['kind']
        self.params = [Param(p) for p in d['params']]
        self.retval = self.params[-1] if self.params and self.params[-1].retval else None
        self.visible = [p for p in self.params if not p.retval]
        self.inputs = [p for p in self.visible if p.is_in]

    def signature(self):
        parts = []
        for p in self.visible:
            text = p.name if p.is_in else f'[out] {p.name}'
            if p.optional:
                text += '=' + (repr(p.default) if p.default is not None else 'None')
            parts.append(text)
        return f'{self.name}({", ".join(parts)})'


class Interface:
    def __init__(self, name, d):
        self.name, self.iid, self.dual, self.library = name, d['iid'], d['dual'], d['library']
        self.halves = {}  # lower-case name -> {kind: Member}
        for m in d['members']:
            member = Member(m)
            self.halves.setdefault(member.name.lower(), {})[member.kind] = member

    def find(self, name):
        return self.halves.get(name.lower())

    def names(self):
        return sorted({next(iter(h.values())).name for h in self.halves.values()})


class Catalog:
    """Every interface, enum and class the module has descriptions of."""

    def __init__(self):
        self.interfaces, self.classes, self.enums = {}, {}, {}
        self.by_clsid, self.by_progid = {}, {}

    def load(self, path):
        with open(path, encoding='utf-8') as f:
            data = json.load(f)
        for name, d in data['interfaces'].items():
            self.interfaces[name] = Interface(name, d)
        for name, d in data['classes'].items():
            self.classes[name] = d
            self.by_clsid[d['clsid'].upper()] = d
            self.by_progid[d['progid'].lower()] = d
            self.by_progid[d['progid'].lower() + '.1'] = d
        for name, values in data['enums'].items():
            self.enums[name] = enum.IntEnum(name, values)
        return data

    def dual(self):
        return [i for i in self.interfaces.values() if i.dual and i.name != 'IgvCallback']


catalog = Catalog()


def load_descriptions(path):
    """Adds the interface descriptions of a JSON file written by describe_idl.py
    (the module loads its own libraries' at import)."""
    catalog.load(os.fspath(path))


# --- proxies ---------------------------------------------------------------

_NOT_GIVEN = object()
_ids_cache = {}  # (interface name, member, param names...) -> dispids


def _unwrap(value):
    if isinstance(value, (list, tuple)):
        return [_unwrap(v) for v in value]
    return value


def _interface_of(obj, declared=None):
    """The description of the interface an Object is, or None."""
    if declared and declared in catalog.interfaces:
        iface = catalog.interfaces[declared]
        if iface.dual and obj.supports(iface.iid):
            return iface
    for iface in catalog.dual():
        if obj.supports(iface.iid):
            return iface
    return None


def _wrap(value, raise_errors, declared=None):
    if isinstance(value, _gv.Object):
        return Dispatch._from_object(value, raise_errors, _interface_of(value, declared))
    if isinstance(value, list):
        return [_wrap(v, raise_errors) for v in value]
    return value


class Dispatch:
    """A proxy of one object: properties are attributes, indexed properties
    are called (grid.Value(c, r)) or indexed (grid.Value[c, r] = v),
    methods are called with optional arguments left out or given by
    keyword, and [out] arguments come back with the result as a tuple.

    Dispatch("Gvraster.gvGrid") creates an object by programmatic or braced
    class identifier. With raise_errors (the default) a call whose object
    records an error code raises gv.Error; raise_errors=False keeps the
    plain results and LastErrorCode for scripts written that way. Objects
    returned by a proxy are proxies of the same kind."""

    __slots__ = ('_gv_object', '_gv_interface', '_gv_raise', '_gv_ids', '_gv_errors')

    def __init__(self, name, raise_errors=True):
        if isinstance(name, _gv.Object):
            obj, declared = name, None
        else:
            text = os.fspath(name) if not isinstance(name, str) else name
            hr, obj = _gv.create(text)
            if obj is None:
                raise _com_error(hr, f'cannot create {text!r} (registry {_gv.registry_file()})')
            clsid = _gv.clsid_of(text)
            cls = catalog.by_clsid.get(clsid.upper()) if clsid else None
            declared = cls['default'] if cls else None
        self._init(obj, raise_errors, _interface_of(obj, declared))

    @classmethod
    def _from_object(cls, obj, raise_errors, iface):
        self = cls.__new__(cls)
        self._init(obj, raise_errors, iface)
        return self

    def _init(self, obj, raise_errors, iface):
        object.__setattr__(self, '_gv_object', obj)
        object.__setattr__(self, '_gv_interface', iface)
        object.__setattr__(self, '_gv_raise', bool(raise_errors))
        object.__setattr__(self, '_gv_ids', {})
        object.__setattr__(self, '_gv_errors', None)

    # -- plumbing --

    def _dispids(self, name, params=()):
        key = (self._gv_interface.name if self._gv_interface else id(self), name.lower()) + \
              tuple(p.lower() for p in params)
        cache = _ids_cache if self._gv_interface else self._gv_ids
        ids = cache.get(key)
        if ids is None:
            hr, ids = self._gv_object.ids([name, *params])
            if _hresult(hr) == DISP_E_UNKNOWNNAME:
                missing = name if ids[0] == -1 else ', '.join(p for p, i in zip(params, ids[1:]) if i == -1)
                what = self._gv_interface.name if self._gv_interface else 'the object'
                raise AttributeError(f'{what} has no member or parameter {missing!r}')
            if hr < 0:
                raise _com_error(hr, f'GetIDsOfNames({name})')
            cache[key] = ids
        return ids

    def _invoke(self, name, flags, args, named=(), hints=None, byref=None, params=()):
        ids = self._dispids(name, params)
        n = len(args)
        hints = hints if hints is not None else [0] * n
        byref = byref if byref is not None else [False] * n
        hr, result, outputs, bad = self._gv_object.invoke(ids[0], flags, [_unwrap(a) for a in args],
                                                          [ids[1 + i] for i in named], hints, byref)
        if hr < 0:
            if _hresult(hr) == DISP_E_MEMBERNOTFOUND:
                raise AttributeError(f'{self._kind_name()}.{name}: no such member for this kind of access '
                                     f'({_describe_hresult(hr)})')
            where = f'{self._kind_name()}.{name}'
            if bad >= 0:
                where += f', argument {bad + 1}'
            raise _com_error(hr, where)
        return result, outputs

    def _has_error_code(self):
        if self._gv_errors is None:
            iface = self._gv_interface
            if iface is not None:
                found = iface.find('LastErrorCode') is not None and iface.find('ErrorMsg') is not None
            else:
                found = self._gv_object.ids(['LastErrorCode'])[0] >= 0 and self._gv_object.ids(['ErrorMsg'])[0] >= 0
            object.__setattr__(self, '_gv_errors', found)
        return self._gv_errors

    def _check(self, member):
        """Raises gv.Error when the object recorded a code during the call."""
        if not self._gv_raise or member.lower() in ('lasterrorcode', 'errormsg') or not self._has_error_code():
            return
        code, _ = self._invoke('LastErrorCode', DISPATCH_PROPERTYGET, [])
        if code:
            try:
                message, _ = self._invoke('ErrorMsg', DISPATCH_PROPERTYGET, [code])
            except (ComError, AttributeError):
                message = _gv.error_text(code)
            raise Error(code, message, f'{self._kind_name()}.{member}')

    def _kind_name(self):
        return self._gv_interface.name if self._gv_interface else 'IDispatch'

    def _result(self, member, value, declared=None):
        if isinstance(value, _gv.Object) or isinstance(value, list):
            return _wrap(value, self._gv_raise, declared.interface if declared else None)
        if declared is not None and declared.enum and isinstance(value, int) and declared.enum in catalog.enums:
            try:
                return catalog.enums[declared.enum](value)
            except ValueError:
                return value
        return value

    # -- the three kinds of access --

    def _get(self, name, args=(), kwargs=None):
        return self._call(name, DISPATCH_PROPERTYGET, 'get', args, kwargs or {})

    def _call(self, name, flags, kind, args, kwargs):
        iface = self._gv_interface
        halves = iface.find(name) if iface else None
        member = halves.get(kind) if halves else None
        if member is None:
            # Not described: positional arguments as given, keywords by name.
            names = list(kwargs)
            values = list(args) + [kwargs[k] for k in names]
            result, _ = self._invoke(name, flags, values, named=list(range(len(names))), params=names)
            self._check(name)
            return self._result(name, result)
        if len(args) > len(member.inputs):
            raise TypeError(f'{member.signature()} takes at most {len(member.inputs)} arguments '
                            f'({len(args)} given)')
        given = {}
        for p, value in zip(member.inputs, args):
            given[p.name.lower()] = value
        by_lower = {p.name.lower(): p for p in member.inputs}
        for key, value in kwargs.items():
            if key.lower() not in by_lower:
                raise TypeError(f'{member.signature()} has no input argument {key!r}')
            if key.lower() in given:
                raise TypeError(f'{member.signature()}: argument {key!r} given twice')
            given[key.lower()] = value
        names, values, hints, byref = [], [], [], []
        for p in member.visible:
            value = given.get(p.name.lower(), _NOT_GIVEN)
            if p.is_out:
                names.append(p.name)
                values.append(None if value is _NOT_GIVEN else value)
                hints.append(p.hint)
                byref.append(True)
            elif value is not _NOT_GIVEN and not (value is None and p.optional):
                names.append(p.name)
                values.append(value)
                hints.append(p.hint)
                byref.append(False)
            elif not p.optional:
                raise TypeError(f'{member.signature()}: missing argument {p.name!r}')
        # Every argument goes by name (its parameter's dispatch identifier), so
        # omitted optional ones in between are simply absent.
        result, outputs = self._invoke(member.name, flags, values, named=list(range(len(values))),
                                       hints=hints, byref=byref, params=names)
        self._check(member.name)
        out_params = [p for p in member.visible if p.is_out]
        results = ([self._result(member.name, result, member.retval)] if member.retval else []) + \
                  [self._result(member.name, v, p) for p, v in zip(out_params, outputs)]
        if not results:
            return None
        return results[0] if len(results) == 1 else tuple(results)

    def _put(self, name, args, value):
        iface = self._gv_interface
        halves = iface.find(name) if iface else None
        if halves is not None:
            put, putref = halves.get('put'), halves.get('putref')
            member = put or putref
            if member is None:
                raise AttributeError(f'{iface.name}.{halves[next(iter(halves))].name} is read-only')
            is_object = isinstance(value, Dispatch) or isinstance(value, _gv.Object)
            flags = DISPATCH_PROPERTYPUTREF if (putref and (is_object or not put)) else DISPATCH_PROPERTYPUT
            hints = [p.hint for p in member.visible]
            if len(args) + 1 != len(member.visible):
                raise TypeError(f'{member.signature()}: {len(member.visible) - 1} index arguments needed')
            self._invoke(member.name, flags, [*args, value], hints=hints)
            self._check(member.name)
            return
        self._invoke(name, DISPATCH_PROPERTYPUT, [*args, value])
        self._check(name)

    # -- Python protocol --

    def __getattr__(self, name):
        if name.startswith('_'):
            raise AttributeError(name)
        iface = self._gv_interface
        halves = iface.find(name) if iface else None
        if halves is not None:
            get = halves.get('get')
            if get is not None and not get.inputs:
                return self._get(get.name)
            if get is not None:
                return IndexedProperty(self, get.name)
            if 'method' in halves:
                return BoundMethod(self, halves['method'].name)
            raise AttributeError(f'{iface.name}.{name} is write-only')
        if iface is not None:
            raise AttributeError(f'{iface.name} has no member {name!r}')
        ids = self._dispids(name)  # AttributeError when unknown
        hr, result, _, _ = self._gv_object.invoke(ids[0], DISPATCH_PROPERTYGET, [], [], [], [])
        if hr >= 0:
            self._check(name)
            return self._result(name, result)
        if _hresult(hr) == DISP_E_MEMBERNOTFOUND:
            return BoundMethod(self, name)
        if _hresult(hr) in (DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL):
            return IndexedProperty(self, name)
        raise _com_error(hr, f'IDispatch.{name}')

    def __setattr__(self, name, value):
        if name.startswith('_'):
            raise AttributeError(f'cannot set {name!r} on a gv object')
        self._put(name, (), value)

    def __dir__(self):
        return self._gv_interface.names() if self._gv_interface else []

    def __eq__(self, other):
        if not isinstance(other, Dispatch):
            return NotImplemented
        return self._gv_object.identity == other._gv_object.identity

    def __hash__(self):
        return hash(self._gv_object.identity)

    def __repr__(self):
        state = '' if self._gv_object.alive else ' (released)'
        return f'<gv.Dispatch {self._kind_name()}{state}>'

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._gv_object.release()
        return False


class BoundMethod:
    __slots__ = ('_proxy', '_name')

    def __init__(self, proxy, name):
        self._proxy, self._name = proxy, name

    def __call__(self, *args, **kwargs):
        return self._proxy._call(self._name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, 'method', args, kwargs)

    @property
    def __doc__(self):
        iface = self._proxy._gv_interface
        halves = iface.find(self._name) if iface else None
        return halves['method'].signature() if halves and 'method' in halves else self._name

    def __repr__(self):
        return f'<gv method {self.__doc__}>'


class IndexedProperty:
    """A property with arguments: p(i, j) reads, p[i, j] reads, p[i, j] = v writes."""
    __slots__ = ('_proxy', '_name')

    def __init__(self, proxy, name):
        self._proxy, self._name = proxy, name

    def __call__(self, *args, **kwargs):
        return self._proxy._get(self._name, args, kwargs)

    def __getitem__(self, index):
        return self._proxy._get(self._name, index if isinstance(index, tuple) else (index,))

    def __setitem__(self, index, value):
        self._proxy._put(self._name, index if isinstance(index, tuple) else (index,), value)

    def __repr__(self):
        return f'<gv indexed property {self._name}>'


def query(proxy, interface):
    """The proxy of another dual interface of the same object (by name or
    braced IID), or None when the object does not have it."""
    iface = catalog.interfaces.get(interface)
    iid = iface.iid if iface else interface
    obj = proxy._gv_object.query(iid)
    if obj is None:
        return None
    return Dispatch._from_object(obj, proxy._gv_raise, iface)


def release(proxy):
    """Drops the proxy's reference now (the proxy is unusable afterwards)."""
    proxy._gv_object.release()
