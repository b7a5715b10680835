"""Every class the libraries register answers by name through the proxy."""

import gc

import pytest

import gv
from conftest import LIBRARIES

REAL_LIBRARIES = {'gvraster', 'gvfeature', 'gvtable', 'gvpicture', 'gvanalysis'}


def registered_classes():
    names = []
    for name, cls in sorted(gv.catalog.classes.items()):
        if cls['library'] in REAL_LIBRARIES and gv._gv.clsid_of(cls['progid']) is not None:
            names.append(cls['progid'])
    return names


def test_every_library_registers_classes():
    assert len(LIBRARIES) == 5
    libraries = {gv.catalog.classes[p.split('.')[1]]['library'] for p in registered_classes()}
    assert libraries == REAL_LIBRARIES


@pytest.mark.parametrize('progid', registered_classes())
def test_a_registered_class_is_created_and_called_by_name(progid):
    obj = gv.Dispatch(progid)
    assert gv.Dispatch(progid + '.1') != obj
    interface = gv.catalog.interfaces[gv.catalog.by_progid[progid.lower()]['default']]
    assert obj._gv_interface is interface and set(dir(obj)) == set(interface.names())
    for name in interface.names():  # every member resolves through GetIDsOfNames
        assert obj._dispids(name)[0] >= 0
    if interface.find('ErrorMsg'):  # the common members, where the interface has them
        assert obj.ErrorMsg(401) == 'Grid is not initialized' and obj.ErrorMsg(-1) == 'Invalid Error Code'
        assert obj.LastErrorCode == 0
    if interface.find('Key'):
        obj.Key = 'k ✓'
        assert obj.Key == 'k ✓'
    if interface.find('GlobalCallback'):
        callback = type('C', (), {'Error': lambda *a: None})()
        obj.GlobalCallback = callback
        assert obj.GlobalCallback is callback
    del obj
    gc.collect()
    assert gv.library_idle(progid) is True


def test_unknown_classes_are_refused_with_the_registry_code():
    with pytest.raises(gv.ComError) as e:
        gv.Dispatch('Gvraster.gvNothing')
    assert e.value.name == 'CO_E_CLASSSTRING'
    with pytest.raises(gv.ComError) as e:
        gv.Dispatch('{00000000-0000-0000-0000-000000000001}')
    assert e.value.name == 'REGDB_E_CLASSNOTREG'
